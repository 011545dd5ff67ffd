/*
 * Fills two plain data records that tie one option of a camera setting to its effect on other
 * settings, and leaves their deletion to C++.
 */
#include "VyrCameraOptions.h"

#include <QQmlEngine>

VyrCameraOptionExclusion::VyrCameraOptionExclusion(QObject* parent, const QString& param, const QString& value,
                                                   const QStringList& names)
    : QObject(parent)
    , paramName(param)
    , paramValue(value)
    , excludedNames(names)
{
    // Explicit C++ ownership keeps the QML engine from garbage-collecting the object when a script
    // gets hold of it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VyrCameraOptionRange::VyrCameraOptionRange(QObject* parent, const QString& param, const QString& value, const QString& target,
                                           const QString& condition_, const QStringList& names, const QStringList& values)
    : QObject(parent)
    , paramName(param)
    , paramValue(value)
    , targetName(target)
    , condition(condition_)
    , optionNames(names)
    , optionValues(values)
{
    // Same ownership rule as above; optionVariants is still empty at this point.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}
