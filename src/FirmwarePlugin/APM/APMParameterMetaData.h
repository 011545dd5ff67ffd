#pragma once

#include "FactMetaData.h"
#include "MAVLinkLib.h"

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QStringList>

class QXmlStreamReader;

Q_DECLARE_LOGGING_CATEGORY(APMParameterMetaDataLog)
Q_DECLARE_LOGGING_CATEGORY(APMParameterMetaDataVerboseLog)

/// One parameter as ArduPilot's parameter XML documents it: the texts as read.
class APMFactMetaDataRaw : public QObject
{
    Q_OBJECT

public:
    explicit APMFactMetaDataRaw(QObject* parent = nullptr) : QObject(parent) {}

    QString name;
    QString category;
    QString group;
    QString shortDescription;
    QString longDescription;
    QString min;
    QString max;
    QString incrementSize;
    QString units;
    bool    rebootRequired  = false;
    bool    readOnly        = false;
    QList<QPair<QString, QString>> values;     ///< (code, description)
    QList<QPair<QString, QString>> bitmask;    ///< (bit number, description)
};

/// ArduPilot's parameter documentation, read from one XML "paramfile" into raw records per
/// section (a vehicle section or "libraries") and turned into FactMetaData on request.
class APMParameterMetaData : public QObject
{
    Q_OBJECT

public:
    explicit APMParameterMetaData(QObject* parent = nullptr);

    /// Reads the file once; later calls do nothing. Problems are logged; a structural error ends
    /// the load and keeps the records read before it.
    void loadParameterFactMetaDataFile(const QString& metaDataFile);

    /// A new metadata object (child of this one) for the parameter of a vehicle of that type;
    /// a parameter the file does not describe gets metadata of its value type. Never null.
    FactMetaData* getMetaDataForFact(const QString& name, MAV_TYPE vehicleType, FactMetaData::ValueType_t type);

    /// The firmware version named by the file name ("....<major>.<minor>.xml"); -1 and -1 with a
    /// warning when the name carries none.
    static void getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion);

    /// The group of a parameter name: the text before the first underscore without its trailing
    /// digits ("SERVO10_FUNCTION" -> "SERVO").
    static QString groupFromParameterName(const QString& name);

    /// Reads the children of one param element into the record; true at its end element.
    bool parseParameterAttributes(QXmlStreamReader& xml, APMFactMetaDataRaw* rawMetaData);

private:
    enum {
        XmlStateNone,
        XmlStateFoundParamFile,
        XmlStateFoundVehicles,
        XmlStateFoundLibraries,
        XmlStateFoundParameters,
        XmlStateFoundParam,
    };

    using ParameterNametoFactMetaDataMap = QMap<QString, APMFactMetaDataRaw*>;

    void correctGroupMemberships(ParameterNametoFactMetaDataMap& parameterToFactMetaDataMap, QMap<QString, QStringList>& groupMembers);
    bool skipXMLBlock(QXmlStreamReader& xml, const QString& blockName);

    bool                                            _parameterMetaDataLoaded = false;
    QMap<QString, ParameterNametoFactMetaDataMap>   _vehicleTypeToParametersMap;
};
