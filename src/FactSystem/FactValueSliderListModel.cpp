#include "FactValueSliderListModel.h"

#include "Fact.h"

#include <cmath>

const int FactValueSliderListModel::_valueRole      = Qt::UserRole;
const int FactValueSliderListModel::_valueIndexRole = Qt::UserRole + 1;

namespace {

// Number of rows on one side: the quotient limited to kMaxSideValues (NaN and +inf give the
// limit). A negative quotient, which a current value outside the fact's range gives, means
// no rows on that side.
int sideCount(double quotient)
{
    if (std::isnan(quotient) || quotient >= FactValueSliderListModel::kMaxSideValues) {
        return FactValueSliderListModel::kMaxSideValues;
    }
    if (quotient <= 0) {
        return 0;
    }
    return static_cast<int>(quotient);
}

} // namespace

FactValueSliderListModel::FactValueSliderListModel(Fact& fact, QObject* parent)
    : QAbstractListModel(parent)
    , _fact(fact)
{
}

FactValueSliderListModel::~FactValueSliderListModel() = default;

double FactValueSliderListModel::_valueAtPrecision(double value) const
{
    // Rounded in floating point: an integer type would overflow for large values.
    const double precision = std::pow(10.0, _fact.decimalPlaces());
    const double scaled = value * precision;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0 /* 2^53: already whole */) {
        return value;
    }
    return std::floor(scaled + 0.5) / precision;
}

int FactValueSliderListModel::resetInitialValue()
{
    if (_cValues > 0) {
        beginRemoveRows(QModelIndex(), 0, _cValues - 1);
        _cValues = 0;
        endRemoveRows();
    }

    _initialValue = _fact.cookedValue().toDouble();
    _initialValueAtPrecision = _valueAtPrecision(_initialValue);

    // A whole raw increment steps by whole cooked units, unless rounding would make the step 0
    // (a raw step of 1 shown divided by 100): then the cooked step is used as it is.
    const double rawIncrement = _fact.rawIncrement();
    const double cookedIncrement = _fact.cookedIncrement();
    _increment = cookedIncrement;
    if (std::round(rawIncrement) == rawIncrement && std::round(cookedIncrement) != 0) {
        _increment = std::round(cookedIncrement);
    }

    // Without a usable step (none, zero, negative or not finite) there is nothing to list but the
    // current value: rows of NaN or of one repeated value are no choice at all.
    if (std::isfinite(_increment) && _increment > 0) {
        _cPrevValues = sideCount((_initialValue - _fact.cookedMin().toDouble()) / _increment);
        _cNextValues = sideCount((_fact.cookedMax().toDouble() - _initialValue) / _increment);
    } else {
        _cPrevValues = 0;
        _cNextValues = 0;
    }
    _initialValueIndex = _cPrevValues;

    const int totalValues = _cPrevValues + _cNextValues + 1;
    beginInsertRows(QModelIndex(), 0, totalValues - 1);
    _cValues = totalValues;
    endInsertRows();

    emit initialValueAtPrecisionChanged();
    return _initialValueIndex;
}

int FactValueSliderListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: items have no children (a count under every item would make the list an endless tree).
    return parent.isValid() ? 0 : _cValues;
}

QVariant FactValueSliderListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }
    const int valueIndex = index.row();
    if (valueIndex < 0 || valueIndex >= _cValues) {
        return QVariant();
    }
    if (role == _valueRole) {
        if (valueIndex == _initialValueIndex) {
            return QVariant(_initialValueAtPrecision);
        }
        const double value = (valueIndex - _initialValueIndex) * _increment + _initialValueAtPrecision;
        return QVariant(_valueAtPrecision(value));
    }
    if (role == _valueIndexRole) {
        return QVariant(valueIndex);
    }
    return QVariant();
}

QHash<int, QByteArray> FactValueSliderListModel::roleNames() const
{
    QHash<int, QByteArray> hash;
    hash[_valueRole]      = "value";
    hash[_valueIndexRole] = "valueIndex";
    return hash;
}

double FactValueSliderListModel::valueAtModelIndex(int index)
{
    return data(createIndex(index, 0), _valueRole).toDouble();
}

int FactValueSliderListModel::valueIndexAtModelIndex(int index)
{
    return data(createIndex(index, 0), _valueIndexRole).toInt();
}
