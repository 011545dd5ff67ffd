/*
 * Reads PX4's parameter description XML into FactMetaData objects, kept in a map by parameter
 * name, and answers lookups from that map. The load is a single pass over the XML tokens, steered
 * by a state that checks which element may follow which; a parameter's child elements fill the
 * object made at its start tag. The load should come before the first lookup, because a lookup for
 * an unknown name adds a generic entry, and the loader would then treat the file's own declaration
 * of that name as a duplicate. Reading the file's version numbers is a separate pass that touches
 * neither the map nor the loaded flag.
 */
#include "PX4ParameterMetaData.h"

#include "VyrLoggingCategory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QXmlStreamReader>

// The name is entered into the category register with the firmware plugin's categories.
Q_LOGGING_CATEGORY(PX4ParameterMetaDataLog, "PX4ParameterMetaDataLog")

namespace {

// Leaves the reader on the element's end tag, so the calling loop's readNext() moves on to what
// follows. A child element inside the text puts the reader into an error state, after which
// atEnd() is true and the calling loop stops.
QString elementText(QXmlStreamReader& xml)
{
    return xml.readElementText();
}

} // namespace

PX4ParameterMetaData::PX4ParameterMetaData(QObject* parent)
    : QObject(parent)
{
}

// Looks the name up among the enum's own keys, so a value type added to FactMetaData is recognised
// without a change here. On failure type keeps its former value.
bool PX4ParameterMetaData::typeFromName(const QString& name, FactMetaData::ValueType_t& type)
{
    const QMetaEnum valueTypes = QMetaEnum::fromType<FactMetaData::ValueType_t>();
    for (int i = 0; i < valueTypes.keyCount(); i++) {
        // The keys are "valueType" followed by the type name.
        const QString key = QString::fromLatin1(valueTypes.key(i)).mid(int(qstrlen("valueType")));
        // Case is ignored because the spelling may differ from the enum's: the key valueTypeInt32
        // is cut to "Int32", which matches "INT32" in the file.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            type = static_cast<FactMetaData::ValueType_t>(valueTypes.value(i));
            return true;
        }
    }
    return false;
}

// Fills the map from the file. A structural error or an unknown type ends the load at that point,
// and parameters already read stay in the map; a bad limit, default or similar detail costs just
// that detail.
void PX4ParameterMetaData::loadParameterFactMetaDataFile(const QString& metaDataFile)
{
    qCDebug(ParameterManagerLog) << "PX4ParameterMetaData::loadParameterFactMetaDataFile" << metaDataFile;

    if (_loaded) {
        qWarning() << "Internal error: parameter meta data loaded more than once";
        return;
    }
    // Set before the file is opened, so an attempt that fails also counts as the one load.
    _loaded = true;

    qCDebug(PX4ParameterMetaDataLog) << "Loading parameter meta data:" << metaDataFile;

    QFile xmlFile(metaDataFile);
    if (!xmlFile.exists()) {
        qWarning() << "Internal error: metaDataFile mission" << metaDataFile;
        return;
    }
    if (!xmlFile.open(QIODevice::ReadOnly)) {
        qWarning() << "Internal error: Unable to open parameter file:" << metaDataFile << xmlFile.errorString();
        return;
    }

    // The reader works on a copy of the whole file in memory, so the file can be closed before
    // parsing.
    QXmlStreamReader xml(xmlFile.readAll());
    xmlFile.close();
    if (xml.hasError()) {
        qWarning() << "Badly formed XML" << xml.errorString();
        return;
    }

    // The normal path is None, FoundParameters, FoundVersion, FoundGroup, FoundParameter. End tags
    // step back: after a parameter the state is FoundGroup, ready for the next parameter, and
    // after a group it is FoundVersion, ready for the next group.
    enum { XmlStateNone, XmlStateFoundParameters, XmlStateFoundVersion, XmlStateFoundGroup, XmlStateFoundParameter };
    int             xmlState = XmlStateNone;
    QString         factGroup;
    QString         errorString;
    // The parameter being filled. Null between parameters and throughout a duplicate one.
    FactMetaData*   metaData = nullptr;
    bool            skipElement = false;
    // These outlive a single pass of the loop because the child elements and the end tag, handled
    // in later passes, name the parameter and its type in their messages.
    QString         name;
    QString         type;
    FactMetaData::ValueType_t valueType = FactMetaData::valueTypeInt32;

    // Logs and nothing more; each caller has to return by itself.
    auto badlyFormed = []() { qWarning() << "Badly formed XML"; };

    // Each pass handles the current token and then advances by one. Tokens other than start and
    // end tags, such as white space or text that no branch has read, simply go by.
    while (!xml.atEnd()) {
        if (xml.isStartElement()) {
            const QString elementName = xml.name().toString();

            if (elementName == QLatin1String("parameters")) {
                if (xmlState != XmlStateNone) {
                    badlyFormed();
                    return;
                }
                xmlState = XmlStateFoundParameters;

            } else if (elementName == QLatin1String("version")) {
                // Accepted just once, directly below parameters: the state moves on here, so a
                // second version element is reported as badly formed.
                if (xmlState != XmlStateFoundParameters) {
                    badlyFormed();
                    return;
                }
                bool ok = false;
                const int intVersion = elementText(xml).toInt(&ok);
                if (!ok) {
                    badlyFormed();
                    return;
                }
                // Version 2 ends the load with no parameters read, while 3 and above go on.
                // Lookups then get generic metadata.
                if (intVersion < 3) {
                    qCDebug(PX4ParameterMetaDataLog) << "Parameter version stamp too old, skipping load. Found:" << intVersion
                                                     << "Want: 3 File:" << metaDataFile;
                    return;
                }
                xmlState = XmlStateFoundVersion;

            } else if (elementName == QLatin1String("parameter_version_major")
                       || elementName == QLatin1String("parameter_version_minor")) {
                // Read by getParameterMetaDataVersionInfo only.

            } else if (elementName == QLatin1String("group")) {
                // A group before the version element lands here too, since the state is still
                // FoundParameters; the version must come first.
                if (xmlState != XmlStateFoundVersion) {
                    qCDebug(PX4ParameterMetaDataLog) << "Parameter version stamp not found, skipping load" << metaDataFile;
                    return;
                }
                if (!xml.attributes().hasAttribute(QLatin1String("name"))) {
                    badlyFormed();
                    return;
                }
                factGroup = xml.attributes().value(QLatin1String("name")).toString();
                qCDebug(PX4ParameterMetaDataLog) << "Found group: " << factGroup;
                xmlState = XmlStateFoundGroup;

            } else if (elementName == QLatin1String("parameter")) {
                if (xmlState != XmlStateFoundGroup) {
                    badlyFormed();
                    return;
                }
                xmlState = XmlStateFoundParameter;

                const QXmlStreamAttributes attributes = xml.attributes();
                if (!attributes.hasAttribute(QLatin1String("name")) || !attributes.hasAttribute(QLatin1String("type"))) {
                    badlyFormed();
                    return;
                }
                name = attributes.value(QLatin1String("name")).toString();
                type = attributes.value(QLatin1String("type")).toString();
                const QString strDefault = attributes.value(QLatin1String("default")).toString();
                QString category = attributes.value(QLatin1String("category")).toString();
                // A missing attribute reads as an empty string, so this covers both a missing and
                // an empty category.
                if (category.isEmpty()) {
                    category = QStringLiteral("Standard");
                }
                const bool volatileValue = attributes.value(QLatin1String("volatile")) == QLatin1String("true");
                // Volatile implies read-only: volatile="true" with readonly="false" still gives a
                // read-only parameter. The comparison is case-sensitive, so "True" counts as
                // false.
                const bool readOnly      = volatileValue || attributes.value(QLatin1String("readonly")) == QLatin1String("true");

                qCDebug(PX4ParameterMetaDataLog) << "Found parameter name:" << name << " type:" << type << " default:" << strDefault;

                // Without a value type no FactMetaData can be built, so this ends the whole load
                // and not just this parameter.
                if (!typeFromName(type, valueType)) {
                    qWarning() << "Parameter meta data with bad type:" << type << " name:" << name;
                    return;
                }

                if (_metaDataByName.contains(name)) {
                    // The first declaration's metadata stays; this one's details are ignored.
                    qWarning() << "Duplicate parameter found:" << name;
                    metaData    = nullptr;
                    // With metaData null, the child elements must not be handled; this flag keeps
                    // them away from the pointer until the parameter's end tag.
                    skipElement = true;
                } else {
                    // This object becomes the parent and so the owner; the map and the callers of
                    // getMetaDataForFact hold plain pointers to it.
                    metaData = new FactMetaData(valueType, this);
                    _metaDataByName[name] = metaData;
                    metaData->setName(name);
                    metaData->setCategory(category);
                    metaData->setGroup(factGroup);
                    metaData->setReadOnly(readOnly);
                    metaData->setVolatileValue(volatileValue);

                    if (!strDefault.isEmpty()) {
                        QVariant varDefault;
                        // The min and max elements come later as children, so this check can't
                        // take them into account. The end tag checks again.
                        if (metaData->convertAndValidateRaw(strDefault, false /* convertOnly */, varDefault, errorString)) {
                            metaData->setRawDefaultValue(varDefault);
                        } else {
                            qWarning() << "Invalid default value, name:" << name << " type:" << type << " default:" << strDefault
                                       << " error:" << errorString;
                        }
                    }
                }

            } else {
                // Elements inside a parameter.
                if (xmlState != XmlStateFoundParameter) {
                    badlyFormed();
                    return;
                }

                if (!skipElement) {
                    if (elementName == QLatin1String("short_desc")) {
                        // Line breaks in the XML text come from its layout, so they become spaces
                        // and the description reads as one line.
                        const QString text = elementText(xml).replace(QLatin1Char('\n'), QLatin1Char(' '));
                        qCDebug(PX4ParameterMetaDataLog) << "Short description:" << text;
                        metaData->setShortDescription(text);

                    } else if (elementName == QLatin1String("long_desc")) {
                        const QString text = elementText(xml).replace(QLatin1Char('\n'), QLatin1Char(' '));
                        qCDebug(PX4ParameterMetaDataLog) << "Long description:" << text;
                        metaData->setLongDescription(text);

                    } else if (elementName == QLatin1String("min")) {
                        const QString text = elementText(xml);
                        qCDebug(PX4ParameterMetaDataLog) << "Min:" << text;
                        QVariant varMin;
                        // Converts the text to the parameter's own type. If that fails, the limit
                        // set so far stays and the rest of the parameter is still read.
                        if (metaData->convertAndValidateRaw(text, false /* convertOnly */, varMin, errorString)) {
                            metaData->setRawMin(varMin);
                        } else {
                            qWarning() << "Invalid min value, name:" << name << " type:" << int(valueType) << " min:" << text
                                       << " error:" << errorString;
                        }

                    } else if (elementName == QLatin1String("max")) {
                        const QString text = elementText(xml);
                        qCDebug(PX4ParameterMetaDataLog) << "Max:" << text;
                        QVariant varMax;
                        if (metaData->convertAndValidateRaw(text, false /* convertOnly */, varMax, errorString)) {
                            metaData->setRawMax(varMax);
                        } else {
                            qWarning() << "Invalid max value, name:" << name << " type:" << int(valueType) << " max:" << text
                                       << " error:" << errorString;
                        }

                    } else if (elementName == QLatin1String("unit")) {
                        const QString text = elementText(xml);
                        qCDebug(PX4ParameterMetaDataLog) << "Unit:" << text;
                        // Raw and cooked units; the unit translators follow.
                        metaData->setRawUnits(text);

                    } else if (elementName == QLatin1String("decimal")) {
                        const QString text = elementText(xml);
                        qCDebug(PX4ParameterMetaDataLog) << "Decimal:" << text;
                        bool ok = false;
                        // An unsigned conversion turns down negative numbers as well as text, so
                        // "-1" gives the warning and leaves the decimal places alone.
                        const uint decimals = text.toUInt(&ok);
                        if (ok) {
                            metaData->setDecimalPlaces(int(decimals));
                        } else {
                            qWarning() << "Invalid decimals value, name:" << name << " type:" << int(valueType) << " decimals:" << text
                                       << " error: invalid number";
                        }

                    } else if (elementName == QLatin1String("reboot_required")) {
                        const QString text = elementText(xml);
                        qCDebug(PX4ParameterMetaDataLog) << "RebootRequired:" << text;
                        // Any other text, "false" included, leaves the setting untouched.
                        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                            metaData->setVehicleRebootRequired(true);
                        }

                    } else if (elementName == QLatin1String("values") || elementName == QLatin1String("bitmask")) {
                        // Containers of value and bit.

                    } else if (elementName == QLatin1String("value")) {
                        // The attribute must be read before the text: elementText() moves the
                        // reader to the end tag, where the attributes are no longer available.
                        const QString enumValueStr = xml.attributes().value(QLatin1String("code")).toString();
                        const QString enumString   = elementText(xml);
                        qCDebug(PX4ParameterMetaDataLog) << "parameter value:" << "value desc:" << enumString << "code:" << enumValueStr;
                        QVariant enumValue;
                        if (metaData->convertAndValidateRaw(enumValueStr, false /* convertOnly */, enumValue, errorString)) {
                            metaData->addEnumInfo(enumString, enumValue);
                        } else {
                            qCDebug(PX4ParameterMetaDataLog) << "Invalid enum value, name:" << name << " type:" << int(valueType)
                                                             << " value:" << enumValueStr << " error:" << errorString;
                        }

                    } else if (elementName == QLatin1String("increment")) {
                        const QString text = elementText(xml);
                        bool ok = false;
                        // Parsed as a double whatever the parameter's type, with a point as the
                        // decimal sign regardless of the user's locale.
                        const double increment = text.toDouble(&ok);
                        if (ok) {
                            metaData->setRawIncrement(increment);
                        } else {
                            qWarning() << "Invalid value for increment, name:" << name << " increment:" << text;
                        }

                    } else if (elementName == QLatin1String("boolean")) {
                        QVariant enumValue;
                        // A boolean parameter becomes an enum with two entries. The numbers 1 and
                        // 0 are first converted to the parameter's own type, so that the entries
                        // hold the same kind of value as the parameter.
                        metaData->convertAndValidateRaw(1, false /* convertOnly */, enumValue, errorString);
                        metaData->addEnumInfo(QCoreApplication::translate("PX4ParameterMetaData", "Enabled"), enumValue);
                        metaData->convertAndValidateRaw(0, false /* convertOnly */, enumValue, errorString);
                        metaData->addEnumInfo(QCoreApplication::translate("PX4ParameterMetaData", "Disabled"), enumValue);

                    } else if (elementName == QLatin1String("bit")) {
                        bool ok = false;
                        const uint8_t bit = static_cast<uint8_t>(xml.attributes().value(QLatin1String("index")).toUInt(&ok));
                        // The index was taken from the attributes before the text is read below,
                        // for the same reason as with value.
                        if (ok) {
                            const QString bitDescription = elementText(xml);
                            qCDebug(PX4ParameterMetaDataLog) << "parameter value:" << "index:" << bit << "description:" << bitDescription;
                            // The mask is built by shifting an int, whose highest usable bit is
                            // 30; bit 31 is the sign.
                            if (bit < 31) {
                                // The file gives a bit's position, while the metadata wants its
                                // mask: index 3 becomes 8.
                                QVariant bitmaskRawValue = 1 << bit;
                                QVariant bitmaskValue;
                                // Convert only: the mask is brought to the parameter's type
                                // without being held against its min and max.
                                if (metaData->convertAndValidateRaw(bitmaskRawValue, true /* convertOnly */, bitmaskValue, errorString)) {
                                    metaData->addBitmaskInfo(bitDescription, bitmaskValue);
                                } else {
                                    qCDebug(PX4ParameterMetaDataLog) << "Invalid bitmask value, name:" << name << " type:" << int(valueType)
                                                                     << " value:" << bitmaskValue << " error:" << errorString;
                                }
                            } else {
                                qWarning() << "Invalid value for bitmask, bit:" << bit;
                            }
                        }

                    } else {
                        qCDebug(PX4ParameterMetaDataLog) << "Unknown element in XML: " << elementName;
                    }
                }
            }

        } else if (xml.isEndElement()) {
            const QString elementName = xml.name().toString();

            if (elementName == QLatin1String("parameter")) {
                // The default once more, now against the final limits.
                if (metaData && metaData->defaultValueAvailable()) {
                    QVariant var;
                    if (!metaData->convertAndValidateRaw(metaData->rawDefaultValue(), false /* convertOnly */, var, errorString)) {
                        qWarning() << "Invalid default value, name:" << name << " type:" << int(valueType)
                                   << " default:" << metaData->rawDefaultValue() << " error:" << errorString;
                    }
                }
                // Both are reset together: the finished object can't be changed by later elements,
                // and a parameter after a duplicate is read normally again.
                metaData    = nullptr;
                skipElement = false;
                xmlState    = XmlStateFoundGroup;
            } else if (elementName == QLatin1String("group")) {
                xmlState = XmlStateFoundVersion;
            } else if (elementName == QLatin1String("parameters")) {
                xmlState = XmlStateFoundParameters;
            }
        }
        xml.readNext();
    }
}

// Returns an entry for any name. The type argument matters just when a generic entry has to be
// made; metadata from the file keeps the type the file gave it. The vehicle type has no influence.
FactMetaData* PX4ParameterMetaData::getMetaDataForFact(const QString& name, MAV_TYPE /*vehicleType*/, FactMetaData::ValueType_t type)
{
    FactMetaData* metaData = _metaDataByName.value(name, nullptr);
    if (!metaData) {
        qCDebug(PX4ParameterMetaDataLog) << "No metaData for " << name << "using generic metadata";
        metaData = new FactMetaData(type, this);
        // Stored so that later lookups of the same name get this same object and don't create
        // another.
        _metaDataByName[name] = metaData;
    }
    return metaData;
}

void PX4ParameterMetaData::_outputFileWarning(const QString& metaDataFile, const QString& error1, const QString& error2)
{
    // The three texts are filled in by one arg() call, so a "%2" within the file path is left as
    // it is and not taken for a placeholder.
    qWarning().noquote() << QStringLiteral("Internal Error: Parameter meta data file '%1'. %2. error: %3").arg(metaDataFile, error1, error2);
}

// Works without a prior load, since it opens and parses the file itself. A result of -1 means the
// number wasn't reached or isn't in the file, and 0 can also mean that its text was no integer.
void PX4ParameterMetaData::getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    majorVersion = -1;
    minorVersion = -1;

    QFile xmlFile(metaDataFile);
    if (!xmlFile.exists()) {
        _outputFileWarning(metaDataFile, QStringLiteral("Does not exist"), QString());
        return;
    }
    if (!xmlFile.open(QIODevice::ReadOnly)) {
        _outputFileWarning(metaDataFile, QStringLiteral("Unable to open file"), xmlFile.errorString());
        return;
    }

    QXmlStreamReader xml(xmlFile.readAll());
    xmlFile.close();
    if (xml.hasError()) {
        _outputFileWarning(metaDataFile, QStringLiteral("Badly formed XML"), xml.errorString());
        return;
    }

    // Stops as soon as both numbers are known, so the rest of the file is not parsed.
    while (!xml.atEnd() && (majorVersion == -1 || minorVersion == -1)) {
        if (xml.isStartElement()) {
            const QString elementName = xml.name().toString();
            if (elementName == QLatin1String("parameter_version_major")) {
                bool ok = false;
                majorVersion = elementText(xml).toInt(&ok);
                if (!ok) {
                    // Returning here leaves the other number as it stands: if the major text is
                    // bad and comes first, the result is 0 and -1.
                    majorVersion = 0;
                    _outputFileWarning(metaDataFile, QStringLiteral("Unable to convert parameter_version_major value to int"), QString());
                    return;
                }
            } else if (elementName == QLatin1String("parameter_version_minor")) {
                bool ok = false;
                minorVersion = elementText(xml).toInt(&ok);
                if (!ok) {
                    minorVersion = 0;
                    _outputFileWarning(metaDataFile, QStringLiteral("Unable to convert parameter_version_minor value to int"), QString());
                    return;
                }
            }
        }
        xml.readNext();
    }

    // Reached when the loop ran out or found both. A missing number is reported but keeps its -1,
    // and each is checked separately, so a file with neither gives two warnings.
    if (majorVersion == -1) {
        _outputFileWarning(metaDataFile, QStringLiteral("parameter_version_major is missing"), QString());
    }
    if (minorVersion == -1) {
        _outputFileWarning(metaDataFile, QStringLiteral("parameter_version_minor tag is missing"), QString());
    }
}
