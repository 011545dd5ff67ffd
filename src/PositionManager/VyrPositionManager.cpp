/*
 * Selects the source that feeds the ground station's position and turns its raw updates into a
 * filtered position, a heading and an accuracy. setToolbox() finds the default source, and
 * setNmeaSourceDevice() can put one that reads a device in its place. Both end in
 * _setCurrentSource(), which stops and disconnects the old source before it starts the new one, so
 * _positionUpdated() hears one source at a time. An update that fails the filter leaves the last
 * good position in place but is still passed on through positionInfoUpdated.
 */
#include "VyrPositionManager.h"

#include "SimulatedPosition.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrLoggingCategory.h"
#include "VyrNmeaPositionInfoSource.h"

#include <QSerialPortInfo>
#include <QtMath>

#include <cmath>
#include <limits>

VYR_LOGGING_CATEGORY(PositionManagerLog, "PositionManagerLog")

namespace {

bool headingDiffers(qreal a, qreal b)
{
    // A NaN on either side counts as different.
    return std::isnan(a) || std::isnan(b) || a != b;
}

} // namespace

// NaN stands for an unknown heading and infinity for an unknown accuracy, which no real reading
// can be worse than.
VyrPositionManager::VyrPositionManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _gcsHeading(qQNaN())
    , _gcsPositionHorizontalAccuracy(std::numeric_limits<qreal>::infinity())
{
}

// The simulated source was created without a parent and has to be deleted here. A default source
// from _platformSource() has this manager as its parent and goes with it.
VyrPositionManager::~VyrPositionManager()
{
    if (_nmeaSource) {
        _nmeaSource->stopUpdates();
        // Disconnected before the delete, so nothing emitted on the way out reaches this
        // half-destroyed manager.
        disconnect(_nmeaSource, nullptr, this, nullptr);
        delete _nmeaSource;
        _nmeaSource = nullptr;
    }
    delete _simulatedSource;
    _simulatedSource = nullptr;
    _currentSource = nullptr;
}

void VyrPositionManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    // The plugin's source takes precedence over the platform's. The flag also decides later
    // whether headings are published.
    VyrCorePlugin* plugin = VyrCorePlugin::instance();
    if (plugin) {
        _defaultSource = plugin->makePositionSource(this);
        if (_defaultSource) {
            _usingPluginSource = true;
        }
    }

    if (VyrApplication::runningUnitTests()) {
        // Nothing is started by itself while the unit tests run; a test switches explicitly.
        return;
    }

    if (!_defaultSource) {
        _defaultSource = _platformSource();
    }
    // Created for callers of simulatedSource(); it is not made current here.
    _simulatedSource = new SimulatedPosition(toolbox ? toolbox->multiVehicleManager() : nullptr);
    // Comes last, because it starts the default source and needs the choice above to be final.
    // With no default source the current one is simply null.
    setPositionSource(DefaultPositionSource);
}

// Returns the first source that can be created, owned by this manager, or null when every
// candidate fails.
QGeoPositionInfoSource* VyrPositionManager::_platformSource()
{
    // availableSources() lists the plugins whose metadata says "Position", in the framework's
    // priority order.
    const bool haveSerialPorts = !QSerialPortInfo::availablePorts().isEmpty();
    const QStringList names = QGeoPositionInfoSource::availableSources();
    for (const QString& name : names) {
        // This plugin reads from a serial port, so without one it is passed over in favour of the
        // next name.
        if (name == QLatin1String("serialnmea") && !haveSerialPorts) {
            continue;
        }
        qCDebug(PositionManagerLog) << "VyrPositionManager::attempting _defaultSource(Position Source) creation with plugin " << name;
        QGeoPositionInfoSource* source = QGeoPositionInfoSource::createSource(name, this);
        if (source) {
            qCDebug(PositionManagerLog) << "VyrPositionManager::_defaultSource(Position Source) creation with plugin " + name + " sucessfull";
            return source;
        }
        qCDebug(PositionManagerLog) << "VyrPositionManager::_defaultSource(Position Source) creation with plugin " + name + " not sucessfull";
    }
    return nullptr;
}

void VyrPositionManager::setPositionSource(VyrPositionSource source)
{
    // Either pointer may be null, for example the NMEA one before a device was handed over;
    // _setCurrentSource() then leaves the manager without a source.
    _setCurrentSource(source == NmeaPositionSource ? static_cast<QGeoPositionInfoSource*>(_nmeaSource) : _defaultSource);
}

// Selecting the source that is already current restarts it. The disconnect comes first, so its
// signals are not connected twice.
void VyrPositionManager::_setCurrentSource(QGeoPositionInfoSource* source)
{
    if (_currentSource) {
        _currentSource->stopUpdates();
        disconnect(_currentSource, nullptr, this, nullptr);
    }
    _currentSource = source;
    qCDebug(PositionManagerLog) << (source && source == _nmeaSource
                                    ? "VyrPositionManager::_currentSource(Position Source) set to _nmeaSource pointer"
                                    : "VyrPositionManager::_currentSource(Position Source) set to _defaultSource pointer");
    if (!_currentSource) {
        qCDebug(PositionManagerLog) << "VyrPositionManager::_currentSource(Position Source) set is NULL";
        return;
    }
    qCDebug(PositionManagerLog) << "VyrPositionManager::_currentSource(Position Source) set is not NULL";

    // Runs at the fastest rate the source offers. The stored interval is updated before the
    // signal, so a receiver that calls updateInterval() sees the new value. It keeps its last
    // value when the source becomes null.
    const int interval = _currentSource->minimumUpdateInterval();
    if (interval != _updateInterval) {
        _updateInterval = interval;
        emit updateIntervalChanged(_updateInterval);
    }
    _currentSource->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    _currentSource->setUpdateInterval(_updateInterval);
    // Connected before startUpdates(), so an update or error emitted during the start is not
    // missed.
    connect(_currentSource, &QGeoPositionInfoSource::positionUpdated, this, &VyrPositionManager::_positionUpdated);
    connect(_currentSource, QOverload<QGeoPositionInfoSource::Error>::of(&QGeoPositionInfoSource::error),
            this, &VyrPositionManager::_error);
    _currentSource->startUpdates();
}

void VyrPositionManager::setNmeaSourceDevice(QIODevice* device)
{
    if (_nmeaSource) {
        _nmeaSource->stopUpdates();
        disconnect(_nmeaSource, nullptr, this, nullptr);
        // Forget the pointer before the object is deleted; otherwise _setCurrentSource() would
        // call stopUpdates() on freed memory.
        if (_currentSource == _nmeaSource) {
            _currentSource = nullptr;
        }
        delete _nmeaSource;
        _nmeaSource = nullptr;
    }
    if (!device) {
        // Back to the default source, so the station keeps a position without the device.
        if (!_currentSource) {
            setPositionSource(DefaultPositionSource);
        }
        return;
    }
    // An NMEA source accepts its device only once, so each device gets a new source.
    _nmeaSource = new VyrNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, this);
    _nmeaSource->setDevice(device);
    // With a range error the NMEA parser reports the horizontal accuracy.
    _nmeaSource->setUserEquivalentRangeError(kNmeaRangeErrorMeters);
    setPositionSource(NmeaPositionSource);
}

// Applies the filter to one update. The position, accuracy and heading are handled separately: an
// inaccurate update still changes the reported accuracy, and the heading does not depend on the
// position being accepted.
void VyrPositionManager::_positionUpdated(const QGeoPositionInfo& update)
{
    _geoPositionInfo = update;
    // Starts as the present position, so a rejected update compares equal below and no change is
    // signalled.
    QGeoCoordinate candidate = _gcsPosition;
    const qreal candidateHeading = update.hasAttribute(QGeoPositionInfo::Direction)
                                   ? update.attribute(QGeoPositionInfo::Direction) : qQNaN();
    const QGeoCoordinate coordinate = update.coordinate();
    const bool hasAccuracy = update.hasAttribute(QGeoPositionInfo::HorizontalAccuracy);

    qCDebug(PositionManagerLog) << "VyrPositionManager::_positionUpdated updateValid=" << update.isValid()
                                << " hasHoriAccuracy=" << hasAccuracy << " lat =" << coordinate.latitude()
                                << " lon=" << coordinate.longitude() << " Alt = " << coordinate.altitude()
                                << "coord time stamp = " << update.timestamp();

    if (update.isValid() && hasAccuracy) {
        // Sources without a fix report 0, 0: such an update is dropped, a real position near
        // the equator or near Greenwich is kept.
        if (qAbs(coordinate.latitude()) > kPlausibilityDegrees || qAbs(coordinate.longitude()) > kPlausibilityDegrees) {
            const qreal accuracy = update.attribute(QGeoPositionInfo::HorizontalAccuracy);
            _gcsPositionHorizontalAccuracy = accuracy;
            // The limit itself is accepted: 100 m passes and 100.5 m does not. A NaN accuracy
            // fails the comparison and is rejected.
            if (accuracy <= MinHorizonalAccuracyMeters) {
                candidate = coordinate;
                // Sent for every accepted update, even at an unchanged place. The stored position
                // is replaced further down, so receivers should use the argument; gcsPosition()
                // still returns the previous one.
                emit gcsPositionUpdated(candidate);
            } else {
                qCDebug(PositionManagerLog) << "Received position update NOT used to update _gcsPosition as the orizontalAccuracy of the received update ("
                                            << accuracy << ") > MinHorizonalAccuracyMeters (" << MinHorizonalAccuracyMeters << ")";
            }
            emit gcsPositionHorizontalAccuracyChanged();
        } else {
            qCDebug(PositionManagerLog) << "Received position update NOT used to update _gcsPosition as both the qAbs(latitude) and the qAbs(longitude) of the received update are <= 0.001";
        }
    } else {
        qCDebug(PositionManagerLog) << "Received position update NOT used to update _gcsPosition as "
                                    << (update.isValid() ? "" : "update not valid ")
                                    << (hasAccuracy ? "" : " - update has no Horizontal accuracy ");
    }

    // Unlike gcsPositionUpdated, this signal is sent only when the position differs, and after it
    // was stored.
    if (candidate != _gcsPosition) {
        _gcsPosition = candidate;
        qCDebug(PositionManagerLog) << "_gcsPosition updated with received location update";
        emit gcsPositionChanged(_gcsPosition);
    }
    // Headings are published only if the core plugin supplied the default source. An update
    // without a direction resets the heading to NaN.
    if (_usingPluginSource && headingDiffers(candidateHeading, _gcsHeading)) {
        _gcsHeading = candidateHeading;
        emit gcsHeadingChanged(_gcsHeading);
    }
    // Sent for every update, accepted or not, after the filtered values are up to date.
    emit positionInfoUpdated(update);
}

// Only logs; the source stays current and is not restarted.
void VyrPositionManager::_error(QGeoPositionInfoSource::Error positioningError)
{
    qCWarning(PositionManagerLog) << "VyrPositionManager error" << positioningError;
}
