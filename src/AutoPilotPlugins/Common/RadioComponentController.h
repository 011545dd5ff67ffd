/*
 * Connects a QML page to the radio setup state through properties, invokable button handlers and
 * one slot that takes in the vehicle's channel values. Each wizard step is a stateMachineEntry
 * that pairs its text and picture with member-function pointers for stick input and the next and
 * skip buttons, so steps can share handlers. Channel assignment is held in two directions,
 * function to channel and channel to function, and the property getters read the first. The page
 * supplies its own text and button items, which are only weakly held here.
 */
#pragma once

#include "FactPanelController.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>
#include <QString>

// Only declares the category. Exactly one source file has to define it with Q_LOGGING_CATEGORY, or
// linking fails where it is used.
Q_DECLARE_LOGGING_CATEGORY(RadioComponentControllerLog)

class Vehicle;

/// Drives the radio setup page: a twelve-step wizard that finds which transmitter channel
/// carries roll, pitch, yaw and throttle, whether each is reversed, and every channel's
/// minimum, maximum and trim, then writes them as vehicle parameters. Also Spektrum binding,
/// copying the transmitter trims, the transmitter mode (which picks the help pictures) and live
/// values of the four attitude channels.
class RadioComponentController : public FactPanelController
{
    Q_OBJECT

public:
    RadioComponentController();
    ~RadioComponentController() override;

    // Real channel indexes run from 0 to 17, so 18 can't collide with one. It is also the array
    // size, so a channel-valued field has to be tested against it before it is used as an index.
    static constexpr int kMaxChannels       = 18;   // also "no channel" in channel-valued fields
    static constexpr int kMinChannelCount   = 5;
    static constexpr int kPwmCenter         = 1500;
    static constexpr int kStickDetectDelta  = 300;
    static constexpr int kSettleDelta       = 20;
    static constexpr int kSettleMsecs       = 500;
    static constexpr int kCenterDelta       = 50;
    // The two stick limits lie 300 either side of kPwmCenter (1500 - 300 = 1200, 1500 + 300 =
    // 1800), the same distance as kStickDetectDelta. The two valid limits below lie 200 either
    // side (1300 and 1700). Moving the center means revisiting all four, as none is computed from
    // it.
    static constexpr int kStickMinLow       = 1200;
    static constexpr int kStickMinHigh      = 1800;
    static constexpr int kValidMinLimit     = 1300;
    static constexpr int kValidMaxLimit     = 1700;

    // Q_ENUM exposes these names to QML and must come after the enum. spektrumBindMode() takes a
    // plain int, so the compiler doesn't stop a value outside 0 to 2 from being passed.
    enum BindModes { DSM2 = 0, DSMX7 = 1, DSMX8 = 2 };
    Q_ENUM(BindModes)

    enum rcCalFunctions { rcCalFunctionRoll = 0, rcCalFunctionPitch, rcCalFunctionYaw, rcCalFunctionThrottle,
                          // rcCalFunctionMax is 4, the number of real functions, and sizes the
                          // mapping array. rcCalFunctionNone shares that value, so it marks an
                          // unassigned channel but is one past the last valid index. A new
                          // function belongs before rcCalFunctionMax.
                          rcCalFunctionMax, rcCalFunctionNone = rcCalFunctionMax };

    // CONSTANT lets QML read the value without a change signal, which holds because the getter
    // returns a compile-time constant.
    Q_PROPERTY(int minChannelCount READ minChannelCount CONSTANT)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelCountChanged)

    Q_PROPERTY(QQuickItem* statusText   READ statusText   WRITE setStatusText   NOTIFY statusTextChanged)
    Q_PROPERTY(QQuickItem* cancelButton READ cancelButton WRITE setCancelButton NOTIFY cancelButtonChanged)
    Q_PROPERTY(QQuickItem* nextButton   READ nextButton   WRITE setNextButton   NOTIFY nextButtonChanged)
    Q_PROPERTY(QQuickItem* skipButton   READ skipButton   WRITE setSkipButton   NOTIFY skipButtonChanged)

    Q_PROPERTY(bool rollChannelMapped     READ rollChannelMapped     NOTIFY rollChannelMappedChanged)
    Q_PROPERTY(bool pitchChannelMapped    READ pitchChannelMapped    NOTIFY pitchChannelMappedChanged)
    Q_PROPERTY(bool yawChannelMapped      READ yawChannelMapped      NOTIFY yawChannelMappedChanged)
    Q_PROPERTY(bool throttleChannelMapped READ throttleChannelMapped NOTIFY throttleChannelMappedChanged)

    Q_PROPERTY(int rollChannelRCValue     READ rollChannelRCValue     NOTIFY rollChannelRCValueChanged)
    Q_PROPERTY(int pitchChannelRCValue    READ pitchChannelRCValue    NOTIFY pitchChannelRCValueChanged)
    Q_PROPERTY(int yawChannelRCValue      READ yawChannelRCValue      NOTIFY yawChannelRCValueChanged)
    Q_PROPERTY(int throttleChannelRCValue READ throttleChannelRCValue NOTIFY throttleChannelRCValueChanged)

    Q_PROPERTY(int rollChannelReversed     READ rollChannelReversed     NOTIFY rollChannelReversedChanged)
    Q_PROPERTY(int pitchChannelReversed    READ pitchChannelReversed    NOTIFY pitchChannelReversedChanged)
    Q_PROPERTY(int yawChannelReversed      READ yawChannelReversed      NOTIFY yawChannelReversedChanged)
    Q_PROPERTY(int throttleChannelReversed READ throttleChannelReversed NOTIFY throttleChannelReversedChanged)

    Q_PROPERTY(int     transmitterMode READ transmitterMode WRITE setTransmitterMode NOTIFY transmitterModeChanged)
    Q_PROPERTY(QString imageHelp       READ imageHelp       WRITE setImageHelp       NOTIFY imageHelpChanged)

    Q_INVOKABLE void start();
    Q_INVOKABLE void nextButtonClicked();
    Q_INVOKABLE void cancelButtonClicked();
    Q_INVOKABLE void skipButtonClicked();
    Q_INVOKABLE void spektrumBindMode(int mode);
    Q_INVOKABLE void copyTrims();

    int minChannelCount() const { return kMinChannelCount; }
    int channelCount() const    { return _chanCount; }

    // Returns null before the page has set an item and again after that item is destroyed, because
    // the member behind it is a QPointer.
    QQuickItem* statusText() const   { return _statusText; }
    QQuickItem* cancelButton() const { return _cancelButton; }
    QQuickItem* nextButton() const   { return _nextButton; }
    QQuickItem* skipButton() const   { return _skipButton; }
    void setStatusText(QQuickItem* item);
    void setCancelButton(QQuickItem* item);
    void setNextButton(QQuickItem* item);
    void setSkipButton(QQuickItem* item);

    // Computed from the mapping on each call, with no cached flag. Code that changes the mapping
    // therefore has to emit the matching signal, or QML bindings keep the old answer.
    bool rollChannelMapped() const      { return _mapped(rcCalFunctionRoll); }
    bool pitchChannelMapped() const     { return _mapped(rcCalFunctionPitch); }
    bool yawChannelMapped() const       { return _mapped(rcCalFunctionYaw); }
    bool throttleChannelMapped() const  { return _mapped(rcCalFunctionThrottle); }

    int rollChannelRCValue() const      { return _functionValue(rcCalFunctionRoll); }
    int pitchChannelRCValue() const     { return _functionValue(rcCalFunctionPitch); }
    int yawChannelRCValue() const       { return _functionValue(rcCalFunctionYaw); }
    int throttleChannelRCValue() const  { return _functionValue(rcCalFunctionThrottle); }

    int rollChannelReversed() const     { return _functionReversed(rcCalFunctionRoll); }
    int pitchChannelReversed() const    { return _functionReversed(rcCalFunctionPitch); }
    int yawChannelReversed() const      { return _functionReversed(rcCalFunctionYaw); }
    int throttleChannelReversed() const { return _functionReversed(rcCalFunctionThrottle); }

    int     transmitterMode() const { return _transmitterMode; }
    void    setTransmitterMode(int mode);
    QString imageHelp() const       { return _imageHelp; }
    void    setImageHelp(const QString& source);

    /// Read access for tests and the page: the current step (-1 when idle).
    int currentStep() const { return _currentStep; }

    // The defaults describe an unassigned, unreversed channel whose minimum, maximum and trim are
    // all 1500. That is a range of zero width, so a fresh entry can't serve as a divisor or as a
    // measured range.
    struct ChannelCalibration {
        rcCalFunctions function = rcCalFunctionNone;
        bool           reversed = false;
        int            rcMin    = kPwmCenter;
        int            rcMax    = kPwmCenter;
        int            rcTrim   = kPwmCenter;
    };
    // The index isn't checked: channel must be 0 to 17. A result of functionChannel() may be 18
    // and has to be tested first. The reference points into this controller, so it shows later
    // changes and ends with the object.
    const ChannelCalibration& channelInfo(int channel) const { return _rgChannelInfo[channel]; }
    /// The channel (0-based) mapped to the function; kMaxChannels when none.
    int functionChannel(rcCalFunctions function) const { return _rgFunctionChannelMapping[function]; }

    // Pointers to non-static members need an object to be called, as in (this->*fn)(function,
    // channel, value). The private _input handlers share this exact signature, which is what
    // allows a step to name any one of them.
    typedef void (RadioComponentController::*inputFn)(rcCalFunctions function, int channel, int value);
    typedef void (RadioComponentController::*buttonFn)();
    // Member order matters for entries written as brace lists: instructions and image have the
    // same type, as do nextFn and skipFn, so a swapped pair still compiles. The text pointers
    // aren't owned, so they must outlive the entry, as string literals do.
    struct stateMachineEntry {
        rcCalFunctions  function;
        const char*     instructions;
        const char*     image;
        inputFn         rcInputFn;
        buttonFn        nextFn;
        buttonFn        skipFn;
    };

signals:
    void channelCountChanged(int channelCount);
    void statusTextChanged();
    void cancelButtonChanged();
    void nextButtonChanged();
    void skipButtonChanged();
    void rollChannelMappedChanged(bool mapped);
    void pitchChannelMappedChanged(bool mapped);
    void yawChannelMappedChanged(bool mapped);
    void throttleChannelMappedChanged(bool mapped);
    void rollChannelRCValueChanged(int rcValue);
    void pitchChannelRCValueChanged(int rcValue);
    void yawChannelRCValueChanged(int rcValue);
    void throttleChannelRCValueChanged(int rcValue);
    void rollChannelReversedChanged(bool reversed);
    void pitchChannelReversedChanged(bool reversed);
    void yawChannelReversedChanged(bool reversed);
    void throttleChannelReversedChanged(bool reversed);
    void transmitterModeChanged(int mode);
    void imageHelpChanged(QString source);
    // Backs no property. It carries the channel index along with the value, so one connection can
    // follow every channel reported this way, mapped or not.
    void channelRCValueChanged(int channel, int rcValue);
    void throttleReversedCalFailure();
    /// Declared for the page; nothing raises it.
    void functionMappingChangedAPMReboot();

public slots:
    /// From the vehicle: pwmValues holds 18 values, -1 for a channel without a value;
    /// channelCount is the vehicle's own number and may exceed 18.
    void _rcChannelsChanged(int channelCount, int* pwmValues);

private:
    Vehicle* _liveVehicle() const;
    bool     _px4Vehicle() const;
    // Returns a pointer to const, so callers can read a step but not alter it.
    const stateMachineEntry* _getStateMachineEntry(int step) const;
    void _setupCurrentState();
    void _advanceState();
    void _startCalibration();
    void _stopCalibration();
    void _resetInternalCalibrationValues();
    void _setInternalCalibrationValuesFromParameters();
    void _validateCalibration();
    void _writeCalibration();
    void _rcCalSaveCurrentValues();
    void _signalAllAttitudeValueChanges();
    void _setHelpImage(const char* imageFile);
    bool _roverStep0() const;
    const char* _stepImage() const;
    bool _stickSettleComplete(int value);
    void _setItemText(QQuickItem* item, const QString& text);
    void _setItemEnabled(QQuickItem* item, bool enabled);

    void _inputCenterWaitBegin(rcCalFunctions function, int channel, int value);
    void _inputStickDetect(rcCalFunctions function, int channel, int value);
    void _inputStickMin(rcCalFunctions function, int channel, int value);
    void _inputCenterWait(rcCalFunctions function, int channel, int value);
    void _inputSwitchMinMax(rcCalFunctions function, int channel, int value);
    void _saveAllTrims();

    // Accepts only the four real functions. rcCalFunctionNone is 4 and would read past the end of
    // the four-element array.
    bool _mapped(rcCalFunctions function) const { return _rgFunctionChannelMapping[function] != kMaxChannels; }
    int  _functionValue(rcCalFunctions function) const;
    int  _functionReversed(rcCalFunctions function) const;
    void _emitFunctionValue(rcCalFunctions function, int value);

    int     _currentStep        = -1;
    int     _transmitterMode    = 2;
    int     _chanCount          = 0;
    // Holds a channel index from 0 to 17, or kMaxChannels for no channel. It mirrors
    // ChannelCalibration::function: with roll on index 3, element rcCalFunctionRoll is 3 and
    // _rgChannelInfo[3].function is rcCalFunctionRoll. Change both sides together.
    int     _rgFunctionChannelMapping[rcCalFunctionMax];
    ChannelCalibration _rgChannelInfo[kMaxChannels];
    // This array, _rcRawValue and the function mapping have no initializer here, unlike the other
    // members, so their elements are indeterminate until written and must be filled before the
    // first read.
    int     _rcValueSave[kMaxChannels];
    int     _rcRawValue[kMaxChannels];
    // Starts at kMaxChannels and not 0, because 0 is a real channel.
    int     _stickDetectChannel = kMaxChannels;
    int     _stickDetectValue   = 0;
    // A separate flag tells whether the start time below is meaningful, so a start of 0 needs no
    // special meaning.
    bool    _stickDetectSettleStarted = false;
    qint64  _stickDetectSettleStart   = 0;
    QString _revParamFormat;
    bool    _revParamIsBool     = false;
    // QPointer clears itself when the QML item is destroyed, so closing the page leaves null here
    // and not a dangling pointer. Test these four before each use.
    QPointer<QQuickItem> _statusText;
    QPointer<QQuickItem> _cancelButton;
    QPointer<QQuickItem> _nextButton;
    QPointer<QQuickItem> _skipButton;
    QString _imageHelp;
};
