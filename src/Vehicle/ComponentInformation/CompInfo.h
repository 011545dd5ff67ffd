#pragma once

#include "MAVLinkLib.h"

#include <QJsonDocument>
#include <QObject>
#include <QString>

class Vehicle;

/// Locations and CRCs of one metadata type's files, as the general metadata lists them.
struct CompInfoUris {
    bool        fileCrcValid                    = false;
    bool        fileCrcFallbackValid            = false;
    bool        translationFileCrcValid         = false;
    bool        translationFileCrcFallbackValid = false;
    uint32_t    fileCrc                         = 0;
    uint32_t    fileCrcFallback                 = 0;
    uint32_t    translationFileCrc              = 0;
    uint32_t    translationFileCrcFallback      = 0;
    QString     uri;
    QString     uriFallback;
    QString     translationUri;
    QString     translationUriFallback;
};

/// Where events and actuators metadata go: the component's events handler and the vehicle's
/// actuator configuration. Until those exist on the vehicle, the null receiver drops them.
class CompInfoMetadataReceiver
{
public:
    virtual ~CompInfoMetadataReceiver() = default;

    /// The component's events metadata file (empty when none was obtained); it may be removed
    /// right after the call, so it is read within it.
    virtual void setEventsMetadata(uint8_t compId, const QString& metadataJsonFileName) = 0;
    /// The actuators metadata document; a null document when the file could not be read or parsed.
    virtual void setActuatorsMetadata(const QJsonDocument& metadata) = 0;

    /// Drops everything.
    static CompInfoMetadataReceiver* nullReceiver();
};

/// One holder per (component, metadata type): receives the files the component information
/// manager obtained and turns them into what the rest of the system uses.
class CompInfo : public QObject
{
    Q_OBJECT

public:
    CompInfo(COMP_METADATA_TYPE type, uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    /// Either name may be empty. Files that are not in the cache are removed after the call, so
    /// a holder reads them within it.
    virtual void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) = 0;

    const COMP_METADATA_TYPE type;
    Vehicle* const           vehicle;
    const uint8_t            compId;
    CompInfoUris             uris;
};
