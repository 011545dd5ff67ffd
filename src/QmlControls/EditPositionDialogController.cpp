#include "EditPositionDialogController.h"

#include "Fact.h"
#include "FactMetaData.h"
#include "VyrGeo.h"
#include "VyrLoggingCategory.h"
#include "VyrVehicleAccess.h"

VYR_LOGGING_CATEGORY(EditPositionDialogControllerLog, "EditPositionDialogControllerLog")

QMap<QString, FactMetaData*> EditPositionDialogController::_metaDataMap;

namespace {
constexpr int kHemisphereNorth = 0;
constexpr int kHemisphereSouth = 1;
} // namespace

EditPositionDialogController::EditPositionDialogController(QObject* parent)
    : QObject(parent)
{
    if (_metaDataMap.isEmpty()) {
        // Read once per process; the metadata lives as long as the process.
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/EditPositionDialog.FactMetaData.json"), nullptr);
    }

    _latitudeFact   = _makeFact("Latitude", FactMetaData::valueTypeDouble);
    _longitudeFact  = _makeFact("Longitude", FactMetaData::valueTypeDouble);
    _zoneFact       = _makeFact("Zone", FactMetaData::valueTypeUint8);
    _hemisphereFact = _makeFact("Hemisphere", FactMetaData::valueTypeUint8);
    _eastingFact    = _makeFact("Easting", FactMetaData::valueTypeDouble);
    _northingFact   = _makeFact("Northing", FactMetaData::valueTypeDouble);
    _mgrsFact       = _makeFact("MGRS", FactMetaData::valueTypeString);
}

Fact* EditPositionDialogController::_makeFact(const char* name, int type)
{
    const QString factName = QString::fromLatin1(name);
    auto* fact = new Fact(0, factName, static_cast<FactMetaData::ValueType_t>(type), this);
    if (FactMetaData* metaData = _metaDataMap.value(factName)) {
        fact->setMetaData(metaData, false);
    }
    return fact;
}

void EditPositionDialogController::setCoordinate(QGeoCoordinate coordinate)
{
    if (coordinate != _coordinate) {
        _coordinate = coordinate;
        emit coordinateChanged(coordinate);
    }
}

void EditPositionDialogController::initValues()
{
    _latitudeFact->setRawValue(_coordinate.latitude());
    _longitudeFact->setRawValue(_coordinate.longitude());

    double easting;
    double northing;
    const int zone = geoToUtm(_coordinate, easting, northing);
    if (zone >= 1 && zone <= 60) {
        _zoneFact->setRawValue(zone);
        _hemisphereFact->setRawValue(_coordinate.latitude() < 0 ? kHemisphereSouth : kHemisphereNorth);
        _eastingFact->setRawValue(easting);
        _northingFact->setRawValue(northing);
    }

    const QString mgrs = geoToMgrs(_coordinate);
    if (!mgrs.isEmpty()) {
        _mgrsFact->setRawValue(mgrs);
    }
}

void EditPositionDialogController::setFromGeo()
{
    _coordinate.setLatitude(_latitudeFact->rawValue().toDouble());
    _coordinate.setLongitude(_longitudeFact->rawValue().toDouble());
    emit coordinateChanged(_coordinate);
}

void EditPositionDialogController::setFromUTM()
{
    const double easting  = _eastingFact->rawValue().toDouble();
    const double northing = _northingFact->rawValue().toDouble();
    const int    zone     = _zoneFact->rawValue().toInt();
    const bool   south    = _hemisphereFact->rawValue().toInt() == kHemisphereSouth;

    qCDebug(EditPositionDialogControllerLog) << "setFromUTM" << easting << northing << zone << south;
    if (utmToGeo(easting, northing, zone, south, _coordinate)) {
        qCDebug(EditPositionDialogControllerLog) << "setFromUTM" << easting << northing << zone << south << _coordinate;
        emit coordinateChanged(_coordinate);
    } else {
        initValues();
    }
}

void EditPositionDialogController::setFromMGRS()
{
    if (mgrsToGeo(_mgrsFact->rawValue().toString(), _coordinate)) {
        emit coordinateChanged(_coordinate);
    } else {
        initValues();
    }
}

void EditPositionDialogController::setFromVehicle()
{
    VyrVehicleAccess* access  = VyrVehicleAccess::instance();
    QObject*          vehicle = access->activeVehicle();
    if (!vehicle) {
        // The dialog offers this only with an active vehicle; without one there is nothing to take.
        return;
    }
    _coordinate = access->coordinate(vehicle);
    emit coordinateChanged(_coordinate);
}
