/*
 * Declares the controller that a QML page binds to for flight mode setup. Properties expose cached
 * members, which the constructor fills and the slots and setters refresh, each change being
 * announced by its notify signal. Edits take two routes: the simpleMode property sets all slots at
 * once, and the invokable methods set one slot in a parameter bitmask.
 */
#pragma once

#include "FactPanelController.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

class Fact;

/// The ArduPilot flight-mode page: which of the six slots the mode channel selects, which
/// auxiliary channels are switched high, and the SIMPLE / SUPER_SIMPLE slot bitmasks.
class APMFlightModesComponentController : public FactPanelController
{
    Q_OBJECT

public:
    APMFlightModesComponentController();

    // The numbers are also positions in _simpleModeNames, so the order here and there must stay
    // the same.
    enum SimpleModeValues {
        SimpleModeStandard = 0,
        SimpleModeSimple,
        SimpleModeSuperSimple,
        SimpleModeCustom
    };
    Q_ENUM(SimpleModeValues)

    static constexpr int kSlotCount            = 6;
    static constexpr int kFirstOptionChannel   = 6;   // channel options 6 to 16
    // Channels 6 to 16 inclusive, 16 - 6 + 1 = 11.
    static constexpr int kOptionChannelCount   = 11;
    // A channel counts as high only above this value, not at it.
    static constexpr int kOptionHighPwm        = 1800;

    // The CONSTANT properties have no notify signal, so their members must not change after the
    // constructor.
    Q_PROPERTY(QString      modeParamPrefix         MEMBER _modeParamPrefix     CONSTANT)
    Q_PROPERTY(QString      modeChannelParam        MEMBER _modeChannelParam    CONSTANT)
    Q_PROPERTY(int          activeFlightMode        READ activeFlightMode       NOTIFY activeFlightModeChanged)
    Q_PROPERTY(int          channelCount            MEMBER _channelCount        CONSTANT)
    Q_PROPERTY(QVariantList channelOptionEnabled    READ channelOptionEnabled   NOTIFY channelOptionEnabledChanged)
    Q_PROPERTY(bool         simpleModesSupported    MEMBER _simpleModesSupported CONSTANT)
    Q_PROPERTY(QStringList  simpleModeNames         MEMBER _simpleModeNames     CONSTANT)
    Q_PROPERTY(int          simpleMode              READ simpleMode             WRITE setSimpleModeValue NOTIFY simpleModeChanged)
    Q_PROPERTY(QVariantList simpleModeEnabled       READ simpleModeEnabled      WRITE setSimpleModeEnabled NOTIFY simpleModeEnabledChanged)
    Q_PROPERTY(QVariantList superSimpleModeEnabled  READ superSimpleModeEnabled WRITE setSuperSimpleModeEnabled NOTIFY superSimpleModeEnabledChanged)

    Q_INVOKABLE void setSimpleMode(int fltModeIndex, bool enabled);
    // The index starts at 0, unlike activeFlightMode, where the first slot is 1. An index outside
    // 0 to 5 is ignored.
    Q_INVOKABLE void setSuperSimpleMode(int fltModeIndex, bool enabled);

    int          activeFlightMode() const       { return _activeFlightMode; }
    QVariantList channelOptionEnabled() const   { return _rgChannelOptionEnabled; }
    int          simpleMode() const             { return _simpleMode; }
    QVariantList simpleModeEnabled() const      { return _simpleModeEnabled; }
    QVariantList superSimpleModeEnabled() const { return _superSimpleModeEnabled; }
    QString      modeParamPrefix() const        { return _modeParamPrefix; }
    QString      modeChannelParam() const       { return _modeChannelParam; }
    bool         simpleModesSupported() const   { return _simpleModesSupported; }

    // Emits simpleModeChanged only on a real change; with both facts present, that signal leads to
    // the parameter writes.
    void setSimpleModeValue(int simpleMode);
    void setSimpleModeEnabled(const QVariantList& values);
    void setSuperSimpleModeEnabled(const QVariantList& values);

    /// The slot (1 to 6) of a PWM value on the mode channel; 0 for no value (-1).
    static int slotForPwm(int pwm);

signals:
    // Emitted for every RC update with a valid mode channel, even when the slot is the same.
    void activeFlightModeChanged(int activeFlightMode);
    void channelOptionEnabledChanged();
    void simpleModeChanged(int simpleMode);
    void simpleModeEnabledChanged();
    void superSimpleModeEnabledChanged();

public slots:
    // The option loop reads up to index 15, so pwmValues must point to at least 16 values.
    void _rcChannelsChanged(int channelCount, int* pwmValues);
    void _updateSimpleParamsFromSimpleMode();
    void _setupSimpleModeEnabled();

private:
    // Does nothing when the fact is null.
    static void _setBit(Fact* fact, int bit, bool enabled);

    QString         _modeParamPrefix;
    QString         _modeChannelParam;
    // Stays 0 until an RC update brings a value for the mode channel.
    int             _activeFlightMode = 0;
    // The constructor replaces this default with Vehicle::cMaxRcChannels.
    int             _channelCount = 18;
    // Entry 0 stands for channel 6.
    QVariantList    _rgChannelOptionEnabled;
    QStringList     _simpleModeNames;
    int             _simpleMode = SimpleModeStandard;
    // Entry 0 stands for slot 1, matching bit 0 of the parameter.
    QVariantList    _simpleModeEnabled;
    QVariantList    _superSimpleModeEnabled;
    bool            _simpleModesSupported = false;
    // A QPointer turns null when its Fact is destroyed, which is why the methods test it before
    // use.
    QPointer<Fact>  _simpleModeFact;
    QPointer<Fact>  _superSimpleModeFact;
};
