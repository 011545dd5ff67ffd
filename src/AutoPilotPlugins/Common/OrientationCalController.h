/*
 * Gives calibration pages a shared set of Qt properties and gives derived controllers the helpers
 * to drive them. QML reads and writes the side flags through properties whose setters end in
 * _setFlag(); a derived class may instead write _side directly and announce it with _emitSides().
 * The page has to hand in its QML items before the protected helpers can write to them, since a
 * missing item only yields a logged warning. The items are held by guarded pointers, so they are
 * not owned here and may go away before the controller does.
 */
#pragma once

#include "FactPanelController.h"

#include <QPointer>
#include <QQuickItem>
#include <QStringList>

#include <initializer_list>

// A forward declaration is enough because Vehicle appears here only as a pointer. The source file
// includes the full class, which the cast and the calls need.
class Vehicle;

/// Common ground of the sensor calibration pages: the six vehicle orientations with their
/// Done, Visible, InProgress and Rotate flags, the orientation area, the wait for a cancel and
/// the status log the page shows.
class OrientationCalController : public FactPanelController
{
    Q_OBJECT

public:
    OrientationCalController();

    // The values index _side, so they must run from 0 without gaps. SideCount comes out as 6 and
    // sizes the array; a new side goes before it and needs its own four properties with their
    // accessors.
    enum Side { SideDown = 0, SideUpsideDown, SideLeft, SideRight, SideNoseDown, SideTailDown, SideCount };

    /// Lines the status log keeps; older ones are dropped.
    static constexpr int kMaxStatusLogLines = 400;

    // These item properties have no NOTIFY signal, so a QML binding that reads one isn't evaluated
    // again when the item is set later. They are meant to be assigned by the page, not watched.
    Q_PROPERTY(QQuickItem* statusLog                  READ statusLog                  WRITE setStatusLog)
    Q_PROPERTY(QQuickItem* progressBar                READ progressBar                WRITE setProgressBar)
    Q_PROPERTY(QQuickItem* cancelButton               READ cancelButton               WRITE setCancelButton)
    Q_PROPERTY(QQuickItem* orientationCalAreaHelpText READ orientationCalAreaHelpText WRITE setOrientationCalAreaHelpText)

    QQuickItem* statusLog() const                  { return _statusLog; }
    // As with the other item getters, the guarded pointer turns into null once the item is
    // destroyed, so callers must expect null even after the page has set it.
    QQuickItem* progressBar() const                { return _progressBar; }
    QQuickItem* cancelButton() const               { return _cancelButton; }
    QQuickItem* orientationCalAreaHelpText() const { return _orientationCalAreaHelpText; }
    // Stores the pointer without taking ownership and without a signal; null clears it. Text
    // logged while no item is set is dropped with a warning and isn't kept for later, so the page
    // must assign the item before a calibration starts to log.
    void setStatusLog(QQuickItem* item)                  { _statusLog = item; }
    void setProgressBar(QQuickItem* item)                { _progressBar = item; }
    void setCancelButton(QQuickItem* item)               { _cancelButton = item; }
    void setOrientationCalAreaHelpText(QQuickItem* item) { _orientationCalAreaHelpText = item; }
    // The side properties share one NOTIFY signal per kind of flag. A change on one side therefore
    // makes QML read that flag again for all six: setting orientationCalLeftSideDone also
    // refreshes bindings on the other five Done properties.
    Q_PROPERTY(bool showOrientationCalArea READ showOrientationCalArea WRITE setShowOrientationCalArea NOTIFY showOrientationCalAreaChanged)
    Q_PROPERTY(bool waitingForCancel READ waitingForCancel WRITE setWaitingForCancel NOTIFY waitingForCancelChanged)
    Q_PROPERTY(bool orientationCalDownSideDone READ orientationCalDownSideDone WRITE setOrientationCalDownSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideDone READ orientationCalUpsideDownSideDone WRITE setOrientationCalUpsideDownSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalLeftSideDone READ orientationCalLeftSideDone WRITE setOrientationCalLeftSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalRightSideDone READ orientationCalRightSideDone WRITE setOrientationCalRightSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideDone READ orientationCalNoseDownSideDone WRITE setOrientationCalNoseDownSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalTailDownSideDone READ orientationCalTailDownSideDone WRITE setOrientationCalTailDownSideDone NOTIFY orientationCalSidesDoneChanged)
    Q_PROPERTY(bool orientationCalDownSideVisible READ orientationCalDownSideVisible WRITE setOrientationCalDownSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideVisible READ orientationCalUpsideDownSideVisible WRITE setOrientationCalUpsideDownSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalLeftSideVisible READ orientationCalLeftSideVisible WRITE setOrientationCalLeftSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalRightSideVisible READ orientationCalRightSideVisible WRITE setOrientationCalRightSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideVisible READ orientationCalNoseDownSideVisible WRITE setOrientationCalNoseDownSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalTailDownSideVisible READ orientationCalTailDownSideVisible WRITE setOrientationCalTailDownSideVisible NOTIFY orientationCalSidesVisibleChanged)
    Q_PROPERTY(bool orientationCalDownSideInProgress READ orientationCalDownSideInProgress WRITE setOrientationCalDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideInProgress READ orientationCalUpsideDownSideInProgress WRITE setOrientationCalUpsideDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalLeftSideInProgress READ orientationCalLeftSideInProgress WRITE setOrientationCalLeftSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalRightSideInProgress READ orientationCalRightSideInProgress WRITE setOrientationCalRightSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideInProgress READ orientationCalNoseDownSideInProgress WRITE setOrientationCalNoseDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalTailDownSideInProgress READ orientationCalTailDownSideInProgress WRITE setOrientationCalTailDownSideInProgress NOTIFY orientationCalSidesInProgressChanged)
    Q_PROPERTY(bool orientationCalDownSideRotate READ orientationCalDownSideRotate WRITE setOrientationCalDownSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalUpsideDownSideRotate READ orientationCalUpsideDownSideRotate WRITE setOrientationCalUpsideDownSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalLeftSideRotate READ orientationCalLeftSideRotate WRITE setOrientationCalLeftSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalRightSideRotate READ orientationCalRightSideRotate WRITE setOrientationCalRightSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalNoseDownSideRotate READ orientationCalNoseDownSideRotate WRITE setOrientationCalNoseDownSideRotate NOTIFY orientationCalSidesRotateChanged)
    Q_PROPERTY(bool orientationCalTailDownSideRotate READ orientationCalTailDownSideRotate WRITE setOrientationCalTailDownSideRotate NOTIFY orientationCalSidesRotateChanged)

    bool showOrientationCalArea() const { return _showOrientationCalArea; }
    // Setting the value it already has sends no signal, so the end-of-calibration helpers can hide
    // the area without asking whether it is shown.
    void setShowOrientationCalArea(bool show);
    bool waitingForCancel() const { return _waitingForCancel; }
    // Only stores and signals. Nothing is sent to the vehicle from here, so clearing the flag
    // doesn't cancel a calibration by itself.
    void setWaitingForCancel(bool waiting);

    // From here to the Rotate accessors one pattern repeats: the getter reads a member of _side,
    // and the setter passes side, member and signal to _setFlag(). All three must agree with the
    // property's name and NOTIFY, because the compiler accepts a wrong mix: any of the four bools
    // and any signal without arguments fits the parameter types.
    bool orientationCalDownSideDone() const { return _side[SideDown].done; }
    // With done false, a call with true stores it and emits the Done signal once; a second call
    // with true finds no difference and emits nothing.
    void setOrientationCalDownSideDone(bool value) { _setFlag(SideDown, &SideFlags::done, value, &OrientationCalController::orientationCalSidesDoneChanged); }
    bool orientationCalUpsideDownSideDone() const { return _side[SideUpsideDown].done; }
    void setOrientationCalUpsideDownSideDone(bool value) { _setFlag(SideUpsideDown, &SideFlags::done, value, &OrientationCalController::orientationCalSidesDoneChanged); }
    bool orientationCalLeftSideDone() const { return _side[SideLeft].done; }
    void setOrientationCalLeftSideDone(bool value) { _setFlag(SideLeft, &SideFlags::done, value, &OrientationCalController::orientationCalSidesDoneChanged); }
    bool orientationCalRightSideDone() const { return _side[SideRight].done; }
    void setOrientationCalRightSideDone(bool value) { _setFlag(SideRight, &SideFlags::done, value, &OrientationCalController::orientationCalSidesDoneChanged); }
    bool orientationCalNoseDownSideDone() const { return _side[SideNoseDown].done; }
    void setOrientationCalNoseDownSideDone(bool value) { _setFlag(SideNoseDown, &SideFlags::done, value, &OrientationCalController::orientationCalSidesDoneChanged); }
    bool orientationCalTailDownSideDone() const { return _side[SideTailDown].done; }
    void setOrientationCalTailDownSideDone(bool value) { _setFlag(SideTailDown, &SideFlags::done, value, &OrientationCalController::orientationCalSidesDoneChanged); }
    // visible starts false on every side and isn't touched by _orientationReset(), so a side shows
    // only after a setter or a direct write to _side turns it on, and then stays on across
    // calibrations until it is turned off.
    bool orientationCalDownSideVisible() const { return _side[SideDown].visible; }
    void setOrientationCalDownSideVisible(bool value) { _setFlag(SideDown, &SideFlags::visible, value, &OrientationCalController::orientationCalSidesVisibleChanged); }
    bool orientationCalUpsideDownSideVisible() const { return _side[SideUpsideDown].visible; }
    void setOrientationCalUpsideDownSideVisible(bool value) { _setFlag(SideUpsideDown, &SideFlags::visible, value, &OrientationCalController::orientationCalSidesVisibleChanged); }
    bool orientationCalLeftSideVisible() const { return _side[SideLeft].visible; }
    void setOrientationCalLeftSideVisible(bool value) { _setFlag(SideLeft, &SideFlags::visible, value, &OrientationCalController::orientationCalSidesVisibleChanged); }
    bool orientationCalRightSideVisible() const { return _side[SideRight].visible; }
    void setOrientationCalRightSideVisible(bool value) { _setFlag(SideRight, &SideFlags::visible, value, &OrientationCalController::orientationCalSidesVisibleChanged); }
    bool orientationCalNoseDownSideVisible() const { return _side[SideNoseDown].visible; }
    void setOrientationCalNoseDownSideVisible(bool value) { _setFlag(SideNoseDown, &SideFlags::visible, value, &OrientationCalController::orientationCalSidesVisibleChanged); }
    bool orientationCalTailDownSideVisible() const { return _side[SideTailDown].visible; }
    void setOrientationCalTailDownSideVisible(bool value) { _setFlag(SideTailDown, &SideFlags::visible, value, &OrientationCalController::orientationCalSidesVisibleChanged); }
    // The sides are independent: putting one in progress doesn't take the flag from another.
    // Whoever moves on to the next side has to clear the previous one.
    bool orientationCalDownSideInProgress() const { return _side[SideDown].inProgress; }
    void setOrientationCalDownSideInProgress(bool value) { _setFlag(SideDown, &SideFlags::inProgress, value, &OrientationCalController::orientationCalSidesInProgressChanged); }
    bool orientationCalUpsideDownSideInProgress() const { return _side[SideUpsideDown].inProgress; }
    void setOrientationCalUpsideDownSideInProgress(bool value) { _setFlag(SideUpsideDown, &SideFlags::inProgress, value, &OrientationCalController::orientationCalSidesInProgressChanged); }
    bool orientationCalLeftSideInProgress() const { return _side[SideLeft].inProgress; }
    void setOrientationCalLeftSideInProgress(bool value) { _setFlag(SideLeft, &SideFlags::inProgress, value, &OrientationCalController::orientationCalSidesInProgressChanged); }
    bool orientationCalRightSideInProgress() const { return _side[SideRight].inProgress; }
    void setOrientationCalRightSideInProgress(bool value) { _setFlag(SideRight, &SideFlags::inProgress, value, &OrientationCalController::orientationCalSidesInProgressChanged); }
    bool orientationCalNoseDownSideInProgress() const { return _side[SideNoseDown].inProgress; }
    void setOrientationCalNoseDownSideInProgress(bool value) { _setFlag(SideNoseDown, &SideFlags::inProgress, value, &OrientationCalController::orientationCalSidesInProgressChanged); }
    bool orientationCalTailDownSideInProgress() const { return _side[SideTailDown].inProgress; }
    void setOrientationCalTailDownSideInProgress(bool value) { _setFlag(SideTailDown, &SideFlags::inProgress, value, &OrientationCalController::orientationCalSidesInProgressChanged); }
    // Setting rotate doesn't need or change inProgress on the same side; _orientationReset()
    // clears the two together.
    bool orientationCalDownSideRotate() const { return _side[SideDown].rotate; }
    void setOrientationCalDownSideRotate(bool value) { _setFlag(SideDown, &SideFlags::rotate, value, &OrientationCalController::orientationCalSidesRotateChanged); }
    bool orientationCalUpsideDownSideRotate() const { return _side[SideUpsideDown].rotate; }
    void setOrientationCalUpsideDownSideRotate(bool value) { _setFlag(SideUpsideDown, &SideFlags::rotate, value, &OrientationCalController::orientationCalSidesRotateChanged); }
    bool orientationCalLeftSideRotate() const { return _side[SideLeft].rotate; }
    void setOrientationCalLeftSideRotate(bool value) { _setFlag(SideLeft, &SideFlags::rotate, value, &OrientationCalController::orientationCalSidesRotateChanged); }
    bool orientationCalRightSideRotate() const { return _side[SideRight].rotate; }
    void setOrientationCalRightSideRotate(bool value) { _setFlag(SideRight, &SideFlags::rotate, value, &OrientationCalController::orientationCalSidesRotateChanged); }
    bool orientationCalNoseDownSideRotate() const { return _side[SideNoseDown].rotate; }
    void setOrientationCalNoseDownSideRotate(bool value) { _setFlag(SideNoseDown, &SideFlags::rotate, value, &OrientationCalController::orientationCalSidesRotateChanged); }
    bool orientationCalTailDownSideRotate() const { return _side[SideTailDown].rotate; }
    void setOrientationCalTailDownSideRotate(bool value) { _setFlag(SideTailDown, &SideFlags::rotate, value, &OrientationCalController::orientationCalSidesRotateChanged); }

    /// The lines of the status log since the page last cleared it (what the item shows).
    QStringList statusLogLines() const { return _statusLines; }

    /// True when the vehicle's primary link is UDP (a calibration over Wi-Fi may lose messages).
    Q_INVOKABLE bool usingUDPLink();

signals:
    void showOrientationCalAreaChanged();
    // Can arrive without a change of value, because _showCalibrationStopped() also emits it
    // directly at the end of a run. Handlers must read the property and not take the signal as a
    // toggle.
    void waitingForCancelChanged();
    // The four side signals don't say which side changed, so a handler has to read every side it
    // shows. _setFlag() sends one after a single flag changes; _orientationReset() and
    // _emitSides() send one for a whole set of changes.
    void orientationCalSidesDoneChanged();
    void orientationCalSidesVisibleChanged();
    void orientationCalSidesInProgressChanged();
    void orientationCalSidesRotateChanged();
    // Has a listener inside the class too: the constructor ties it to _clearStatusLines(), so
    // emitting it clears the kept lines along with the page's text.
    void resetStatusTextArea();

protected:
    // All flags start false, so a new controller has every side hidden, not done and idle. The
    // setters address the members through pointers to member, so a further flag must also be a
    // bool to fit _setFlag().
    struct SideFlags {
        bool done = false;
        bool visible = false;
        bool inProgress = false;
        bool rotate = false;
    };

    // A non-null result doesn't promise that the vehicle's managers exist: usingUDPLink() and
    // _refreshParameters() test those separately.
    Vehicle* _liveVehicle() const;
    /// Adds a vehicle or calibration text to the status log as one plain line.
    void _appendStatusLog(const QString& text);
    // name is the QML property's name in Latin-1. The write goes through QQmlProperty, so a value
    // of another type, such as a double for a real property, is converted where Qt can do it.
    void _setItemProperty(QQuickItem* item, const char* name, const QVariant& value);
    // The bar is driven as a fraction: this class writes 0 for empty and 1 for full. The value is
    // passed on without a clamp, so callers must stay within that range.
    void _setProgress(double value)               { _setItemProperty(_progressBar, "value", value); }
    void _setHelpText(const QString& text)        { _setItemProperty(_orientationCalAreaHelpText, "text", text); }
    // Takes the button as an argument, unlike the two helpers above, so it serves cancelButton as
    // well as buttons a derived class holds itself.
    void _setButtonEnabled(QQuickItem* button, bool enabled) { _setItemProperty(button, "enabled", enabled); }
    /// Done true, InProgress and Rotate false on every side, then the Rotate, Done and
    /// InProgress signals.
    void _orientationReset();
    // Changes no flag: call it after writing _side, so that handlers read the new values. The
    // arguments pick the signals, sent in the order of the parameters; _emitSides(true, false,
    // true, false) sends Done and then InProgress.
    void _emitSides(bool done, bool visible, bool inProgress, bool rotate);
    /// The end of a calibration on the orientation area: the sides reset and the progress full
    /// after a success, the progress empty otherwise; no more waiting for a cancel.
    void _showCalibrationStopped(bool success);
    /// A calibration that did not succeed: a cancelled one clears the status log, a failed one
    /// keeps it and says so; the orientation area goes either way.
    void _showCalibrationNotDone(bool cancelled);
    /// Asks the vehicle again for the parameters a calibration wrote (by name and by prefix).
    void _refreshParameters(std::initializer_list<const char*> names, std::initializer_list<const char*> prefixes);

    // Open to derived classes so that they can change many flags and signal once per kind. A
    // direct write is silent, and the page keeps showing the old state until the matching signal
    // is sent.
    SideFlags _side[SideCount];

    // QPointer goes to null when the item is destroyed, which turns a late write into a warning in
    // the log. A plain pointer would dangle, because the page can be torn down before the
    // controller.
    QPointer<QQuickItem> _statusLog;
    QPointer<QQuickItem> _progressBar;
    QPointer<QQuickItem> _cancelButton;
    QPointer<QQuickItem> _orientationCalAreaHelpText;

private:
    // flag names the SideFlags member and changed the signal to send. The member is written before
    // the signal goes out, so a handler that reads the property at once gets the new value. side
    // must be below SideCount.
    void _setFlag(int side, bool SideFlags::*flag, bool value, void (OrientationCalController::*changed)());
    // Drops only the kept lines, not the item's text. It is tied to resetStatusTextArea so that
    // both are cleared together; called alone it would leave the list and the page out of step.
    void _clearStatusLines() { _statusLines.clear(); }

    // Private, so that a derived class can change it only through the setter, which sends the
    // signal.
    bool        _showOrientationCalArea = false;
    bool        _waitingForCancel = false;
    // Mirrors the log item because old lines can't be taken off the front of its text by
    // appending: once the limit is passed, the text is rebuilt from this list. After each append
    // it holds at most kMaxStatusLogLines entries.
    QStringList _statusLines;
};
