#pragma once

#include "VyrMapCircle.h"

/// A geofence circle: a map circle that the vehicle must stay inside (inclusion) or outside.
class VyrFenceCircle : public VyrMapCircle
{
    Q_OBJECT

public:
    /// An inclusion circle without center and with radius 0.
    explicit VyrFenceCircle(QObject* parent = nullptr);
    VyrFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent = nullptr);
    /// Copies center, radius, the rotation flags and inclusion; `interactive` starts false.
    VyrFenceCircle(const VyrFenceCircle& other, QObject* parent = nullptr);

    const VyrFenceCircle& operator=(const VyrFenceCircle& other);

    Q_PROPERTY(bool inclusion READ inclusion WRITE setInclusion NOTIFY inclusionChanged)

    /// Writes "version" 1, "inclusion" and the circle's "circle".
    void saveToJson(QJsonObject& json);
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    bool inclusion() const { return _inclusion; }
    void setInclusion(bool inclusion);

    static const char* jsonInclusionKey;    ///< "inclusion"

signals:
    void inclusionChanged(bool inclusion);

private:
    void _init();

    static const int _jsonCurrentVersion = 1;

    bool _inclusion = true;
};
