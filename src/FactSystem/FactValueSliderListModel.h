#pragma once

#include <QAbstractListModel>

class Fact;

/// Values around a fact's current value, spaced by its increment, for the slider of the fact controls.
class FactValueSliderListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FactValueSliderListModel(Fact& fact, QObject* parent = nullptr);
    ~FactValueSliderListModel() override;

    Q_PROPERTY(double initialValueAtPrecision READ initialValueAtPrecision NOTIFY initialValueAtPrecisionChanged)

    /// Rebuilds the rows around the fact's current value; answers the row that holds it.
    Q_INVOKABLE int     resetInitialValue();
    Q_INVOKABLE double  valueAtModelIndex(int index);
    Q_INVOKABLE int     valueIndexAtModelIndex(int index);

    double initialValueAtPrecision() const { return _initialValueAtPrecision; }

    // QAbstractListModel
    int                     rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant                data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray>  roleNames() const override;

    static const int kMaxSideValues = 100;

signals:
    void initialValueAtPrecisionChanged();

private:
    double _valueAtPrecision(double value) const;

    Fact&   _fact;
    int     _cValues                    = 0;
    int     _initialValueIndex          = 0;
    int     _cPrevValues                = 0;
    int     _cNextValues                = 0;
    double  _initialValue               = 0;
    double  _initialValueAtPrecision    = 0;
    double  _increment                  = 0;

    static const int _valueRole;
    static const int _valueIndexRole;
};
