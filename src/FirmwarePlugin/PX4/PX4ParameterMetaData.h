#pragma once

#include "FactMetaData.h"
#include "MAVLinkLib.h"

#include <QLoggingCategory>
#include <QMap>
#include <QObject>

Q_DECLARE_LOGGING_CATEGORY(PX4ParameterMetaDataLog)

/// The metadata of PX4's parameters, read from PX4's parameter XML file: one FactMetaData per
/// parameter name, all children of this object.
class PX4ParameterMetaData : public QObject
{
    Q_OBJECT

public:
    explicit PX4ParameterMetaData(QObject* parent = nullptr);

    /// Reads the file once (a second load is refused). Problems are logged; a structural error
    /// stops the load and keeps what was read before it.
    void loadParameterFactMetaDataFile(const QString& metaDataFile);

    /// The parameter's metadata; a name the file did not describe gets generic metadata of the
    /// type, kept for later requests. Never null.
    FactMetaData* getMetaDataForFact(const QString& name, MAV_TYPE vehicleType, FactMetaData::ValueType_t type);

    /// Reads only parameter_version_major and parameter_version_minor; -1 for a missing one.
    static void getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion);

    /// The type of a FactMetaData type name, any letter case; false for another text.
    static bool typeFromName(const QString& name, FactMetaData::ValueType_t& type);

private:
    static void _outputFileWarning(const QString& metaDataFile, const QString& error1, const QString& error2);

    bool                            _loaded = false;
    QMap<QString, FactMetaData*>    _metaDataByName;
};
