/*
 * Merges reports from the TCP reader and from other callers of the adsbVehicleUpdate() slot into
 * one object per address. A target stands both in the map, for lookup by address, and in the list
 * model, for the views, so the two must change together. setToolbox() starts the periodic clean-up
 * and, if enabled, the reader, whose signals arrive queued on the manager's thread.
 */
#include "ADSBVehicleManager.h"

#include "ADSBTCPLink.h"
#include "ADSBVehicleManagerSettings.h"
#include "Fact.h"
#include "ProtocolTimer.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"

ADSBVehicleManager::ADSBVehicleManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _adsbVehicles(new QmlObjectListModel(this))
    , _adsbVehicleCleanupTimer(new ProtocolTimer(this))
{
    qRegisterMetaType<ADSBVehicle::VehicleInfo_t>("ADSBVehicle::VehicleInfo_t");
    _adsbVehicleCleanupTimer->setSingleShot(false);
    _adsbVehicleCleanupTimer->setInterval(kCleanupIntervalMSecs);
    connect(_adsbVehicleCleanupTimer, &ProtocolTimer::timeout, this, &ADSBVehicleManager::_cleanupStaleVehicles);
}

ADSBVehicleManager::~ADSBVehicleManager()
{
    // The reader thread first: no report arrives while the targets go.
    delete _tcpLink;
    _tcpLink = nullptr;
    // The model lets go of the targets before they are deleted, so it is not left with dangling
    // pointers.
    _adsbVehicles->clear();
    qDeleteAll(_adsbICAOMap);
    _adsbICAOMap.clear();
}

void ADSBVehicleManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
    // Started before the early returns below: reports can also come through the slot without a
    // server connection, and those targets must expire too.
    _adsbVehicleCleanupTimer->start();

    SettingsManager* settingsManager = toolbox ? toolbox->settingsManager() : nullptr;
    ADSBVehicleManagerSettings* settings = settingsManager ? settingsManager->adsbVehicleManagerSettings() : nullptr;
    if (!settings || !settings->adsbServerConnectEnabled()->rawValue().toBool()) {
        return;
    }

    bool portOk = false;
    const int port = settings->adsbServerPort()->rawValue().toInt(&portOk);
    const QString host = settings->adsbServerHostAddress()->rawValue().toString();
    if (!portOk || port <= 0 || port > 65535) {
        _tcpError(tr("invalid server port %1").arg(settings->adsbServerPort()->rawValue().toString()));
        return;
    }

    _tcpLink = new ADSBTCPLink(host, port, this);
    connect(_tcpLink, &ADSBTCPLink::adsbVehicleUpdate, this, &ADSBVehicleManager::adsbVehicleUpdate, Qt::QueuedConnection);
    connect(_tcpLink, &ADSBTCPLink::error, this, &ADSBVehicleManager::_tcpError, Qt::QueuedConnection);
    // Started after the connects, so that an early connection error is not lost.
    _tcpLink->start();
}

void ADSBVehicleManager::adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t& vehicleInfo)
{
    // Known targets come first, so they take reports without a location and go on updating when
    // the list is full.
    if (ADSBVehicle* known = _adsbICAOMap.value(vehicleInfo.icaoAddress, nullptr)) {
        known->update(vehicleInfo);
        return;
    }
    if (!(vehicleInfo.availableFlags & ADSBVehicle::LocationAvailable)) {
        return;
    }
    if (_adsbICAOMap.count() >= kMaxAdsbVehicles) {
        // One warning per full spell; _cleanupStaleVehicles() arms it again once the count is
        // below the limit.
        if (!_limitLogged) {
            _limitLogged = true;
            qCWarning(ADSBVehicleManagerLog) << "Too many ADS-B targets, ignoring new addresses beyond" << kMaxAdsbVehicles;
        }
        return;
    }
    ADSBVehicle* adsbVehicle = new ADSBVehicle(vehicleInfo, this);
    _adsbICAOMap.insert(vehicleInfo.icaoAddress, adsbVehicle);
    _adsbVehicles->insert(_adsbVehicles->count(), adsbVehicle);
}

void ADSBVehicleManager::_tcpError(const QString& errorMsg)
{
    VehicleUserFeedback::instance()->showAppMessage(tr("ADSB Server Error: %1").arg(errorMsg));
}

void ADSBVehicleManager::_cleanupStaleVehicles()
{
    // From the end, because takeAt(i) moves later entries down: removing 1 out of 0 to 2 leaves 0
    // in its place, still to be visited.
    for (int i = _adsbVehicles->count() - 1; i >= 0; --i) {
        ADSBVehicle* adsbVehicle = _adsbVehicles->value<ADSBVehicle*>(i);
        if (adsbVehicle && adsbVehicle->expired(kExpiryMSecs)) {
            qCDebug(ADSBVehicleManagerLog) << "Expired" << QString::number(adsbVehicle->icaoAddress(), 16);
            _adsbVehicles->takeAt(i);
            _adsbICAOMap.remove(static_cast<uint32_t>(adsbVehicle->icaoAddress()));
            // Deleted from the event loop, so that code still using the object in the current call
            // can finish.
            adsbVehicle->deleteLater();
        }
    }
    if (_adsbICAOMap.count() < kMaxAdsbVehicles) {
        _limitLogged = false;
    }
}

bool ADSBVehicleManager::adsbVehicleInfo(uint32_t icaoAddress, ADSBVehicle::VehicleInfo_t* vehicleInfo) const
{
    ADSBVehicle* adsbVehicle = _adsbICAOMap.value(icaoAddress, nullptr);
    if (!adsbVehicle) {
        return false;
    }
    // With a null pointer the call only tells whether the address is known.
    if (vehicleInfo) {
        *vehicleInfo = adsbVehicle->info();
    }
    return true;
}
