/*
 * Keeps a circle's center, radius and display flags, marks it dirty when the center or radius
 * changes, and converts it to and from JSON. The constructors set their values first and call
 * _init last, which loads the radius metadata and connects the change signals. From then on, edits
 * of the center or of the radius fact reach _setDirty. Loading checks the whole object before it
 * touches the circle and then uses the same setters, so a load that moves the circle leaves it
 * dirty.
 */
#include "VyrMapCircle.h"

#include "JsonHelper.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

const char* VyrMapCircle::jsonCircleKey = "circle";
const char* VyrMapCircle::jsonCenterKey = "center";
const char* VyrMapCircle::jsonRadiusKey = "radius";

namespace {
const char* const kRadiusFactName   = "Radius";
const char* const kMetaDataFile     = ":/json/VyrMapCircle.Facts.json";
/// The smallest radius the editor accepts (the metadata's minimum).
constexpr double  kMinimumRadius    = 0.1;
}

VyrMapCircle::VyrMapCircle(QObject* parent)
    : QObject(parent)
    , _radius(-1, QStringLiteral("radius"), FactMetaData::valueTypeDouble, this)
{
    _init();
}

VyrMapCircle::VyrMapCircle(const QGeoCoordinate& center, double radius, bool showRotation, bool clockwiseRotation,
                           QObject* parent)
    : QObject(parent)
    , _center(center)
    , _radius(-1, QStringLiteral("radius"), FactMetaData::valueTypeDouble, this)
    , _showRotation(showRotation)
    , _clockwiseRotation(clockwiseRotation)
{
    // Set before _init connects rawValueChanged, so this assignment does not mark the new circle
    // dirty.
    _radius.setRawValue(radius);
    _init();
}

void VyrMapCircle::_init()
{
    _nameToMetaDataMap = FactMetaData::createMapFromJsonFile(QLatin1String(kMetaDataFile), this);
    // For a missing key, value() returns a null pointer, and the radius then keeps the metadata it
    // was built with.
    if (FactMetaData* metaData = _nameToMetaDataMap.value(QLatin1String(kRadiusFactName))) {
        _radius.setMetaData(metaData);
    }
    connect(this,     &VyrMapCircle::centerChanged,  this, &VyrMapCircle::_setDirty);
    // The radius is edited through its fact, past any setter of this class, so this connection is
    // how such an edit reaches the dirty flag. _init must run once per object, since a second call
    // would connect everything twice.
    connect(&_radius, &Fact::rawValueChanged,        this, &VyrMapCircle::_setDirty);
}

void VyrMapCircle::_setDirty()
{
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void VyrMapCircle::setDirty(bool dirty)
{
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

void VyrMapCircle::setCenter(QGeoCoordinate newCenter)
{
    if (newCenter == _center) {
        return;
    }
    _center = newCenter;
    // Marked before the signal goes out, so a listener to centerChanged already finds the circle
    // dirty; the _setDirty connected to that signal then has nothing left to do.
    _setDirty();
    emit centerChanged(newCenter);
}

void VyrMapCircle::setInteractive(bool interactive)
{
    if (interactive != _interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

// Display state only: the rotation setters, like setInteractive, leave the dirty flag alone.
void VyrMapCircle::setShowRotation(bool showRotation)
{
    if (showRotation != _showRotation) {
        _showRotation = showRotation;
        emit showRotationChanged(showRotation);
    }
}

void VyrMapCircle::setClockwiseRotation(bool clockwiseRotation)
{
    if (clockwiseRotation != _clockwiseRotation) {
        _clockwiseRotation = clockwiseRotation;
        emit clockwiseRotationChanged(clockwiseRotation);
    }
}

void VyrMapCircle::saveToJson(QJsonObject& json)
{
    QJsonValue center;
    // Altitude is left out, so a center at 47.5, 8.5 with radius 30 is stored as the pair [47.5,
    // 8.5] next to the number 30.
    JsonHelper::coordinateToJson(_center, false /* writeAltitude */, center);

    QJsonObject circle;
    circle.insert(QLatin1String(jsonCenterKey), center);
    circle.insert(QLatin1String(jsonRadiusKey), _radius.rawValue().toDouble());
    json.insert(QLatin1String(jsonCircleKey), circle);
}

bool VyrMapCircle::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    const QList<JsonHelper::KeyCheck> circleKeyInfo = {
        { QLatin1String(jsonCircleKey), QJsonValue::Object, true },
    };
    if (!JsonHelper::checkKeys(json, circleKeyInfo, errorString)) {
        return false;
    }

    const QJsonObject circleObject = json[QLatin1String(jsonCircleKey)].toObject();
    const QList<JsonHelper::KeyCheck> circleObjectKeyInfo = {
        { QLatin1String(jsonCenterKey), QJsonValue::Array,  true },
        { QLatin1String(jsonRadiusKey), QJsonValue::Double, true },
    };
    if (!JsonHelper::checkKeys(circleObject, circleObjectKeyInfo, errorString)) {
        return false;
    }

    QGeoCoordinate center;
    if (!JsonHelper::coordinateFromJson(circleObject[QLatin1String(jsonCenterKey)], false /* altitudeRequired */, center,
                                        errorString)) {
        return false;
    }
    // A null latitude or longitude reads as NaN: such a circle cannot be flown or fenced.
    if (!center.isValid()) {
        errorString = tr("Circle center must be a valid latitude and longitude");
        return false;
    }
    // The key check lets null through for a number; a circle without a usable radius is no circle.
    const QJsonValue radiusValue = circleObject[QLatin1String(jsonRadiusKey)];
    const double     radius      = radiusValue.isDouble() ? radiusValue.toDouble() : qQNaN();
    // NaN fails the finite test, so null ends here together with values that are too small or
    // exceed the float range: 0.05 is refused, 0.1 is accepted.
    if (!std::isfinite(radius) || radius < kMinimumRadius || radius > std::numeric_limits<float>::max()) {
        errorString = tr("Circle radius must be a number of at least %1 m").arg(kMinimumRadius);
        return false;
    }

    // All checks are done, so the circle is never left half loaded.
    setCenter(center);
    _radius.setRawValue(radius);
    _interactive        = false;
    _showRotation       = false;
    _clockwiseRotation  = true;
    return true;
}
