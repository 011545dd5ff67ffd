/*
 * Presents ten PX4 flight modes to QML as flat, separately named properties, while the work sits
 * in a few private helpers that take a Mode. A property read or write enters a one-line accessor,
 * which hands the matching enumerator to an array or to a helper such as _setThreshold. Rows,
 * selections and visibility are fields here; channels and thresholds have no field, so each read
 * asks _channelIndex or _threshold again. Live stick data enters through the _rcChannelsChanged
 * slot. Each group of properties shares one change signal, so a single emission makes QML read the
 * whole group again.
 */
#pragma once

#include "FactPanelController.h"

#include <QString>
#include <QStringList>

class Fact;

/// The PX4 multi-channel flight-mode page: a main mode switch and further switches, each with a
/// channel and a threshold; which modes the switch positions select, the order in which the
/// modes are shown, the channels free for switches, a check of the mappings and thresholds, and
/// generated thresholds.
class PX4AdvancedFlightModesController : public FactPanelController
{
    Q_OBJECT

public:
    // Takes no arguments. The plain fields below carry their own initialisers, so none of them is
    // undefined when the constructor body starts.
    PX4AdvancedFlightModesController();

    // The enumerators double as array indices: ModeManual is 0, ModeOffboard is 9, and ModeCount,
    // being last, is 10 and sizes _rows and _selected. A new mode must go before ModeCount to get
    // its slot. ModeCount is not a mode: _rows[ModeCount] would lie one past the end. The enum is
    // unscoped so that it converts to an index without a cast.
    enum Mode { ModeManual, ModeAssist, ModeAuto, ModeAcro, ModeAltCtl, ModePosCtl, ModeLoiter, ModeMission, ModeReturn, ModeOffboard, ModeCount };
    // Length of the four per-channel arrays below, so their valid indices run from 0 to 17. Code
    // that fills or reads them has to stay under this bound, whatever channel count it is given.
    static constexpr int kMaxChannels = 18;

    // The names and NOTIFY signals here are the contract with QML, which binds to them as text, so
    // a renamed property breaks its bindings at run time and not at build time. A property without
    // WRITE cannot be assigned from QML: that holds for the live values, the manual threshold and
    // the assist, auto, altitude-control and mission channels. A setter that changes a value needs
    // the group's signal to follow, or bound items keep showing the old one.
    Q_PROPERTY(bool        validConfiguration   READ validConfiguration     NOTIFY configurationChanged)
    Q_PROPERTY(QString     configurationErrors  READ configurationErrors    NOTIFY configurationChanged)
    Q_PROPERTY(int         channelCount         READ channelCount           CONSTANT)
    Q_PROPERTY(bool        fixedWing            READ fixedWing              CONSTANT)
    Q_PROPERTY(QString     reservedChannels     READ reservedChannels       CONSTANT)
    Q_PROPERTY(QStringList channelListModel     READ channelListModel       CONSTANT)
    Q_PROPERTY(int assistModeRow READ assistModeRow WRITE setAssistModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int autoModeRow READ autoModeRow WRITE setAutoModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int acroModeRow READ acroModeRow WRITE setAcroModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int altCtlModeRow READ altCtlModeRow WRITE setAltCtlModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int posCtlModeRow READ posCtlModeRow WRITE setPosCtlModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int loiterModeRow READ loiterModeRow WRITE setLoiterModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int missionModeRow READ missionModeRow WRITE setMissionModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int returnModeRow READ returnModeRow WRITE setReturnModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int offboardModeRow READ offboardModeRow WRITE setOffboardModeRow NOTIFY modeRowsChanged)
    Q_PROPERTY(int manualModeChannelIndex READ manualModeChannelIndex WRITE setManualModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int assistModeChannelIndex READ assistModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int autoModeChannelIndex READ autoModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int acroModeChannelIndex READ acroModeChannelIndex WRITE setAcroModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int altCtlModeChannelIndex READ altCtlModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int posCtlModeChannelIndex READ posCtlModeChannelIndex WRITE setPosCtlModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int loiterModeChannelIndex READ loiterModeChannelIndex WRITE setLoiterModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int missionModeChannelIndex READ missionModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int returnModeChannelIndex READ returnModeChannelIndex WRITE setReturnModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(int offboardModeChannelIndex READ offboardModeChannelIndex WRITE setOffboardModeChannelIndex NOTIFY channelIndicesChanged)
    Q_PROPERTY(double manualModeRcValue READ manualModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double assistModeRcValue READ assistModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double autoModeRcValue READ autoModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double acroModeRcValue READ acroModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double altCtlModeRcValue READ altCtlModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double posCtlModeRcValue READ posCtlModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double loiterModeRcValue READ loiterModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double missionModeRcValue READ missionModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double returnModeRcValue READ returnModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double offboardModeRcValue READ offboardModeRcValue NOTIFY switchLiveRangeChanged)
    Q_PROPERTY(double manualModeThreshold READ manualModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double assistModeThreshold READ assistModeThreshold WRITE setAssistModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double autoModeThreshold READ autoModeThreshold WRITE setAutoModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double acroModeThreshold READ acroModeThreshold WRITE setAcroModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double altCtlModeThreshold READ altCtlModeThreshold WRITE setAltCtlModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double posCtlModeThreshold READ posCtlModeThreshold WRITE setPosCtlModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double loiterModeThreshold READ loiterModeThreshold WRITE setLoiterModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double missionModeThreshold READ missionModeThreshold WRITE setMissionModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double returnModeThreshold READ returnModeThreshold WRITE setReturnModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(double offboardModeThreshold READ offboardModeThreshold WRITE setOffboardModeThreshold NOTIFY thresholdsChanged)
    Q_PROPERTY(bool assistModeVisible READ assistModeVisible WRITE setAssistModeVisible NOTIFY modesVisibleChanged)
    Q_PROPERTY(bool autoModeVisible READ autoModeVisible WRITE setAutoModeVisible NOTIFY modesVisibleChanged)
    Q_PROPERTY(bool manualModeSelected READ manualModeSelected WRITE setManualModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool assistModeSelected READ assistModeSelected WRITE setAssistModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool autoModeSelected READ autoModeSelected WRITE setAutoModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool acroModeSelected READ acroModeSelected WRITE setAcroModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool altCtlModeSelected READ altCtlModeSelected WRITE setAltCtlModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool posCtlModeSelected READ posCtlModeSelected WRITE setPosCtlModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool loiterModeSelected READ loiterModeSelected WRITE setLoiterModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool missionModeSelected READ missionModeSelected WRITE setMissionModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool returnModeSelected READ returnModeSelected WRITE setReturnModeSelected NOTIFY modesSelectedChanged)
    Q_PROPERTY(bool offboardModeSelected READ offboardModeSelected WRITE setOffboardModeSelected NOTIFY modesSelectedChanged)

    Q_INVOKABLE void generateThresholds();

    // The flag and the error text share configurationChanged, so both have to be up to date before
    // it is emitted; otherwise QML could pair a new flag with an old text.
    bool        validConfiguration() const  { return _validConfiguration; }
    QString     configurationErrors() const { return _configurationErrors; }
    // This and the next three getters back CONSTANT properties. QML does not watch those for
    // changes, so their fields must hold final values before the page binds to them.
    int         channelCount() const        { return _channelCount; }
    bool        fixedWing() const           { return _fixedWing; }
    QString     reservedChannels() const    { return _reservedChannels; }
    QStringList channelListModel() const    { return _channelListModel; }

    // Manual has no row accessor: the array has a slot for it, _rows[ModeManual], but QML is
    // offered the nine other modes.
    int  assistModeRow() const { return _rows[ModeAssist]; }
    // Row setters go through _setRow and not straight into the array, which leaves one place to
    // handle the store and its modeRowsChanged signal.
    void setAssistModeRow(int row) { _setRow(ModeAssist, row); }
    int  autoModeRow() const { return _rows[ModeAuto]; }
    void setAutoModeRow(int row) { _setRow(ModeAuto, row); }
    int  acroModeRow() const { return _rows[ModeAcro]; }
    void setAcroModeRow(int row) { _setRow(ModeAcro, row); }
    int  altCtlModeRow() const { return _rows[ModeAltCtl]; }
    void setAltCtlModeRow(int row) { _setRow(ModeAltCtl, row); }
    int  posCtlModeRow() const { return _rows[ModePosCtl]; }
    void setPosCtlModeRow(int row) { _setRow(ModePosCtl, row); }
    int  loiterModeRow() const { return _rows[ModeLoiter]; }
    void setLoiterModeRow(int row) { _setRow(ModeLoiter, row); }
    int  missionModeRow() const { return _rows[ModeMission]; }
    void setMissionModeRow(int row) { _setRow(ModeMission, row); }
    int  returnModeRow() const { return _rows[ModeReturn]; }
    void setReturnModeRow(int row) { _setRow(ModeReturn, row); }
    int  offboardModeRow() const { return _rows[ModeOffboard]; }
    void setOffboardModeRow(int row) { _setRow(ModeOffboard, row); }
    // Six modes have a writable channel: manual, acro, position control, loiter, return and
    // offboard. Their accessors form a pair on the same Mode, so the number read and the number
    // written have to mean the same thing in _channelIndex and _setChannelIndex.
    int  manualModeChannelIndex() const { return _channelIndex(ModeManual); }
    void setManualModeChannelIndex(int index) { _setChannelIndex(ModeManual, index); }
    // Assist has a getter alone, as have auto, altitude control and mission below. Their displayed
    // channel can still change, and channelIndicesChanged covers them together with the writable
    // ones.
    int  assistModeChannelIndex() const { return _channelIndex(ModeAssist); }
    int  autoModeChannelIndex() const { return _channelIndex(ModeAuto); }
    int  acroModeChannelIndex() const { return _channelIndex(ModeAcro); }
    void setAcroModeChannelIndex(int index) { _setChannelIndex(ModeAcro, index); }
    int  altCtlModeChannelIndex() const { return _channelIndex(ModeAltCtl); }
    int  posCtlModeChannelIndex() const { return _channelIndex(ModePosCtl); }
    void setPosCtlModeChannelIndex(int index) { _setChannelIndex(ModePosCtl, index); }
    int  loiterModeChannelIndex() const { return _channelIndex(ModeLoiter); }
    void setLoiterModeChannelIndex(int index) { _setChannelIndex(ModeLoiter, index); }
    int  missionModeChannelIndex() const { return _channelIndex(ModeMission); }
    int  returnModeChannelIndex() const { return _channelIndex(ModeReturn); }
    void setReturnModeChannelIndex(int index) { _setChannelIndex(ModeReturn, index); }
    int  offboardModeChannelIndex() const { return _channelIndex(ModeOffboard); }
    void setOffboardModeChannelIndex(int index) { _setChannelIndex(ModeOffboard, index); }
    // Asks _rcValue on each read and keeps no copy, so QML sees a new value once
    // switchLiveRangeChanged makes it read again.
    double manualModeRcValue() const { return _rcValue(ModeManual); }
    // Manual is the one mode whose threshold has no setter; the nine others can be written through
    // _setThreshold.
    double manualModeThreshold() const { return _threshold(ModeManual); }
    bool manualModeSelected() const { return _selected[ModeManual]; }
    // The selection is stored per mode, so nothing in the array itself stops two modes from being
    // selected at once.
    void setManualModeSelected(bool selected) { _setSelected(ModeManual, selected); }
    double assistModeRcValue() const { return _rcValue(ModeAssist); }
    double assistModeThreshold() const { return _threshold(ModeAssist); }
    // Threshold setters pass the double on unchanged; no range check happens at this level, so
    // limits are a matter for _setThreshold.
    void setAssistModeThreshold(double threshold) { _setThreshold(ModeAssist, threshold); }
    bool assistModeSelected() const { return _selected[ModeAssist]; }
    void setAssistModeSelected(bool selected) { _setSelected(ModeAssist, selected); }
    double autoModeRcValue() const { return _rcValue(ModeAuto); }
    double autoModeThreshold() const { return _threshold(ModeAuto); }
    void setAutoModeThreshold(double threshold) { _setThreshold(ModeAuto, threshold); }
    bool autoModeSelected() const { return _selected[ModeAuto]; }
    void setAutoModeSelected(bool selected) { _setSelected(ModeAuto, selected); }
    double acroModeRcValue() const { return _rcValue(ModeAcro); }
    double acroModeThreshold() const { return _threshold(ModeAcro); }
    void setAcroModeThreshold(double threshold) { _setThreshold(ModeAcro, threshold); }
    bool acroModeSelected() const { return _selected[ModeAcro]; }
    void setAcroModeSelected(bool selected) { _setSelected(ModeAcro, selected); }
    double altCtlModeRcValue() const { return _rcValue(ModeAltCtl); }
    double altCtlModeThreshold() const { return _threshold(ModeAltCtl); }
    void setAltCtlModeThreshold(double threshold) { _setThreshold(ModeAltCtl, threshold); }
    bool altCtlModeSelected() const { return _selected[ModeAltCtl]; }
    void setAltCtlModeSelected(bool selected) { _setSelected(ModeAltCtl, selected); }
    double posCtlModeRcValue() const { return _rcValue(ModePosCtl); }
    double posCtlModeThreshold() const { return _threshold(ModePosCtl); }
    void setPosCtlModeThreshold(double threshold) { _setThreshold(ModePosCtl, threshold); }
    bool posCtlModeSelected() const { return _selected[ModePosCtl]; }
    void setPosCtlModeSelected(bool selected) { _setSelected(ModePosCtl, selected); }
    double loiterModeRcValue() const { return _rcValue(ModeLoiter); }
    double loiterModeThreshold() const { return _threshold(ModeLoiter); }
    void setLoiterModeThreshold(double threshold) { _setThreshold(ModeLoiter, threshold); }
    bool loiterModeSelected() const { return _selected[ModeLoiter]; }
    void setLoiterModeSelected(bool selected) { _setSelected(ModeLoiter, selected); }
    double missionModeRcValue() const { return _rcValue(ModeMission); }
    double missionModeThreshold() const { return _threshold(ModeMission); }
    void setMissionModeThreshold(double threshold) { _setThreshold(ModeMission, threshold); }
    bool missionModeSelected() const { return _selected[ModeMission]; }
    void setMissionModeSelected(bool selected) { _setSelected(ModeMission, selected); }
    double returnModeRcValue() const { return _rcValue(ModeReturn); }
    double returnModeThreshold() const { return _threshold(ModeReturn); }
    void setReturnModeThreshold(double threshold) { _setThreshold(ModeReturn, threshold); }
    bool returnModeSelected() const { return _selected[ModeReturn]; }
    void setReturnModeSelected(bool selected) { _setSelected(ModeReturn, selected); }
    double offboardModeRcValue() const { return _rcValue(ModeOffboard); }
    double offboardModeThreshold() const { return _threshold(ModeOffboard); }
    void setOffboardModeThreshold(double threshold) { _setThreshold(ModeOffboard, threshold); }
    bool offboardModeSelected() const { return _selected[ModeOffboard]; }
    void setOffboardModeSelected(bool selected) { _setSelected(ModeOffboard, selected); }
    bool assistModeVisible() const { return _assistModeVisible; }
    // Visibility exists for assist and auto alone. Each has its own bool instead of a slot in a
    // ModeCount array, and both report through modesVisibleChanged.
    void setAssistModeVisible(bool visible);
    bool autoModeVisible() const { return _autoModeVisible; }
    void setAutoModeVisible(bool visible);

signals:
    // Announces new live values for all ten modes at once. It is kept apart from thresholdsChanged
    // so that stick movement does not make QML read the thresholds again.
    void switchLiveRangeChanged();
    void thresholdsChanged();
    void modesSelectedChanged();
    void modesVisibleChanged();
    // Covers the read-only channels too: a write to one mode's channel may have to refresh the
    // index shown for another.
    void channelIndicesChanged();
    void modeRowsChanged();
    /// validConfiguration or configurationErrors changed: they follow every edit.
    void configurationChanged();

public slots:
    // Public so that a signal source outside the class can connect to it. The raw pointer carries
    // no length: channelCount is the sole bound on pwmValues, while the arrays here stop at
    // kMaxChannels. With a count of 20, entries 18 and 19 would have no slot. Inside the body the
    // argument hides the getter of the same name.
    void _rcChannelsChanged(int channelCount, int* pwmValues);

private:
    void    _init();
    void    _validateConfiguration();
    void    _recalcModeSelections();
    void    _recalcModeRows();
    // Integer read. It must not be used for a fractional parameter: 0.75 converted to int becomes
    // 0. _paramFloat is the reader for those.
    int     _param(const char* name) const;
    float   _paramFloat(const char* name) const;
    // Takes a QVariant so that one writer serves both integer channels and fractional thresholds.
    // It is not const, unlike the two readers above.
    void    _writeParam(const char* name, const QVariant& value);
    // Works from a parameter name and not a Mode, so code that compares switches can use it
    // without a mode at hand.
    double  _switchLiveValue(const char* param) const;
    // Both arguments are parameter names of the same type, so swapped names still compile. Keep
    // the switch first and the threshold second.
    bool    _reaches(const char* switchParam, const char* thresholdParam) const;
    int     _channelIndex(Mode mode) const;
    void    _setChannelIndex(Mode mode, int index);
    double  _rcValue(Mode mode) const;
    double  _threshold(Mode mode) const;
    // Takes a double while _paramFloat reads a float, so a value may come back slightly rounded;
    // 0.1 is not the same number in both types. Avoid exact comparison of the two.
    void    _setThreshold(Mode mode, double threshold);
    void    _setRow(Mode mode, int row);
    void    _setSelected(Mode mode, bool selected);

    // Starts as true with an empty error text below, which is a consistent pair until a check has
    // run.
    bool        _validConfiguration = true;
    QString     _configurationErrors;
    // Starts at the array length, 18, and so stays within the bounds of the per-channel arrays
    // from the outset.
    int         _channelCount = kMaxChannels;
    bool        _fixedWing = false;
    QString     _reservedChannels;
    QStringList _channelListModel;
    // Plain channel numbers kept beside the display strings. No property exposes this list, so QML
    // sees the texts alone.
    QList<int>  _channelListModelChannel;
    bool        _assistModeVisible = false;
    bool        _autoModeVisible = false;
    // Indexed by Mode. The empty braces set all ten entries to 0, so until rows are assigned the
    // modes share row 0.
    int         _rows[ModeCount] = {};
    bool        _selected[ModeCount] = {};
    // Calibration per channel, zero-filled at first. Until real limits are stored, max minus min
    // is 0 - 0 = 0, so the span cannot serve as a divisor before then.
    int         _rcMin[kMaxChannels] = {};
    int         _rcMax[kMaxChannels] = {};
    bool        _rcRev[kMaxChannels] = {};
    // Kept as double, unlike the integer limits above, so fractions survive here. Zero until a
    // value is stored.
    double      _rcValues[kMaxChannels] = {};
    // Starts false and has neither getter nor signal, so it is internal state that QML cannot
    // observe.
    bool        _ready = false;
};
