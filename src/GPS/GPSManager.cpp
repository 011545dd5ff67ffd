/*
 * Keeps at most one receiver connection current, made of a provider thread, a correction forwarder
 * and a stop flag. connectGPS ends the previous connection, reads the base station settings, wires
 * the signals and starts the thread; disconnectGPS cuts the signals, sets the flag and waits. A
 * thread that misses that wait moves to a retired list, which the destructor waits for once more.
 * The generation counter and the end-reported flag together let each connection announce its end
 * once, whether the thread stops by itself or is told to.
 */
#include "GPSManager.h"

#include "GPSProvider.h"
#include "RTCMMavlink.h"
#include "RTKSettings.h"
#include "SettingsManager.h"
#include "VyrLoggingCategory.h"

#include <algorithm>

GPSManager::GPSManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    // Arguments of queued signals are stored by meta type, so both message types are registered
    // before a provider thread can send them.
    qRegisterMetaType<GPSPositionMessage>("GPSPositionMessage");
    qRegisterMetaType<GPSSatelliteMessage>("GPSSatelliteMessage");
}

GPSManager::~GPSManager()
{
    disconnectGPS();
    // disconnectGPS may just have added a thread here, so this loop has to follow it. An entry is
    // null once its thread object has deleted itself, and one still running after the wait is left
    // alone.
    for (const QPointer<GPSProvider>& provider : qAsConst(_retiredProviders)) {
        if (provider && provider->wait(kRetiredWaitMs)) {
            delete provider.data();
        }
    }
}

void GPSManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

bool GPSManager::connected() const
{
    // False as well after the thread has ended by itself, although the pointer stays set until
    // disconnectGPS.
    return _gpsProvider && _gpsProvider->isRunning();
}

int GPSManager::receiverTypeForBoard(const QString& boardName)
{
    // The name may appear anywhere in the text. Trimble is tested first, so a name holding both
    // words selects Trimble.
    if (boardName.contains(QLatin1String("trimble"), Qt::CaseInsensitive)) {
        return static_cast<int>(GPSProvider::GPSType::Trimble);
    }
    if (boardName.contains(QLatin1String("septentrio"), Qt::CaseInsensitive)) {
        return static_cast<int>(GPSProvider::GPSType::Septentrio);
    }
    return static_cast<int>(GPSProvider::GPSType::UBlox);
}

void GPSManager::connectGPS(const QString& device, const QString& boardName)
{
    const auto type = static_cast<GPSProvider::GPSType>(receiverTypeForBoard(boardName));
    switch (type) {
    case GPSProvider::GPSType::Trimble:
        qCDebug(RTKGPSLog) << "Connecting Trimble device";
        break;
    case GPSProvider::GPSType::Septentrio:
        qCDebug(RTKGPSLog) << "Connecting Septentrio device";
        break;
    case GPSProvider::GPSType::UBlox:
        qCDebug(RTKGPSLog) << "Connecting U-blox device";
        break;
    }

    // Must come before the new flag is made: disconnectGPS sets whatever flag the member holds,
    // and the old thread watches only the old one.
    disconnectGPS();
    _requestGpsStop = std::make_shared<std::atomic_bool>(false);

    // These values apply when the settings cannot be reached: a survey-in with a limit of 2 m over
    // at least 180 s.
    double accuracy = 2.0;
    int duration = 180;
    bool useFixed = false;
    double latitude = 0;
    double longitude = 0;
    float altitude = 0;
    float fixedAccuracy = 0;
    RTKSettings* rtk = _toolbox && _toolbox->settingsManager() ? _toolbox->settingsManager()->rtkSettings() : nullptr;
    if (rtk) {
        accuracy = rtk->surveyInAccuracyLimit()->rawValue().toDouble();
        duration = rtk->surveyInMinObservationDuration()->rawValue().toInt();
        useFixed = rtk->useFixedBasePosition()->rawValue().toBool();
        latitude = rtk->fixedBasePositionLatitude()->rawValue().toDouble();
        longitude = rtk->fixedBasePositionLongitude()->rawValue().toDouble();
        altitude = rtk->fixedBasePositionAltitude()->rawValue().toFloat();
        fixedAccuracy = rtk->fixedBasePositionAccuracy()->rawValue().toFloat();
    }

    _device = device;
    _gpsType = boardName;
    _gpsProvider = new GPSProvider(device, type, true, accuracy, duration, useFixed, latitude, longitude, altitude,
                                   fixedAccuracy, _requestGpsStop);
    _rtcmMavlink = new RTCMMavlink(_toolbox);
    connect(_gpsProvider, &GPSProvider::RTCMDataUpdate, _rtcmMavlink, &RTCMMavlink::RTCMDataUpdate);
    connect(_gpsProvider, &GPSProvider::positionUpdate, this, &GPSManager::GPSPositionUpdate);
    connect(_gpsProvider, &GPSProvider::satelliteInfoUpdate, this, &GPSManager::GPSSatelliteUpdate);
    // The end of this very connection's thread; a queued end of an earlier one is stale.
    const quint64 generation = ++_generation;
    _endReported = false;
    connect(_gpsProvider, &QThread::finished, this, [this, generation] {
        // With generation 1 captured here, disconnectGPS raises the counter to 2, so an end of
        // thread 1 that is delivered late is ignored.
        if (generation == _generation && !_endReported) {
            _endReported = true;
            emit onDisconnect();
        }
    });
    connect(_gpsProvider, &GPSProvider::surveyInStatus, this, &GPSManager::surveyInStatus);
    // Started last, so that no early signal of the thread is emitted before its receivers are
    // connected.
    _gpsProvider->start();

    emit onConnect();
}

void GPSManager::disconnectGPS()
{
    // Drops the entries whose threads have already deleted themselves.
    _retiredProviders.erase(std::remove_if(_retiredProviders.begin(), _retiredProviders.end(),
                                           [](const QPointer<GPSProvider>& provider) { return provider.isNull(); }),
                            _retiredProviders.end());
    if (_gpsProvider) {
        GPSProvider* provider = _gpsProvider;
        // Nothing more of this thread reaches the manager or the forwarder.
        provider->disconnect(this);
        if (_rtcmMavlink) {
            provider->disconnect(_rtcmMavlink);
        }
        if (_requestGpsStop) {
            *_requestGpsStop = true;
        }
        if (provider->wait(kStopWaitMs)) {
            delete provider;
        } else {
            qCWarning(RTKGPSLog) << "Failed to wait for GPS thread exit. Consider increasing the timeout";
            // A running thread is never destroyed: it deletes itself when it ends.
            connect(provider, &QThread::finished, provider, &QObject::deleteLater);
            // The thread may end between the timed-out wait and the connect above, and its
            // finished signal would then be missed. Asking again closes that gap, and a second
            // deleteLater does no harm.
            if (provider->isFinished()) {
                provider->deleteLater();
            }
            _retiredProviders.append(provider);
        }
        _gpsProvider = nullptr;
        ++_generation;
        // Already true when the thread ended by itself and the finished handler announced it.
        if (!_endReported) {
            _endReported = true;
            emit onDisconnect();
        }
    }
    delete _rtcmMavlink;
    _rtcmMavlink = nullptr;
    _device.clear();
    _gpsType.clear();
}

void GPSManager::GPSPositionUpdate(GPSPositionMessage msg)
{
    qCDebug(RTKGPSLog) << QStringLiteral("GPS: got position update: alt=%1, long=%2, lat=%3")
                              .arg(msg.positionData.altMsl).arg(msg.positionData.lon).arg(msg.positionData.lat);
}

void GPSManager::GPSSatelliteUpdate(GPSSatelliteMessage msg)
{
    qCDebug(RTKGPSLog) << QStringLiteral("GPS: got satellite info update, %1 satellites").arg(msg.satelliteData.count);
    emit satelliteUpdate(msg.satelliteData.count);
}
