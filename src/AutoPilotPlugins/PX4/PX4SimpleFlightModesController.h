#pragma once

#include "FactPanelController.h"

#include <QVariantList>

/// The PX4 single-channel flight-mode page: which of the six slots the mode channel
/// (RC_MAP_FLTMODE) selects, and the latest value of every received channel.
class PX4SimpleFlightModesController : public FactPanelController
{
    Q_OBJECT

public:
    PX4SimpleFlightModesController();

    Q_PROPERTY(int          activeFlightMode    READ activeFlightMode   NOTIFY activeFlightModeChanged)
    Q_PROPERTY(int          channelCount        MEMBER _channelCount    CONSTANT)
    Q_PROPERTY(QVariantList rcChannelValues     READ rcChannelValues    WRITE setRcChannelValues NOTIFY rcChannelValuesChanged)

    int          activeFlightMode() const   { return _activeFlightMode; }
    QVariantList rcChannelValues() const    { return _rcChannelValues; }
    void         setRcChannelValues(const QVariantList& values);

    /// The slot (1 to 6) of a PWM value on a channel with that calibration; 0 when the
    /// calibration leaves no room on the side of the value (no division by zero).
    static int slotForPwm(int pwm, float rev, float min, float max, float trim, float dz);

signals:
    void activeFlightModeChanged(int activeFlightMode);
    void rcChannelValuesChanged();
    /// Declared for the page; never raised.
    void channelOptionEnabledChanged();

public slots:
    void _rcChannelsChanged(int channelCount, int* pwmValues);

private:
    int          _activeFlightMode = 0;
    int          _channelCount = 18;
    QVariantList _rcChannelValues;
};
