/*
 * Reads an ArduPilot parameter description file into text records, then builds typed FactMetaData
 * from a record when a parameter is asked for. Loading walks the XML with a stack of states and
 * files the records by section and parameter name in _vehicleTypeToParametersMap, the state shared
 * by both halves. A lookup turns the vehicle type into a section name, falls back to the
 * "libraries" section, and converts the record's bounds, choices and bits to the parameter's value
 * type. The file therefore has to be loaded before the first lookup; a lookup that finds no record
 * gets generic metadata. The version in a metadata file name is parsed separately and uses none of
 * this state.
 */
#include "APMParameterMetaData.h"

#include "VyrLoggingCategory.h"

#include <QFile>
#include <QRegularExpression>
#include <QStack>
#include <QXmlStreamReader>

#include <memory>

// The first category carries what was dropped or could not be used, the verbose one the element by
// element trace of the parser, so that problems can be watched without the trace.
VYR_LOGGING_CATEGORY(APMParameterMetaDataLog,        "APMParameterMetaDataLog")
VYR_LOGGING_CATEGORY(APMParameterMetaDataVerboseLog, "APMParameterMetaDataVerboseLog")

namespace {

/// "True" and "true" (any letter case) after trimming.
bool isTrueText(const QString& text)
{
    // Callers set a flag when this is true and do nothing otherwise, so "False", an empty text or
    // any other word leaves the flag as it was.
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

/// A range bound as read: trimmed, cut at its first blank.
QString rangeBound(const QString& part)
{
    // Trimming has to come first: with " 100 cm", as left over from splitting "0 to 100 cm" at
    // "to", a leading blank would otherwise be the first one found and the bound would come out
    // empty. Trimmed, it is cut to "100".
    QString bound = part.trimmed();
    const int blank = bound.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        bound = bound.left(blank);
    }
    return bound;
}

/// ArduPilot's terse unit abbreviations in words; the others (m, s, V, A, Hz, deg, m/s, %, mAh,
/// PWM, ...) read well as they are and keep their unit translators.
QString unitsInWords(const QString& units)
{
    // The lookup takes the whole trimmed text and is case-sensitive: "cm/s" gives "centimeters per
    // second", while "m" is not in the table and comes back as "m". Only the wording changes here;
    // bounds, increments and values stay in the unit they were written in, so an entry must name
    // the same unit and not a scaled one.
    static const QMap<QString, QString> words = {
        { QStringLiteral("cdeg"),       QStringLiteral("centidegrees") },
        { QStringLiteral("cdeg/s"),     QStringLiteral("centidegrees per second") },
        { QStringLiteral("cdeg/s/s"),   QStringLiteral("centidegrees per square second") },
        { QStringLiteral("deg/s/s"),    QStringLiteral("degrees per square second") },
        { QStringLiteral("degC"),       QStringLiteral("degrees Celsius") },
        { QStringLiteral("cm"),         QStringLiteral("centimeters") },
        { QStringLiteral("mm"),         QStringLiteral("millimeters") },
        { QStringLiteral("cm/s"),       QStringLiteral("centimeters per second") },
        { QStringLiteral("cm/s/s"),     QStringLiteral("centimeters per square second") },
        { QStringLiteral("cm/s/s/s"),   QStringLiteral("centimeters per cubic second") },
        { QStringLiteral("m/s/s"),      QStringLiteral("meters per square second") },
        { QStringLiteral("rad/s"),      QStringLiteral("radians per second") },
        { QStringLiteral("rad/s/s"),    QStringLiteral("radians per square second") },
        { QStringLiteral("d%"),         QStringLiteral("decipercent") },
        { QStringLiteral("ds"),         QStringLiteral("deciseconds") },
        { QStringLiteral("cs"),         QStringLiteral("centiseconds") },
        { QStringLiteral("us"),         QStringLiteral("microseconds") },
        { QStringLiteral("mGauss"),     QStringLiteral("milligauss") },
        { QStringLiteral("A/V"),        QStringLiteral("amperes per volt") },
        { QStringLiteral("V/A"),        QStringLiteral("volts per ampere") },
    };
    const QString trimmed = units.trimmed();
    return words.value(trimmed, trimmed);
}

/// Appends the bit unless the same bit number is already listed: ArduPilot's files may give the
/// bits of one parameter both as a "Bitmask" field and as a bitmask element.
void addBit(QList<QPair<QString, QString>>& bits, const QString& number, const QString& description)
{
    // Numbers are compared as text, which is why both callers trim them first; " 3" and "3" would
    // otherwise count as two bits. The description that came first stands. The lists are short, so
    // a linear search does, and it keeps the bits in file order.
    for (const auto& bit : qAsConst(bits)) {
        if (bit.first == number) {
            return;
        }
    }
    bits << qMakePair(number, description);
}

} // namespace

// Nothing is read here. Until loadParameterFactMetaDataFile has run, the section map is empty and
// getMetaDataForFact answers with generic metadata.
APMParameterMetaData::APMParameterMetaData(QObject* parent)
    : QObject(parent)
{
}

// Takes the text before the first underscore and strips its trailing digits, so that numbered
// instances share a group: "SERVO1_MIN" and "SERVO12_MAX" both give "SERVO". A name without an
// underscore is treated as a whole, and one that starts with nothing but digits gives an empty
// group. Loading and the generic fallback of getMetaDataForFact both use it, so described and
// undescribed parameters are grouped by the same rule.
QString APMParameterMetaData::groupFromParameterName(const QString& name)
{
    QString group = name.split(QLatin1Char('_')).first();
    // isDigit also accepts digits of other scripts; the comparison with 128 limits the stripping
    // to 0 to 9. The test for empty must come first, since back() needs at least one character.
    while (!group.isEmpty() && group.back().isDigit() && group.back().unicode() < 128) {
        group.chop(1);
    }
    return group;
}

// Fills the section map from one file, once in the life of the object. A later call returns at
// once, even with another file name. Structural errors end the load with a plain return: the
// records filed up to that point stay in the map and are used by lookups.
void APMParameterMetaData::loadParameterFactMetaDataFile(const QString& metaDataFile)
{
    if (_parameterMetaDataLoaded) {
        return;
    }
    // Set before the file is touched, so a missing, unreadable or malformed file is not tried
    // again on the next call.
    _parameterMetaDataLoaded = true;

    // The pattern is not anchored and matches anywhere in the section name, but the full name
    // becomes the map key. A section is found again only if getMetaDataForFact asks for exactly
    // that key.
    static const QRegularExpression vehicleSectionPattern(QStringLiteral("ArduCopter|ArduPlane|APMrover2|Rover|ArduSub|AntennaTracker"));

    qCDebug(APMParameterMetaDataLog) << "Loading parameter meta data:" << metaDataFile;

    QFile xmlFile(metaDataFile);
    if (!xmlFile.exists()) {
        // This build carries no parameter metadata for the vehicle: the parameters show with
        // their names and values only. Nothing is wrong, so nothing is logged beyond debug.
        qCDebug(APMParameterMetaDataLog) << "No parameter metadata file:" << metaDataFile;
        return;
    }
    if (!xmlFile.open(QIODevice::ReadOnly)) {
        qWarning() << "Internal error: Unable to open parameter file:" << metaDataFile << xmlFile.errorString();
        return;
    }
    const QByteArray bytes = xmlFile.readAll();
    xmlFile.close();

    QXmlStreamReader xml(bytes);
    if (xml.hasError()) {
        qWarning() << "Badly formed XML, reading failed: " << xml.errorString();
        return;
    }

    // Key of the section being filled: "libraries" or the name of a vehicle section. Records are
    // filed under it, and the group correction at the end of a section uses it too, so it must not
    // change while a section is open.
    QString                     currentCategory;
    APMFactMetaDataRaw*         rawMetaData = nullptr;
    QStack<int>                 xmlState;
    QMap<QString, QStringList>  groupMembers;   // group -> the parameters of the current "parameters" element
    std::unique_ptr<APMFactMetaDataRaw> duplicateMetaData;  // the dropped later description of a parameter
    xmlState.push(XmlStateNone);

    // The bottom entry, XmlStateNone, is never removed. That keeps xmlState.top() valid even when
    // the document has more end elements than states were pushed.
    auto popState = [&xmlState]() {
        if (xmlState.count() > 1) {
            xmlState.pop();
        }
    };

    // atEnd() is also true after a parse error, so a document that breaks off or turns malformed
    // ends the loop as well, with the records read so far kept. Each pass handles one token; the
    // branches that use continue have already placed the reader on the token the next pass has to
    // see.
    while (!xml.atEnd()) {
        if (xml.isStartElement()) {
            const QString elementName = xml.name().toString();

            if (elementName.isEmpty()) {
                // skipped

            } else if (elementName == QLatin1String("paramfile")) {
                // A misplaced root is only reported and the walk goes on. The checks of the inner
                // elements are strict and give up the file.
                if (xmlState.top() != XmlStateNone) {
                    qWarning() << "Badly formed XML, paramfile matched";
                }
                xmlState.push(XmlStateFoundParamFile);

            } else if (elementName == QLatin1String("vehicles")) {
                if (xmlState.top() != XmlStateFoundParamFile) {
                    qWarning() << "Badly formed XML, vehicles matched";
                    return;
                }
                xmlState.push(XmlStateFoundVehicles);

            } else if (elementName == QLatin1String("libraries")) {
                if (xmlState.top() != XmlStateFoundParamFile) {
                    qWarning() << "Badly formed XML, libraries matched";
                    return;
                }
                // All library sections share this one key, so a parameter described in two of them
                // is a duplicate, and one lookup covers all libraries.
                currentCategory = QStringLiteral("libraries");
                xmlState.push(XmlStateFoundLibraries);

            } else if (elementName == QLatin1String("parameters")) {
                // Sections are accepted directly inside "vehicles" or "libraries" only. With
                // another section still open the top state is XmlStateFoundParameters, so nested
                // sections end the load.
                if (xmlState.top() != XmlStateFoundVehicles && xmlState.top() != XmlStateFoundLibraries) {
                    qWarning() << "Badly formed XML, parameters matched" << "but we don't have proper vehicle or libraries yet";
                    return;
                }
                if (xml.attributes().hasAttribute(QLatin1String("name"))) {
                    const QString name = xml.attributes().value(QLatin1String("name")).toString();
                    // The vehicle names are tried first because they switch the key to the
                    // section's own name. Other names inside "libraries" keep the shared key, and
                    // other names inside "vehicles" belong to a vehicle that is not handled and
                    // are skipped whole.
                    if (vehicleSectionPattern.match(name).hasMatch()) {
                        xmlState.push(XmlStateFoundParameters);
                        currentCategory = name;
                    } else if (xmlState.top() == XmlStateFoundLibraries) {
                        // A library prefix section.
                        xmlState.push(XmlStateFoundParameters);
                    } else {
                        qCDebug(APMParameterMetaDataVerboseLog) << "not interested in this block of parameters, skipping:" << name;
                        if (skipXMLBlock(xml, QStringLiteral("parameters"))) {
                            qWarning() << "something wrong with the xml, skip of the xml failed";
                            return;
                        }
                        // The skip leaves the reader on the section's end element. No state was
                        // pushed for this section, so the end must be stepped over here: handled
                        // by the loop, it would pop the enclosing "vehicles" state and the next
                        // section would be refused.
                        xml.readNext();
                        continue;
                    }
                }

            } else if (elementName == QLatin1String("param")) {
                if (xmlState.top() != XmlStateFoundParameters) {
                    qWarning() << "Badly formed XML, element param matched" << "while we are not yet in parameters";
                    return;
                }
                xmlState.push(XmlStateFoundParam);

                if (!xml.attributes().hasAttribute(QLatin1String("name"))) {
                    qWarning() << "Badly formed XML, parameter attribute name missing";
                    return;
                }
                QString name = xml.attributes().value(QLatin1String("name")).toString();
                // Names may carry a prefix ending in a colon, while lookups use the bare parameter
                // name. "ArduCopter:FOO_BAR" is therefore filed as "FOO_BAR"; with several colons
                // the text after the last one counts.
                if (name.contains(QLatin1Char(':'))) {
                    name = name.split(QLatin1Char(':')).last();
                }
                const QString group            = groupFromParameterName(name);
                const QString category         = xml.attributes().value(QLatin1String("user")).toString();
                const QString shortDescription = xml.attributes().value(QLatin1String("humanName")).toString();
                const QString longDescription  = xml.attributes().value(QLatin1String("documentation")).toString();

                qCDebug(APMParameterMetaDataVerboseLog) << "Found parameter name:" << name << "short Desc:" << shortDescription
                                                        << "longDescription:" << longDescription << "category: " << category
                                                        << "group: " << group;

                // The index operator creates the section on its first parameter. The reference is
                // used to add the record below, so it has to refer to the map's own entry and not
                // to a copy.
                ParameterNametoFactMetaDataMap& sectionMap = _vehicleTypeToParametersMap[currentCategory];
                if (sectionMap.contains(name)) {
                    // A second description of the parameter in the same section (another frame's
                    // variant of a library): the first one stands whole, the later one is read and
                    // dropped, so that its bits, values and ranges are not mixed into the first.
                    qCDebug(APMParameterMetaDataLog) << "Duplicate parameter found:" << name;
                    // The children of the dropped description still have to be read to reach its
                    // end element, and they need a record to write into. This one is owned by the
                    // pointer outside the loop, so it outlives the reading of its children and is
                    // freed at the next duplicate or on return.
                    duplicateMetaData.reset(new APMFactMetaDataRaw);
                    rawMetaData = duplicateMetaData.get();
                } else {
                    rawMetaData = new APMFactMetaDataRaw(this);
                    sectionMap[name] = rawMetaData;
                    // Only first descriptions are counted. A duplicate listed here as well would
                    // make a group with a single parameter look like one with two and keep it out
                    // of "Misc".
                    groupMembers[group] << name;
                }
                qCDebug(APMParameterMetaDataVerboseLog) << "inserting metadata for field" << name;
                rawMetaData->name = name;
                if (!category.isEmpty()) {
                    rawMetaData->category = category;
                }
                rawMetaData->group            = group;
                rawMetaData->shortDescription = shortDescription;
                rawMetaData->longDescription  = longDescription;

            } else {
                // The children of a param element.
                if (xmlState.top() != XmlStateFoundParam) {
                    qWarning() << "Badly formed XML, while reading parameter fields wrong state";
                    return;
                }
                // One call reads all children of the param, starting from the first. A failure
                // means the document ended or broke inside the param, so there is nothing left to
                // go on with.
                if (!parseParameterAttributes(xml, rawMetaData)) {
                    qCDebug(APMParameterMetaDataLog) << "Badly formed XML, failed to read parameter attributes";
                    return;
                }
                // The reader stands on the end element of the param.
                continue;
            }

        } else if (xml.isEndElement()) {
            const QString elementName = xml.name().toString();

            // Reached after parseParameterAttributes has stopped on this same end element, or
            // directly when the param has no children. Clearing the pointer keeps later elements
            // from writing into a finished record.
            if (elementName == QLatin1String("param") && xmlState.top() == XmlStateFoundParam) {
                qCDebug(APMParameterMetaDataVerboseLog) << "done loading parameter";
                rawMetaData = nullptr;
                popState();
            } else if (elementName == QLatin1String("parameters")) {
                qCDebug(APMParameterMetaDataVerboseLog) << "end of parameters for category: " << currentCategory;
                // Groups can be judged only now that all parameters of the section are known. The
                // member lists are emptied afterwards, so groups are counted per "parameters"
                // element: two library sections that share a key are still counted apart.
                correctGroupMemberships(_vehicleTypeToParametersMap[currentCategory], groupMembers);
                groupMembers.clear();
                popState();
            } else if (elementName == QLatin1String("vehicles")) {
                qCDebug(APMParameterMetaDataVerboseLog) << "vehicles end here, libraries will follow";
                popState();
            }
        }
        xml.readNext();
    }
}

// Moves each parameter that is alone in its group to "Misc", so that no group is made for a single
// entry. With members SERVO: {SERVO1_MIN, SERVO2_MIN} and FOO: {FOO_BAR}, only FOO_BAR is moved.
// The member lists are read and not changed; clearing them is up to the caller.
void APMParameterMetaData::correctGroupMemberships(ParameterNametoFactMetaDataMap& parameterToFactMetaDataMap,
                                                   QMap<QString, QStringList>& groupMembers)
{
    for (auto it = groupMembers.cbegin(); it != groupMembers.cend(); ++it) {
        if (it.value().count() == 1) {
            if (APMFactMetaDataRaw* raw = parameterToFactMetaDataMap.value(it.value().first(), nullptr)) {
                raw->group = QStringLiteral("Misc");
            }
        }
    }
}

/// Moves the reader to the end element of the block; true when the document ended first.
bool APMParameterMetaData::skipXMLBlock(QXmlStreamReader& xml, const QString& blockName)
{
    // Starts from the block's start element and stops at the first end element of that name. Depth
    // is not counted, so the block must not contain another of its own name. Invalid is tested
    // along with EndDocument because a reader in error returns it on every further call, and the
    // loop would not end.
    QXmlStreamReader::TokenType token = xml.readNext();
    while (token != QXmlStreamReader::EndDocument && token != QXmlStreamReader::Invalid) {
        if (token == QXmlStreamReader::EndElement && xml.name() == blockName) {
            return false;
        }
        token = xml.readNext();
    }
    return true;
}

// Reads the children of one param into the record. On entry the reader stands on the first child's
// start element, on success it is left on the param's end element, which the caller's loop still
// has to see. Returns false when the document ends or fails first; range, units, flags and choices
// read until then are already in the record, the bits are not.
bool APMParameterMetaData::parseParameterAttributes(QXmlStreamReader& xml, APMFactMetaDataRaw* rawMetaData)
{
    QString                         elementName = xml.name().toString();
    QList<QPair<QString, QString>>  values;
    QList<QPair<QString, QString>>  bits;
    bool                            bitsRead = false;

    // Until the end of the param element.
    while (!(elementName == QLatin1String("param") && xml.isEndElement())) {
        elementName = xml.name().toString();

        if (elementName == QLatin1String("field")) {
            const QString attributeName = xml.attributes().value(QLatin1String("name")).toString();

            // Three ways of writing a range are tried, and the order matters. "-10 10" splits at
            // the blank, so its minus sign is not taken for a separator; "0.5 to 10" gives three
            // parts at the blanks and then two at "to"; "0-100" is left for the last try. When
            // none gives exactly two parts, as with "-10-10", the bounds of the record are left
            // alone.
            if (attributeName == QLatin1String("Range")) {
                const QString range = xml.readElementText().trimmed();
                QStringList parts = range.split(QLatin1Char(' '), Qt::KeepEmptyParts);
                if (parts.count() != 2) {
                    qCDebug(APMParameterMetaDataVerboseLog) << "space seperator didn't work',trying 'to' separator";
                    parts = range.split(QStringLiteral("to"));
                    if (parts.count() != 2) {
                        qCDebug(APMParameterMetaDataVerboseLog) << " 'to' seperaator didn't work', trying '-' as seperator";
                        parts = range.split(QLatin1Char('-'));
                        if (parts.count() != 2) {
                            qCDebug(APMParameterMetaDataLog) << "something wrong with range, all three separators have failed" << range;
                        }
                    }
                }
                if (parts.count() == 2) {
                    rawMetaData->min = rangeBound(parts.first());
                    rawMetaData->max = rangeBound(parts.last());
                    qCDebug(APMParameterMetaDataVerboseLog) << "read field parameter " << "min: " << rawMetaData->min
                                                            << "max: " << rawMetaData->max;
                }

            } else if (attributeName == QLatin1String("Increment")) {
                // Kept as text, like the bounds and units: the value type is not known while
                // loading, so conversion waits until getMetaDataForFact.
                rawMetaData->incrementSize = xml.readElementText();
                qCDebug(APMParameterMetaDataVerboseLog) << "read Increment: " << rawMetaData->incrementSize;

            } else if (attributeName == QLatin1String("Units")) {
                rawMetaData->units = xml.readElementText();
                qCDebug(APMParameterMetaDataVerboseLog) << "read Units: " << rawMetaData->units;

            } else if (attributeName == QLatin1String("ReadOnly")) {
                const QString text = xml.readElementText();
                if (isTrueText(text)) {
                    rawMetaData->readOnly = true;
                }
                qCDebug(APMParameterMetaDataVerboseLog) << "read ReadOnly: " << rawMetaData->readOnly;

            } else if (attributeName == QLatin1String("Bitmask")) {
                const QString bitmask = xml.readElementText();
                qCDebug(APMParameterMetaDataVerboseLog) << "read Bitmask: " << bitmask;
                // Set even if the list turns out to be unusable, so that the record's bits are
                // replaced by an empty list instead of being left as they were.
                bitsRead = true;
                const QStringList bitmaskPairs = bitmask.split(QLatin1Char(','), Qt::KeepEmptyParts);
                for (const QString& pair : bitmaskPairs) {
                    const QStringList pieces = pair.split(QLatin1Char(':'), Qt::KeepEmptyParts);
                    // Pairs have the form "number:description", as in "0:Roll,1:Pitch". A pair
                    // with no colon or with a second one makes the rest of the text doubtful, so
                    // the whole list is dropped rather than offering part of the bits.
                    if (pieces.count() != 2) {
                        qCDebug(APMParameterMetaDataLog) << "parse error: bitmask:" << bitmask << "pair count:" << pieces.count();
                        bits.clear();
                        break;
                    }
                    addBit(bits, pieces[0].trimmed(), pieces[1]);
                }

            } else if (attributeName == QLatin1String("RebootRequired")) {
                const QString text = xml.readElementText();
                if (isTrueText(text)) {
                    rawMetaData->rebootRequired = true;
                }
                qCDebug(APMParameterMetaDataVerboseLog) << "read RebootRequired: " << rawMetaData->rebootRequired;
            }

        } else if (elementName == QLatin1String("values") || elementName == QLatin1String("bitmask")) {
            // The value or bit elements follow.

        } else if (elementName == QLatin1String("bit")) {
            // Trimmed like the numbers of the "Bitmask" field, so that addBit recognises a bit
            // given in both forms.
            const QString number = xml.attributes().value(QLatin1String("code")).toString().trimmed();
            const QString description = xml.readElementText();
            qCDebug(APMParameterMetaDataVerboseLog) << "read bit " << "bit desc: " << description << "code: " << number;
            bitsRead = true;
            addBit(bits, number, description);

        } else if (elementName == QLatin1String("value")) {
            const QString code = xml.attributes().value(QLatin1String("code")).toString();
            const QString description = xml.readElementText();
            qCDebug(APMParameterMetaDataVerboseLog) << "read value parameter " << "value desc: " << description << "code: " << code;
            values << qMakePair(code, description);
            // The local list starts empty for each param and is stored after each entry, so the
            // record holds the choices of this description in file order.
            rawMetaData->values = values;

        } else if (!elementName.isEmpty()) {
            // An unknown element is reported and passed over; the other children of the param are
            // still read.
            qWarning() << "Unknown parameter element in XML: " << elementName;
        }

        // readElementText leaves the reader on the element's end, so this step moves past it.
        // Blank text between elements has an empty name, which matches no branch above and is
        // ignored.
        xml.readNext();
        if (xml.atEnd() || xml.hasError()) {
            return false;
        }
        elementName = xml.name().toString();
    }
    if (bitsRead) {
        // The bits of this description replace those of any earlier one.
        rawMetaData->bitmask = bits;
    }
    return true;
}

// Builds new metadata on each call and never returns null. The order of the steps matters: the
// name is set early because the log lines below use it, and the bounds are set before the choices
// and bits are converted. A bound, choice list, bit list or increment that does not convert is
// left out, and the rest of the metadata still stands.
FactMetaData* APMParameterMetaData::getMetaDataForFact(const QString& name, MAV_TYPE vehicleType, FactMetaData::ValueType_t type)
{
    // The vehicle section of the vehicle type (MAV_TYPE values).
    QString mavTypeString;
    // Types 1 and 19 to 25 are fixed wing and VTOL, 2 to 4 and 13 to 15 are helicopters and
    // multicopters, 10 and 11 are ground rover and surface boat, 12 is a submarine. A type outside
    // these branches gets no section name, so its parameters are looked up in the libraries.
    const int mavType = int(vehicleType);
    if (mavType == 1 || (mavType >= 19 && mavType <= 25)) {
        mavTypeString = QStringLiteral("ArduPlane");
    } else if ((mavType >= 2 && mavType <= 4) || (mavType >= 13 && mavType <= 15)) {
        mavTypeString = QStringLiteral("ArduCopter");
    } else if (mavType == 5) {
        // With a blank: names no section of the files.
        mavTypeString = QStringLiteral("Antenna Tracker");
    } else if (mavType == 10 || mavType == 11) {
        mavTypeString = QStringLiteral("Rover");
    } else if (mavType == 12) {
        mavTypeString = QStringLiteral("ArduSub");
    }

    // The vehicle's own section wins over the libraries, so a vehicle can describe a shared
    // parameter in its own way. Both lookups use value(), which gives an empty result for an
    // unknown section; the index operator would add empty sections to the map.
    auto findRaw = [this, &name](const QString& section) -> APMFactMetaDataRaw* {
        APMFactMetaDataRaw* raw = _vehicleTypeToParametersMap.value(section).value(name, nullptr);
        if (!raw) {
            raw = _vehicleTypeToParametersMap.value(QStringLiteral("libraries")).value(name, nullptr);
        }
        return raw;
    };
    APMFactMetaDataRaw* rawMetaData = findRaw(mavTypeString);
    if (!rawMetaData && mavTypeString == QLatin1String("Rover")) {
        // Older files name the rover section "APMrover2".
        rawMetaData = findRaw(QStringLiteral("APMrover2"));
    }

    FactMetaData* metaData = new FactMetaData(type, this);

    // The parameter stays usable without a description: it gets a category and a group. The early
    // return also means that the rule for PID gains at the end does not apply here.
    if (!rawMetaData) {
        metaData->setCategory(QStringLiteral("Advanced"));
        metaData->setGroup(groupFromParameterName(name));
        qCDebug(APMParameterMetaDataLog) << "No metaData for " << name << "using generic metadata";
        return metaData;
    }

    metaData->setName(rawMetaData->name);
    // Empty texts are not passed on, here and below, so FactMetaData keeps its own defaults for
    // them.
    if (!rawMetaData->category.isEmpty()) {
        metaData->setCategory(rawMetaData->category);
    }
    metaData->setGroup(rawMetaData->group);
    metaData->setVehicleRebootRequired(rawMetaData->rebootRequired);
    metaData->setReadOnly(rawMetaData->readOnly);
    if (!rawMetaData->shortDescription.isEmpty()) {
        metaData->setShortDescription(rawMetaData->shortDescription);
    }
    if (!rawMetaData->longDescription.isEmpty()) {
        metaData->setLongDescription(rawMetaData->longDescription);
    }
    if (!rawMetaData->units.isEmpty()) {
        metaData->setRawUnits(unitsInWords(rawMetaData->units));
    }

    QString errorString;
    // Each bound is converted to the parameter's type and applied on its own: a minimum that is
    // refused is logged and does not keep the maximum from being set.
    if (!rawMetaData->min.isEmpty()) {
        QVariant varMin;
        if (metaData->convertAndValidateRaw(rawMetaData->min, false /* convertOnly */, varMin, errorString)) {
            metaData->setRawMin(varMin);
        } else {
            qCDebug(APMParameterMetaDataLog) << "Invalid min value, name:" << metaData->name() << " type:" << metaData->type()
                                             << " min:" << rawMetaData->min << " error:" << errorString;
        }
    }
    if (!rawMetaData->max.isEmpty()) {
        QVariant varMax;
        if (metaData->convertAndValidateRaw(rawMetaData->max, false /* convertOnly */, varMax, errorString)) {
            metaData->setRawMax(varMax);
        } else {
            qCDebug(APMParameterMetaDataLog) << "Invalid max value, name:" << metaData->name() << " type:" << metaData->type()
                                             << " max:" << rawMetaData->max << " error:" << errorString;
        }
    }

    // Strings and values are parallel lists and must stay equally long, so both are appended only
    // after the conversion worked. One bad entry drops all choices, since a partial list would
    // hide values the parameter can take.
    if (!rawMetaData->values.isEmpty()) {
        QStringList     enumStrings;
        QVariantList    enumValues;
        bool            valuesOk = true;
        for (const auto& value : qAsConst(rawMetaData->values)) {
            QVariant enumValue;
            // Only the type is checked: ArduPilot lists special values outside a parameter's
            // range among its choices (0 "Disabled" of a slope that otherwise starts at 0.5).
            if (!metaData->convertAndValidateRaw(value.first, true /* convertOnly */, enumValue, errorString)) {
                qCDebug(APMParameterMetaDataLog) << "Invalid enum value, name:" << metaData->name() << " type:" << metaData->type()
                                                 << " value:" << value.first << " error:" << errorString;
                valuesOk = false;
                break;
            }
            enumStrings << value.second;
            enumValues << enumValue;
        }
        if (valuesOk) {
            metaData->setEnumInfo(enumStrings, enumValues);
        }
    }

    if (!rawMetaData->bitmask.isEmpty()) {
        QStringList     bitStrings;
        QVariantList    bitValues;
        bool            bitsOk = true;
        // Turns each bit number into the value that has this one bit set: bit 0 gives 1, bit 3
        // gives 8. The results are collected first and added after the loop, because
        // addBitmaskInfo takes one bit at a time and a late failure would otherwise leave half a
        // list.
        for (const auto& bit : qAsConst(rawMetaData->bitmask)) {
            bool ok = false;
            const uint bitNumber = bit.first.toUInt(&ok);
            // The remainder keeps the shift count below 32, as shifting a 32-bit value further is
            // undefined in C++. The line runs before ok is tested and is harmless then, because a
            // failed toUInt gives 0.
            const uint32_t bitSet = uint32_t(1) << (bitNumber % 32);
            if (!ok) {
                qCDebug(APMParameterMetaDataLog) << "Invalid bitmask value, name:" << metaData->name() << " type:" << metaData->type()
                                                 << " value:" << bitSet << " error: toUInt failed";
                bitsOk = false;
                break;
            }
            QVariant rawValue;
            // The top bit of a signed type has to become that type's negative value, or it would
            // not fit. Bit 7 of an Int8 is 0x80, which the cast turns into -128; bit 15 of an
            // Int16 becomes -32768. Unsigned types take the value as it is.
            switch (type) {
            case FactMetaData::valueTypeInt8:
                rawValue = QVariant(int(int8_t(bitSet & 0xFF)));
                break;
            case FactMetaData::valueTypeInt16:
                rawValue = QVariant(int(int16_t(bitSet & 0xFFFF)));
                break;
            case FactMetaData::valueTypeInt32:
            case FactMetaData::valueTypeInt64:
                rawValue = QVariant(int32_t(bitSet));
                break;
            case FactMetaData::valueTypeUint8:
            case FactMetaData::valueTypeUint16:
            case FactMetaData::valueTypeUint32:
            case FactMetaData::valueTypeUint64:
                rawValue = QVariant(uint32_t(bitSet));
                break;
            default:
                break;
            }
            // A float, double or other type without a case above has no bits to set; rawValue
            // stays invalid and the bits are dropped.
            if (!rawValue.isValid()) {
                qCDebug(APMParameterMetaDataLog) << "Invalid type for bitmask, name:" << metaData->name() << " type:" << metaData->type();
                bitsOk = false;
                break;
            }
            QVariant bitValue;
            // Bits go through the full check and not just the type conversion used for the
            // choices. A single refusal drops the whole list.
            if (!metaData->convertAndValidateRaw(rawValue, false /* convertOnly */, bitValue, errorString)) {
                qCDebug(APMParameterMetaDataLog) << "Invalid bitmask value, name:" << metaData->name() << " type:" << metaData->type()
                                                 << " value:" << bitValue << " error:" << errorString;
                bitsOk = false;
                break;
            }
            bitStrings << bit.second;
            bitValues << bitValue;
        }
        if (bitsOk) {
            for (int i = 0; i < bitStrings.count(); i++) {
                metaData->addBitmaskInfo(bitStrings[i], bitValues[i]);
            }
        }
    }

    if (!rawMetaData->incrementSize.isEmpty()) {
        bool ok = false;
        const double increment = rawMetaData->incrementSize.toDouble(&ok);
        if (ok) {
            metaData->setRawIncrement(increment);
        } else {
            qCDebug(APMParameterMetaDataLog) << "Invalid value for increment, name:" << metaData->name()
                                             << " increment:" << rawMetaData->incrementSize;
        }
    }

    // PID gains want more precision than the default.
    if ((type == FactMetaData::valueTypeFloat || type == FactMetaData::valueTypeDouble)
        && (name.endsWith(QLatin1String("_P")) || name.endsWith(QLatin1String("_I")) || name.endsWith(QLatin1String("_D")))) {
        // Applies to floating point parameters alone: an integer parameter whose name ends in "_P"
        // keeps its default. The test uses the name as asked for, and small gains such as 0.00025
        // would lose digits with fewer places.
        metaData->setDecimalPlaces(6);
    }

    return metaData;
}

// Works on the file name alone and does not open the file. Both numbers are -1 when the name does
// not fit the pattern, so callers can tell a missing version from version 0.
void APMParameterMetaData::getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion)
{
    majorVersion = -1;
    minorVersion = -1;

    // "<name>.<major>.<minor>.xml", each version number of one or more digits.
    static const QRegularExpression versionPattern(QStringLiteral("^.*\\.(\\d+)\\.(\\d+)\\.xml$"));
    const QRegularExpressionMatch match = versionPattern.match(metaDataFile);
    // The leading part of the pattern is greedy, so the last two numbers before ".xml" count:
    // "Copter.4.5.xml" gives 4 and 5, "Copter.4.5.1.xml" gives 5 and 1.
    if (match.hasMatch()) {
        majorVersion = match.captured(1).toInt();
        minorVersion = match.captured(2).toInt();
    } else {
        qWarning().noquote() << QStringLiteral("Unable to parse version from parameter meta data file name: '%1'").arg(metaDataFile);
    }
}
