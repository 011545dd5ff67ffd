/*
 * Gives QML the conversions between metres, grams or square metres and the units of the settings,
 * plus degrees and radians. The object keeps no state of its own: each settings-based call goes
 * straight to the static FactMetaData function of the same name, so QML gets the same numbers as
 * C++ code that calls it. The unit names are properties that can be shown next to a converted
 * number.
 */
#pragma once

#include "FactMetaData.h"

#include <QObject>
#include <QVariant>

/// Unit conversions of plain numbers for QML, following the units settings.
class QmlUnitsConversion : public QObject
{
    Q_OBJECT

public:
    explicit QmlUnitsConversion(QObject* parent = nullptr) : QObject(parent) { }

    // CONSTANT properties have no notify signal, so a QML binding is not evaluated again when one
    // of these strings changes.
    Q_PROPERTY(QString appSettingsHorizontalDistanceUnitsString READ appSettingsHorizontalDistanceUnitsString CONSTANT)
    Q_PROPERTY(QString appSettingsVerticalDistanceUnitsString   READ appSettingsVerticalDistanceUnitsString   CONSTANT)
    Q_PROPERTY(QString appSettingsAreaUnitsString               READ appSettingsAreaUnitsString               CONSTANT)
    Q_PROPERTY(QString appSettingsWeightUnitsString             READ appSettingsWeightUnitsString             CONSTANT)
    Q_PROPERTY(QString appSettingsSpeedUnitsString              READ appSettingsSpeedUnitsString              CONSTANT)

    Q_INVOKABLE QVariant metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters) const   { return FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters); }
    Q_INVOKABLE QVariant appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance) const { return FactMetaData::appSettingsHorizontalDistanceUnitsToMeters(distance); }
    // Heights have their own pair of functions and must not go through the horizontal pair, which
    // follows a different unit name.
    Q_INVOKABLE QVariant metersToAppSettingsVerticalDistanceUnits(const QVariant& meters) const     { return FactMetaData::metersToAppSettingsVerticalDistanceUnits(meters); }
    Q_INVOKABLE QVariant appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance) const   { return FactMetaData::appSettingsVerticalDistanceUnitsToMeters(distance); }
    Q_INVOKABLE QVariant gramsToAppSettingsWeightUnits(const QVariant& grams) const                 { return FactMetaData::gramsToAppSettingsWeightUnits(grams); }
    Q_INVOKABLE QVariant appSettingsWeightUnitsToGrams(const QVariant& weight) const                { return FactMetaData::appSettingsWeightUnitsToGrams(weight); }
    Q_INVOKABLE QVariant squareMetersToAppSettingsAreaUnits(const QVariant& squareMeters) const     { return FactMetaData::squareMetersToAppSettingsAreaUnits(squareMeters); }
    Q_INVOKABLE QVariant appSettingsAreaUnitsToSquareMeters(const QVariant& area) const             { return FactMetaData::appSettingsAreaUnitsToSquareMeters(area); }
    // The factor is pi / 180, so 180 degrees give about 3.14159. The angle is not wrapped: 720
    // gives about 12.566.
    Q_INVOKABLE double   degreesToRadians(double degrees) const { return degrees * 0.017453292519943295; }
    // The factor is 180 / pi, the inverse of the one above: 1.5707963 gives about 90. Negative
    // angles stay negative.
    Q_INVOKABLE double   radiansToDegrees(double radians) const { return radians * 57.29577951308232; }

    QString appSettingsHorizontalDistanceUnitsString() const { return FactMetaData::appSettingsHorizontalDistanceUnitsString(); }
    QString appSettingsVerticalDistanceUnitsString() const   { return FactMetaData::appSettingsVerticalDistanceUnitsString(); }
    QString appSettingsAreaUnitsString() const               { return FactMetaData::appSettingsAreaUnitsString(); }
    QString appSettingsWeightUnitsString() const             { return FactMetaData::appSettingsWeightUnitsString(); }
    QString appSettingsSpeedUnitsString() const              { return FactMetaData::appSettingsSpeedUnitsString(); }
};
