#pragma once

#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>

#include "Fact.h"

class FactMetaData;

Q_DECLARE_LOGGING_CATEGORY(EditPositionDialogControllerLog)

/// Backs the dialog in which the user types a position as latitude and longitude, as UTM or
/// as MGRS, or takes the active vehicle's position.
class EditPositionDialogController : public QObject
{
    Q_OBJECT

public:
    explicit EditPositionDialogController(QObject* parent = nullptr);

    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(Fact* latitude   READ latitude   CONSTANT)
    Q_PROPERTY(Fact* longitude  READ longitude  CONSTANT)
    Q_PROPERTY(Fact* zone       READ zone       CONSTANT)
    Q_PROPERTY(Fact* hemisphere READ hemisphere CONSTANT)
    Q_PROPERTY(Fact* easting    READ easting    CONSTANT)
    Q_PROPERTY(Fact* northing   READ northing   CONSTANT)
    Q_PROPERTY(Fact* mgrs       READ mgrs       CONSTANT)

    /// Fills every field from coordinate.
    Q_INVOKABLE void initValues();
    Q_INVOKABLE void setFromGeo();
    Q_INVOKABLE void setFromUTM();
    Q_INVOKABLE void setFromMGRS();
    Q_INVOKABLE void setFromVehicle();

    QGeoCoordinate coordinate() const { return _coordinate; }
    Fact*          latitude()         { return _latitudeFact; }
    Fact*          longitude()        { return _longitudeFact; }
    Fact*          zone()             { return _zoneFact; }
    Fact*          hemisphere()       { return _hemisphereFact; }
    Fact*          easting()          { return _eastingFact; }
    Fact*          northing()         { return _northingFact; }
    Fact*          mgrs()             { return _mgrsFact; }

    void setCoordinate(QGeoCoordinate coordinate);

signals:
    void coordinateChanged(QGeoCoordinate coordinate);

private:
    Fact* _makeFact(const char* name, int type);

    QGeoCoordinate _coordinate;
    Fact*          _latitudeFact   = nullptr;
    Fact*          _longitudeFact  = nullptr;
    Fact*          _zoneFact       = nullptr;
    Fact*          _hemisphereFact = nullptr;
    Fact*          _eastingFact    = nullptr;
    Fact*          _northingFact   = nullptr;
    Fact*          _mgrsFact       = nullptr;

    static QMap<QString, FactMetaData*> _metaDataMap;
};
