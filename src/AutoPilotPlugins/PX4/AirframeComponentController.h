/*
 * Declares the data and the controller behind the airframe page. AirframeType objects own Airframe
 * objects and reach QML as QVariantLists of object pointers, all built once in the controller's
 * constructor, which is why these properties can be CONSTANT. The page sets autostartId and calls
 * changeAutostart; the private slots then carry the change through confirmation, reboot and
 * disconnect, while applying tells the page that it is under way.
 */
#pragma once

#include "FactPanelController.h"

#include <QPointer>
#include <QVariantList>

class Fact;
class ProtocolTimer;

/// One airframe of the PX4 airframe page: its name and autostart id.
class Airframe : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString  text        MEMBER _text        CONSTANT)
    Q_PROPERTY(int      autostartId MEMBER _autostartId CONSTANT)

public:
    // The parent may be left out, because addAirframe assigns the group as parent later.
    Airframe(const QString& text, int autostartId, QObject* parent = nullptr)
        : QObject(parent), _text(text), _autostartId(autostartId) {}

    QString text() const        { return _text; }
    int     autostartId() const { return _autostartId; }

private:
    QString _text;
    int     _autostartId;
};

/// One group of airframes with its picture.
class AirframeType : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString      name            MEMBER _name            CONSTANT)
    Q_PROPERTY(QString      imageResource   MEMBER _imageResource   CONSTANT)
    Q_PROPERTY(QVariantList airframes       MEMBER _airframes       CONSTANT)

public:
    AirframeType(const QString& name, const QString& imageResource, QObject* parent = nullptr)
        : QObject(parent), _name(name), _imageResource(imageResource) {}

    /// The airframe becomes this group's child.
    void addAirframe(Airframe* airframe);

    QString      name() const           { return _name; }
    QString      imageResource() const  { return _imageResource; }
    QVariantList airframes() const      { return _airframes; }

private:
    QString      _name;
    QString      _imageResource;
    // Each entry wraps an Airframe pointer. The list itself does not own the object; the parent
    // link set in addAirframe does.
    QVariantList _airframes;
};

/// Controller of the PX4 airframe page: the airframe table as groups, the vehicle's current
/// airframe, and applying a new autostart id followed by a reboot of the vehicle.
class AirframeComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(bool         showCustomConfigPanel   READ showCustomConfigPanel WRITE setShowCustomConfigPanel NOTIFY showCustomConfigPanelChanged)
    Q_PROPERTY(QVariantList airframeTypes           READ airframeTypes          CONSTANT)
    Q_PROPERTY(QString      currentAirframeType     READ currentAirframeType    CONSTANT)
    Q_PROPERTY(QString      currentVehicleName      READ currentVehicleName     CONSTANT)
    Q_PROPERTY(int          currentVehicleIndex     READ currentVehicleIndex    CONSTANT)
    Q_PROPERTY(int          autostartId             READ autostartId            WRITE setAutostartId NOTIFY autostartIdChanged)
    Q_PROPERTY(bool         applying                READ applying               NOTIFY applyingChanged)

public:
    // Does all the reading of the airframe table, so the CONSTANT properties have their final
    // values before QML can bind to them.
    AirframeComponentController();
    ~AirframeComponentController() override;

    /// Writes SYS_AUTOSTART = autostartId and SYS_AUTOCONFIG = 1; once the vehicle confirmed
    /// both, reboots it and disconnects every link. Unconfirmed writes give up after
    /// confirmTimeoutMs with a message.
    Q_INVOKABLE void changeAutostart();

    bool         showCustomConfigPanel() const  { return _showCustomConfigPanel; }
    QVariantList airframeTypes() const          { return _airframeTypes; }
    QString      currentAirframeType() const    { return _currentAirframeType; }
    QString      currentVehicleName() const     { return _currentVehicleName; }
    int          currentVehicleIndex() const    { return _currentVehicleIndex; }
    // Starts as the id read from the vehicle and afterwards holds the page's choice, which may not
    // have been written yet.
    int          autostartId() const            { return _autostartId; }
    bool         applying() const               { return _applying; }

    void setShowCustomConfigPanel(bool show);
    void setAutostartId(int autostartId);

    // Time from the second confirmation to the reboot command, which lets the signal handler
    // return to the event loop first.
    static constexpr int rebootDelayMs      = 800;
    // Counted from the sending of the reboot command. With both delays the links close about 1.8
    // seconds after the confirmations.
    static constexpr int disconnectDelayMs  = 1000;
    // Covers both writes together, as the timer is started once and not restarted by the first
    // confirmation.
    static constexpr int confirmTimeoutMs   = 10000;

    static constexpr const char* multipleVehiclesMessage =
        "You cannot change airframe configuration while connected to multiple vehicles.";
    static constexpr const char* confirmTimeoutMessage =
        "The vehicle did not confirm the airframe change. Nothing was restarted; check the vehicle's connection and try again.";

signals:
    void showCustomConfigPanelChanged(bool show);
    void autostartIdChanged(int newAutostartId);
    void applyingChanged();

public slots:
    // The value is ignored; the arrival of the signal is what counts.
    void _waitParamWriteSignal(QVariant value);
    void _rebootAfterStackUnwind();

private slots:
    void _disconnectAfterReboot();
    void _confirmTimedOut();

private:
    void _setApplying(bool applying);
    void _disconnectWriteWatch();

    bool         _showCustomConfigPanel = false;
    QVariantList _airframeTypes;
    QString      _currentAirframeType;
    QString      _currentVehicleName;
    // Position within the current group. It is also 0 when no airframe matched, so an empty
    // _currentAirframeType is what tells the two cases apart.
    int          _currentVehicleIndex = 0;
    int          _autostartId = 0;
    // Confirmations received for the change in progress; changeAutostart resets it to 0 and the
    // reboot delay begins at 2.
    int          _waitParamWriteSignalCount = 0;
    // Change it through _setApplying only, which keeps the cursor and the signal in step with it.
    bool         _applying = false;

    // Facts connected to _waitParamWriteSignal. They are held as QPointer because they belong to
    // someone else and may be deleted while being watched.
    QList<QPointer<Fact>> _watchedFacts;
    // The three timers are children of the controller, so they are deleted with it and cannot fire
    // afterwards.
    ProtocolTimer*        _rebootTimer = nullptr;
    ProtocolTimer*        _disconnectTimer = nullptr;
    ProtocolTimer*        _confirmTimer = nullptr;
};
