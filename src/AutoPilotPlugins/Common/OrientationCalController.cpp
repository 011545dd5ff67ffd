/*
 * Keeps the state a calibration page shows and pushes it into the page's QML items by property
 * name. Setters store a flag and signal only on a change; the reset and end-of-calibration helpers
 * change several values and then signal. Status texts pass through a bounded list of lines before
 * they reach the log item. Questions to the vehicle go through _liveVehicle() and have no effect
 * when it returns null.
 */
#include "OrientationCalController.h"

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"

#include <QMetaMethod>
#include <QQmlProperty>

VYR_LOGGING_CATEGORY(OrientationCalControllerLog, "OrientationCalControllerLog")

namespace {
constexpr int kDefaultComponent = -1;
}

OrientationCalController::OrientationCalController()
{
    // The page clears its log on this signal; the kept lines follow it.
    connect(this, &OrientationCalController::resetStatusTextArea, this, &OrientationCalController::_clearStatusLines);
}

// Null both for no vehicle and for the offline editing one, so callers need one check before they
// use a real vehicle.
Vehicle* OrientationCalController::_liveVehicle() const
{
    Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle);
    return vehicle && !vehicle->isOfflineEditingVehicle() ? vehicle : nullptr;
}

bool OrientationCalController::usingUDPLink()
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || !vehicle->vehicleLinkManager()) {
        return false;
    }
    // lock() keeps the link alive for the checks below and gives null once the link is gone, which
    // then reads as not UDP.
    SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    return link && link->linkConfiguration() && link->linkConfiguration()->type() == LinkConfiguration::TypeUdp;
}

void OrientationCalController::_showCalibrationStopped(bool success)
{
    if (success) {
        // Only a success marks the sides done; otherwise they keep the flags they had when the
        // calibration stopped.
        _orientationReset();
        _setProgress(1);
    } else {
        _setProgress(0);
    }
    setWaitingForCancel(false);
    emit waitingForCancelChanged();
}

void OrientationCalController::_showCalibrationNotDone(bool cancelled)
{
    if (cancelled) {
        // The same signal empties _statusLines, so a later rewrite of the log can't bring the old
        // lines back.
        emit resetStatusTextArea();
        setShowOrientationCalArea(false);
    } else {
        setShowOrientationCalArea(false);
        VehicleUserFeedback::instance()->showAppMessage(tr("Calibration failed. Calibration log will be displayed."));
    }
}

void OrientationCalController::_refreshParameters(std::initializer_list<const char*> names,
                                                  std::initializer_list<const char*> prefixes)
{
    Vehicle* vehicle = _liveVehicle();
    if (!vehicle || !vehicle->parameterManager()) {
        return;
    }
    ParameterManager* params = vehicle->parameterManager();
    for (const char* name : names) {
        params->refreshParameter(kDefaultComponent, QString::fromLatin1(name));
    }
    for (const char* prefix : prefixes) {
        params->refreshParametersPrefix(kDefaultComponent, QString::fromLatin1(prefix));
    }
}

void OrientationCalController::setShowOrientationCalArea(bool show)
{
    if (show != _showOrientationCalArea) {
        _showOrientationCalArea = show;
        emit showOrientationCalAreaChanged();
    }
}

void OrientationCalController::setWaitingForCancel(bool waiting)
{
    if (waiting != _waitingForCancel) {
        _waitingForCancel = waiting;
        emit waitingForCancelChanged();
    }
}

void OrientationCalController::_setFlag(int side, bool SideFlags::*flag, bool value, void (OrientationCalController::*changed)())
{
    // An equal value sends nothing, which also ends a QML binding that writes back what it has
    // just read.
    if (_side[side].*flag != value) {
        _side[side].*flag = value;
        emit (this->*changed)();
    }
}

void OrientationCalController::_emitSides(bool done, bool visible, bool inProgress, bool rotate)
{
    if (done) {
        emit orientationCalSidesDoneChanged();
    }
    if (visible) {
        emit orientationCalSidesVisibleChanged();
    }
    if (inProgress) {
        emit orientationCalSidesInProgressChanged();
    }
    if (rotate) {
        emit orientationCalSidesRotateChanged();
    }
}

void OrientationCalController::_orientationReset()
{
    // visible is left alone, so the page keeps its set of sides. The signals follow the loop, so a
    // handler sees all six sides already reset.
    for (SideFlags& side : _side) {
        side.done = true;
        side.inProgress = false;
        side.rotate = false;
    }
    emit orientationCalSidesRotateChanged();
    emit orientationCalSidesDoneChanged();
    emit orientationCalSidesInProgressChanged();
}

void OrientationCalController::_setItemProperty(QQuickItem* item, const char* name, const QVariant& value)
{
    if (!item) {
        qCWarning(OrientationCalControllerLog) << "Internal error";
        return;
    }
    QQmlProperty::write(item, QString::fromLatin1(name), value);
}

void OrientationCalController::_appendStatusLog(const QString& text)
{
    if (!_statusLog) {
        qCWarning(OrientationCalControllerLog) << "Internal error";
        return;
    }
    // One plain line: control characters (a vehicle's text is outside input) become blanks.
    QString line = text;
    for (QChar& c : line) {
        // The two separators aren't in the control category and need their own tests. Characters
        // are replaced one for one: "a\r\nb" becomes "a  b" with two blanks.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    _statusLines.append(line);
    // append can only add at the end, so the 401st line drops the oldest and rewrites the whole
    // text. Later lines do the same until the list is cleared.
    if (_statusLines.count() > kMaxStatusLogLines) {
        while (_statusLines.count() > kMaxStatusLogLines) {
            _statusLines.removeFirst();
        }
        QQmlProperty::write(_statusLog, QStringLiteral("text"), _statusLines.join(QLatin1Char('\n')));
        return;
    }
    // The page's log is a text area: its own "append" method adds the line.
    const QMetaObject* meta = _statusLog->metaObject();
    // An untyped QML function takes QVariant, while the built-in text area method takes QString,
    // so both signatures are tried.
    for (const char* signature : {"append(QVariant)", "append(QString)"}) {
        const int index = meta->indexOfMethod(signature);
        if (index < 0) {
            continue;
        }
        const QMetaMethod method = meta->method(index);
        if (method.parameterType(0) == QMetaType::QVariant) {
            method.invoke(_statusLog, Qt::DirectConnection, Q_ARG(QVariant, QVariant(line)));
        } else {
            method.invoke(_statusLog, Qt::DirectConnection, Q_ARG(QString, line));
        }
        return;
    }
    qCWarning(OrientationCalControllerLog) << "Internal error";
}
