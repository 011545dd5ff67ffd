/*
 * Copies one camera's data into an object whose values cannot change afterwards.
 */
#include "CameraMetaData.h"

// The members are const, so this initialiser list is the only place that can set them. The five
// sizes from sensorWidth to focalLength are adjacent doubles: two swapped arguments still compile
// and give wrong values without a warning. Sensor size and focal length are in millimetres, image
// size in pixels.
CameraMetaData::CameraMetaData(const QString& canonicalName,
                               const QString& brand,
                               const QString& model,
                               double         sensorWidth,
                               double         sensorHeight,
                               double         imageWidth,
                               double         imageHeight,
                               double         focalLength,
                               bool           landscape,
                               bool           fixedOrientation,
                               double         minTriggerInterval,
                               const QString& deprecatedTranslatedName,
                               QObject*       parent)
    : QObject(parent)
    , _canonicalName(canonicalName)
    , _deprecatedTranslatedName(deprecatedTranslatedName)
    , _brand(brand)
    , _model(model)
    , _sensorWidth(sensorWidth)
    , _sensorHeight(sensorHeight)
    , _imageWidth(imageWidth)
    , _imageHeight(imageHeight)
    , _focalLength(focalLength)
    , _landscape(landscape)
    , _fixedOrientation(fixedOrientation)
    , _minTriggerInterval(minTriggerInterval)
{
}
