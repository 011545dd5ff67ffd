#include "VyrOptions.h"

#include <QQmlEngine>

VyrFlyViewOptions::VyrFlyViewOptions(VyrOptions* options, QObject* parent)
    : QObject(parent)
    , _options(options)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VyrOptions::VyrOptions(QObject* parent)
    : QObject(parent)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VyrOptions::~VyrOptions()
{
    // The fly-view option set has no QObject parent; it lives as long as this set.
    delete _defaultFlyViewOptions;
}

VyrFlyViewOptions* VyrOptions::flyViewOptions()
{
    if (!_defaultFlyViewOptions) {
        _defaultFlyViewOptions = new VyrFlyViewOptions(this);
    }
    return _defaultFlyViewOptions;
}
