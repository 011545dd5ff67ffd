#pragma once

#include "CompInfo.h"

#include <QLoggingCategory>
#include <QMap>

Q_DECLARE_LOGGING_CATEGORY(CompInfoGeneralLog)

/// The general metadata file: the table of the other metadata types with their files' URIs and CRCs.
class CompInfoGeneral : public CompInfo
{
    Q_OBJECT

public:
    CompInfoGeneral(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;

    bool isTypeSupported(COMP_METADATA_TYPE metadataType) const { return _typeUris.contains(metadataType); }

    QMap<COMP_METADATA_TYPE, CompInfoUris> _typeUris;
};

/// Events metadata: handed to the component's events handler.
class CompInfoEvents : public CompInfo
{
    Q_OBJECT

public:
    CompInfoEvents(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;
    void setReceiver(CompInfoMetadataReceiver* receiver) { _receiver = receiver; }

private:
    CompInfoMetadataReceiver* _receiver;
};

/// Actuators metadata: its JSON document goes to the vehicle's actuator configuration.
class CompInfoActuators : public CompInfo
{
    Q_OBJECT

public:
    CompInfoActuators(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;
    void setReceiver(CompInfoMetadataReceiver* receiver) { _receiver = receiver; }

private:
    CompInfoMetadataReceiver* _receiver;
};
