#pragma once

#include "MAVLinkLib.h"

#include <QMap>
#include <QObject>
#include <QStringList>

/// Which onboard sensors the vehicle reports in SYS_STATUS, and their state, as two parallel
/// lists for the interface: names and "Error", "Normal" or "Disabled", faulty sensors first.
class SysStatusSensorInfo : public QObject
{
    Q_OBJECT

public:
    explicit SysStatusSensorInfo(QObject* parent = nullptr);

    Q_PROPERTY(QStringList sensorNames  READ sensorNames    NOTIFY sensorInfoChanged)
    Q_PROPERTY(QStringList sensorStatus READ sensorStatus   NOTIFY sensorInfoChanged)

    /// Mirrors the three sensor masks of the message; announces a change once, and only when
    /// something changed.
    void applySysStatus(const mavlink_sys_status_t& sysStatus);

    QStringList sensorNames() const;
    QStringList sensorStatus() const;

signals:
    void sensorInfoChanged();

private:
    struct SensorState {
        bool enabled;
        bool healthy;
    };

    /// Keys are single-bit masks as signed values, so bit 31 sorts first.
    QMap<int32_t, SensorState> _sensorStates;
};
