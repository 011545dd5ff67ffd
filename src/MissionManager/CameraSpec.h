#pragma once

#include "SettingsFact.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>

class FactMetaData;

/// The optical description of a survey camera: sensor and image size, focal length, mounting
/// orientation and the shortest time between two pictures. Every value is a settings fact of the
/// owner's settings group, so the values last entered start the next item of that kind.
class CameraSpec : public QObject
{
    Q_OBJECT

public:
    /// Not parented: the owning item keeps it as a member. QML never owns it.
    CameraSpec(const QString& settingsGroup, QObject* parent = nullptr);

    Q_PROPERTY(Fact* sensorWidth        READ sensorWidth        CONSTANT)
    Q_PROPERTY(Fact* sensorHeight       READ sensorHeight       CONSTANT)
    Q_PROPERTY(Fact* imageWidth         READ imageWidth         CONSTANT)
    Q_PROPERTY(Fact* imageHeight        READ imageHeight        CONSTANT)
    Q_PROPERTY(Fact* focalLength        READ focalLength        CONSTANT)
    Q_PROPERTY(Fact* landscape          READ landscape          CONSTANT)
    Q_PROPERTY(Fact* fixedOrientation   READ fixedOrientation   CONSTANT)
    Q_PROPERTY(Fact* minTriggerInterval READ minTriggerInterval CONSTANT)

    Fact* sensorWidth() const { return _sensorWidthFact; }
    Fact* sensorHeight() const { return _sensorHeightFact; }
    Fact* imageWidth() const { return _imageWidthFact; }
    Fact* imageHeight() const { return _imageHeightFact; }
    Fact* focalLength() const { return _focalLengthFact; }
    Fact* landscape() const { return _landscapeFact; }
    Fact* fixedOrientation() const { return _fixedOrientationFact; }
    Fact* minTriggerInterval() const { return _minTriggerIntervalFact; }

    bool dirty() const { return _dirty; }
    /// Emits dirtyChanged only on a change.
    void setDirty(bool dirty);

    /// Writes the eight values into json (image sizes as numbers, orientation flags as bools).
    void save(QJsonObject& json) const;
    /// Reads the eight values; every key is required. A value of the wrong type, null, NaN or
    /// outside its fact's limits fails with a message naming the key.
    bool load(const QJsonObject& json, QString& errorString);

    /// Sets fact from a stored number after checking it against the fact's metadata.
    static bool loadNumber(Fact* fact, const QJsonObject& json, const QString& key, QString& errorString);
    static bool loadBool(Fact* fact, const QJsonObject& json, const QString& key, QString& errorString);

signals:
    void dirtyChanged(bool dirty);

private:
    static QMap<QString, FactMetaData*>& _metaDataMap();
    SettingsFact* _newFact(const QString& settingsGroup, const char* name);

    bool _dirty = false;

    SettingsFact* _sensorWidthFact;
    SettingsFact* _sensorHeightFact;
    SettingsFact* _imageWidthFact;
    SettingsFact* _imageHeightFact;
    SettingsFact* _focalLengthFact;
    SettingsFact* _landscapeFact;
    SettingsFact* _fixedOrientationFact;
    SettingsFact* _minTriggerIntervalFact;
};
