#pragma once

#include "VyrMapPolygon.h"

/// A geofence polygon: a map polygon that the vehicle must stay inside (inclusion) or outside.
class VyrFencePolygon : public VyrMapPolygon
{
    Q_OBJECT

public:
    explicit VyrFencePolygon(bool inclusion, QObject* parent = nullptr);
    /// Copies the vertices (which leaves the copy dirty) and the inclusion flag.
    VyrFencePolygon(const VyrFencePolygon& other, QObject* parent = nullptr);

    const VyrFencePolygon& operator=(const VyrFencePolygon& other);

    Q_PROPERTY(bool inclusion READ inclusion WRITE setInclusion NOTIFY inclusionChanged)

    /// Writes "version" 1, "inclusion" and the polygon's "polygon"; makes the polygon clean.
    void saveToJson(QJsonObject& json);
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    bool inclusion() const { return _inclusion; }
    void setInclusion(bool inclusion);

    static const char* jsonInclusionKey;    ///< "inclusion"

signals:
    void inclusionChanged(bool inclusion);

private slots:
    void _setDirty();

private:
    void _init();

    static const int _jsonCurrentVersion = 1;

    bool _inclusion = true;
};
