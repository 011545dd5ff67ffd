#pragma once

#include "ProtocolTimeSource.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

#include <cstdint>

/// One air-traffic target as the ADS-B sources report it, keyed by its 24-bit ICAO address.
/// Lives on the GUI thread, in the ADS-B manager's map and model.
class ADSBVehicle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int            icaoAddress READ icaoAddress CONSTANT)
    Q_PROPERTY(QString        callsign    READ callsign    NOTIFY callsignChanged)
    Q_PROPERTY(QGeoCoordinate coordinate  READ coordinate  NOTIFY coordinateChanged)
    Q_PROPERTY(double         altitude    READ altitude    NOTIFY altitudeChanged)     ///< metres, NaN when unknown
    Q_PROPERTY(double         heading     READ heading     NOTIFY headingChanged)      ///< degrees, NaN when unknown
    Q_PROPERTY(bool           alert       READ alert       NOTIFY alertChanged)

public:
    /// Which fields of a report carry information.
    enum {
        CallsignAvailable = 1 << 1,
        LocationAvailable = 1 << 2,
        AltitudeAvailable = 1 << 3,
        HeadingAvailable  = 1 << 4,
        AlertAvailable    = 1 << 5,
    };

    /// One target update, copied by value across threads.
    struct VehicleInfo_t {
        uint32_t        icaoAddress     = 0;
        QString         callsign;
        QGeoCoordinate  location;
        double          altitude        = 0;    ///< metres
        double          heading         = 0;    ///< degrees
        bool            alert           = false;
        uint32_t        availableFlags  = 0;
    };

    /// A target made from its first report, which carries a location.
    ADSBVehicle(const VehicleInfo_t& vehicleInfo, QObject* parent);

    int            icaoAddress() const { return static_cast<int>(_icaoAddress); }
    QString        callsign() const    { return _callsign; }
    QGeoCoordinate coordinate() const  { return _coordinate; }
    double         altitude() const    { return _altitude; }
    double         heading() const     { return _heading; }
    bool           alert() const       { return _alert; }

    /// Takes the fields the report carries; a report for another address changes nothing.
    void update(const VehicleInfo_t& vehicleInfo);

    /// True when no report was taken for longer than msecs (on the protocol time source).
    bool expired(qint64 msecs) const { return _lastUpdateTimer.hasExpired(msecs); }

    /// The target as one report: its fields, flagged as the reports taken so far carried them.
    VehicleInfo_t info() const;

signals:
    void callsignChanged();
    void coordinateChanged();
    void altitudeChanged();
    void headingChanged();
    void alertChanged();

private:
    uint32_t             _icaoAddress;
    QString              _callsign;
    QGeoCoordinate       _coordinate;
    double               _altitude;
    double               _heading;
    bool                 _alert = false;
    uint32_t             _seenFlags = 0;    ///< every field flag a taken report carried
    ProtocolElapsedTimer _lastUpdateTimer;
};

#include <QMetaType>
Q_DECLARE_METATYPE(ADSBVehicle::VehicleInfo_t)
