// The camera definition file: localisation, constants, settings with their options, exclusions,
// ranges and dependent reads, and the evaluation of exclusions, ranges and conditions when a
// setting changes.

#include "VyrCameraControl.h"

#include "Fact.h"
#include "FactMetaData.h"
#include "VyrCameraOptions.h"
#include "VyrCameraParamIO.h"
#include "VyrCommandController.h"
#include "VyrLoggingCategory.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QQmlEngine>
#include <QSet>

// Turns the XML definition of a camera into Facts with metadata, and afterwards narrows or widens
// what is offered as values change. Loading translates the raw bytes, parses the result, reads the
// constants and then the settings, and stops at the first step that returns false. The settings
// step also fills _exclusions, _ranges, _updateTriggers and the full option lists, which
// factChanged() later evaluates. Current values are compared with the definition through
// optionText(), so both sides are text. Ranges can be evaluated only after _processRanges() has
// converted their values to the type of the target setting.
VYR_LOGGING_CATEGORY(CameraControlVerboseLog, "CameraControlVerboseLog")

namespace {

const char* kDefinition     = "definition";
const char* kLocalization   = "localization";
const char* kLocale         = "locale";
const char* kStrings        = "strings";
const char* kParameters     = "parameters";
const char* kParameter      = "parameter";
const char* kUpdates        = "updates";
const char* kUpdate         = "update";
const char* kOptions        = "options";
const char* kOption         = "option";
const char* kExclusions     = "exclusions";
const char* kExclude        = "exclude";
const char* kParameterRanges = "parameterranges";
const char* kParameterRange = "parameterrange";
const char* kROption        = "roption";

/// The definition's type names, in the order of FactMetaData::ValueType_t.
const char* const kTypeNames[] = {
    "Uint8", "Int8", "Uint16", "Int16", "Uint32", "Int32", "Uint64", "Int64",
    "Float", "Double", "String", "Bool", "ElapsedSeconds", "Custom",
};

// Gives an empty string both for an absent attribute and for an empty one, so callers that must
// tell them apart ask hasAttribute() first.
QString attribute(const QDomNode& node, const char* name)
{
    return node.toElement().attribute(QLatin1String(name));
}

bool hasAttribute(const QDomNode& node, const char* name)
{
    return node.toElement().hasAttribute(QLatin1String(name));
}

/// The first element of that name below node (any depth, document order); null when none.
QDomElement firstBelow(const QDomNode& node, const char* name)
{
    const QDomNodeList list = node.toElement().elementsByTagName(QLatin1String(name));
    return list.isEmpty() ? QDomElement() : list.item(0).toElement();
}

/// A flag attribute: true for any value but "0"; fallback when absent.
bool flag(const QDomNode& node, const char* name, bool fallback)
{
    return hasAttribute(node, name) ? attribute(node, name) != QLatin1String("0") : fallback;
}

/// Text escaped so that it stays text (or an attribute value) wherever it is put in the XML.
QByteArray xmlEscaped(const QString& text)
{
    // toHtmlEscaped() covers "<", ">", "&" and the double quote, which are the characters that
    // could end a text or a double-quoted attribute value early.
    return text.toHtmlEscaped().toUtf8();
}

/// Replaces every occurrence of from by to, unless the result would be larger than limit bytes.
bool replaceBounded(QByteArray& data, const QByteArray& from, const QByteArray& to, int limit)
{
    // An empty pattern would match at every position and advance the counting loop by zero bytes,
    // so the loop would never end.
    if (from.isEmpty()) {
        return true;
    }
    qint64 count = 0;
    // Counts matches without overlap by stepping over the whole pattern, so that the size can be
    // worked out before anything is changed.
    for (int at = data.indexOf(from); at >= 0; at = data.indexOf(from, at + from.size())) {
        ++count;
    }
    if (count == 0) {
        return true;
    }
    // Works out the final size in 64 bits, so that many matches cannot overflow an int. With 1000
    // bytes, 3 matches and a pattern growing from 6 to 10 bytes, the result is 1000 + 3 * 4 =
    // 1012. Above the limit, data is left as it was.
    if (qint64(data.size()) + count * (qint64(to.size()) - qint64(from.size())) > qint64(limit)) {
        return false;
    }
    data.replace(from, to);
    return true;
}

// Checks the bounds on the raw bytes before the DOM is built, so a refused file never reaches
// setContent(). Both failures are logged here, and callers only pass the false on.
bool parseDocument(const QByteArray& data, QDomDocument& document)
{
    QString boundsError;
    if (!VyrCommandController::checkXmlBounds(data, &boundsError)) {
        qCCritical(CameraControlLog) << "Camera definition file refused:" << boundsError;
        return false;
    }
    QString errorMessage;
    int     errorLine = 0;
    if (!document.setContent(data, false /* namespaceProcessing */, &errorMessage, &errorLine)) {
        qCCritical(CameraControlLog) << "Unable to parse camera definition file on line:" << errorLine;
        qCCritical(CameraControlLog) << errorMessage;
        return false;
    }
    return true;
}

} // namespace

bool VyrCameraControl::_loadDefinitionFile(QByteArray& data)
{
    _loadCameraDefinitionFile(data);
    return true;
}

QString VyrCameraControl::_localeName() const
{
    return QLocale::system().name();
}

// The text form used to compare a setting's current value with values written in the definition.
// It depends on decimalPlaces, so changing the places of a setting can change which exclusions,
// ranges and conditions match. A null fact gives an empty string.
QString VyrCameraControl::optionText(Fact* fact)
{
    return fact ? fact->_variantToString(fact->rawValue(), fact->decimalPlaces()) : QString();
}

// ---- Loading -------------------------------------------------------------------------------

bool VyrCameraControl::_loadCameraDefinitionFile(QByteArray& data)
{
    // Must come before the parse below: the translation edits the bytes in data, and only a
    // document built from the edited bytes carries the translated texts.
    if (!_handleLocalization(data)) {
        return false;
    }
    QDomDocument document;
    if (!parseDocument(data, document)) {
        return false;
    }
    // At least one definition element is required, whereas a file without a parameters element is
    // still accepted by _loadSettings().
    const QDomNodeList definition = document.elementsByTagName(QLatin1String(kDefinition));
    if (definition.isEmpty() || !_loadConstants(definition)) {
        qCWarning(CameraControlLog) << "Unable to load camera constants from camera definition";
        return false;
    }
    if (!_loadSettings(document.elementsByTagName(QLatin1String(kParameters)))) {
        qCWarning(CameraControlLog) << "Unable to load camera parameters from camera definition";
        return false;
    }
    return true;
}

// Picks at most one locale entry: first an exact match, then the first entry of the same language.
// It returns false only when the file cannot be parsed. Having no localization section or no
// matching entry is a normal outcome that leaves data untranslated.
bool VyrCameraControl::_handleLocalization(QByteArray& data)
{
    QDomDocument document;
    if (!parseDocument(data, document)) {
        return false;
    }
    const QString system = _localeName();
    // Lower case and underscores on both sides let "pt-BR" in the file match "pt_BR" from the
    // system.
    QString locale = system.toLower();
    locale.replace(QLatin1Char('-'), QLatin1Char('_'));
    qCDebug(CameraControlLog) << "Current locale:" << locale;
    // For this locale the texts are used as they stand in the file, without looking at the
    // localization section.
    if (locale == QLatin1String("en_us")) {
        return true;
    }
    const QDomNodeList localization = document.elementsByTagName(QLatin1String(kLocalization));
    if (localization.isEmpty()) {
        return true;
    }
    const QDomNodeList locales = localization.item(0).toElement().elementsByTagName(QLatin1String(kLocale));
    for (int i = 0; i < locales.size(); ++i) {
        const QDomNode node = locales.item(i);
        if (!hasAttribute(node, "name")) {
            qCWarning(CameraControlLog) << "Localization entry is missing its name attribute";
            continue;
        }
        QString name = attribute(node, "name").toLower();
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (name == locale) {
            return _applyLocaleStrings(node, data);
        }
    }
    // Keeps the language with its separator: "de_at" becomes "de_", which accepts an entry named
    // "de_DE" when there is none for Austria. The first such entry in document order is taken.
    const QString language = locale.left(3);
    for (int i = 0; i < locales.size(); ++i) {
        const QDomNode node = locales.item(i);
        if (hasAttribute(node, "name") && attribute(node, "name").toLower().startsWith(language)) {
            return _applyLocaleStrings(node, data);
        }
    }
    qCWarning(CameraControlLog) << "No match for" << system << "in camera definition file";
    return true;
}

bool VyrCameraControl::_applyLocaleStrings(QDomNode locale, QByteArray& data)
{
    // Texts go into the raw bytes escaped, so that a translation holding "<", "&" or a quote
    // stays text and the file stays well-formed. The translated file must still pass the size
    // bound; one that would not is used untranslated.
    const QByteArray original = data;
    // These nodes belong to a document parsed earlier, so the edits to data in the loop do not
    // disturb the list being walked.
    const QDomNodeList strings = locale.toElement().elementsByTagName(QLatin1String(kStrings));
    for (int i = 0; i < strings.size(); ++i) {
        const QDomNode node = strings.item(i);
        if (!hasAttribute(node, "original") || !hasAttribute(node, "translated")) {
            continue;
        }
        // The DOM hands out unescaped text, while the search runs over raw bytes. The original is
        // therefore escaped again to look as it does in the file: "A & B" is searched for as "A
        // &amp; B".
        const QByteArray from = xmlEscaped(attribute(node, "original"));
        const QByteArray to   = xmlEscaped(attribute(node, "translated"));
        // The delimiters restrict a match to a complete double-quoted attribute value or a
        // complete element text. Translating "Auto" thus leaves "Auto ISO" alone, but it changes
        // every attribute whose whole value is "Auto", whatever the attribute is called.
        if (!replaceBounded(data, '"' + from + '"', '"' + to + '"', VyrCommandController::kMaxDefinitionBytes)
            || !replaceBounded(data, '>' + from + '<', '>' + to + '<', VyrCommandController::kMaxDefinitionBytes)) {
            qCWarning(CameraControlLog) << "Translated camera definition would be larger than"
                                        << VyrCommandController::kMaxDefinitionBytes << "bytes: left untranslated";
            // Also undoes the entries already applied, so the file is never left half translated.
            // Loading then goes on with the original texts.
            data = original;
            return true;
        }
    }
    return true;
}

// Reads only the first definition element. The version attribute and the model and vendor children
// are all required, and the children must be direct ones. infoChanged is emitted only when all
// three were found.
bool VyrCameraControl::_loadConstants(const QDomNodeList nodes)
{
    const QDomNode node = nodes.item(0);
    if (!node.hasAttributes() || !hasAttribute(node, "version")) {
        return false;
    }
    bool ok = false;
    const int version = attribute(node, "version").toInt(&ok, 10);
    // A version that is not a decimal integer counts as 0 and does not fail the load; only a
    // missing attribute does.
    _version = ok ? version : 0;
    const QDomElement model = node.firstChildElement(QStringLiteral("model"));
    if (model.isNull()) {
        return false;
    }
    _modelName = model.text();
    const QDomElement vendor = node.firstChildElement(QStringLiteral("vendor"));
    if (vendor.isNull()) {
        return false;
    }
    _vendor = vendor.text();
    emit infoChanged();
    return true;
}

// Works in two passes over the parameters: the first checks the names and collects the controls,
// the second builds metadata, options and Facts. The Facts are added to the camera only after both
// passes succeed. Any structural error goes through fail(), whereas a bad default, bound, step or
// option value is logged and left out.
bool VyrCameraControl::_loadSettings(const QDomNodeList nodes)
{
    // A definition without settings is valid. It returns before the camera group, the active list
    // and the signals further down are touched.
    if (nodes.isEmpty()) {
        return true;
    }
    const QDomNodeList parameters = nodes.item(0).toElement().elementsByTagName(QLatin1String(kParameter));

    // Nothing of a definition that fails part-way stays: what this load adds is kept aside and
    // taken over only at the end.
    const QStringList                  controlNames     = _controlNames;
    // Qt containers are implicitly shared, so these copies cost little until the originals are
    // modified.
    const QMap<QString, QStringList>   fullOptionNames  = _fullOptionNames;
    const QMap<QString, QVariantList>  fullOptionValues = _fullOptionValues;
    const QMap<QString, QStringList>   updateTriggers   = _updateTriggers;
    // Exclusions and ranges are only appended during the load, so the old count is enough to tell
    // which entries at the end are new.
    const int                          exclusionCount   = _exclusions.count();
    const int                          rangeCount       = _ranges.count();
    QList<Fact*>                       newFacts;
    QList<FactMetaData*>               newMetaData;
    // Puts the members back to their state before this load and returns false, so that callers can
    // write "return fail()". It frees only metadata already listed in newMetaData; an error raised
    // while metadata is still being built must delete that object first.
    auto fail = [&]() {
        _controlNames     = controlNames;
        _fullOptionNames  = fullOptionNames;
        _fullOptionValues = fullOptionValues;
        _updateTriggers   = updateTriggers;
        while (_exclusions.count() > exclusionCount) {
            delete _exclusions.takeLast();
        }
        while (_ranges.count() > rangeCount) {
            delete _ranges.takeLast();
        }
        // The map is keyed by name, so key() looks the entry up by its pointer. This is done
        // before the metadata is deleted, so that no dangling pointer stays in the map.
        for (FactMetaData* metaData : qAsConst(newMetaData)) {
            _nameToFactMetaDataMap.remove(_nameToFactMetaDataMap.key(metaData));
        }
        qDeleteAll(newFacts);
        qDeleteAll(newMetaData);
        return false;
    };

    // Checks that every parameter has a name before the second pass begins, which is why that pass
    // reads the name without testing it.
    for (int i = 0; i < parameters.size(); ++i) {
        const QDomNode parameter = parameters.item(i);
        if (!parameter.hasAttributes() || !hasAttribute(parameter, "name")) {
            qCCritical(CameraControlLog) << "Parameter entry missing parameter name";
            return fail();
        }
        // A setting is listed unless it says control="0"; an absent attribute counts as true.
        if (flag(parameter, "control", true)) {
            _controlNames.append(attribute(parameter, "name"));
        }
    }

    for (int i = 0; i < parameters.size(); ++i) {
        const QDomNode parameter = parameters.item(i);
        const QString name = attribute(parameter, "name");
        if (!hasAttribute(parameter, "type")) {
            qCCritical(CameraControlLog) << QStringLiteral("Parameter %1 missing parameter type").arg(name);
            return fail();
        }
        const bool control   = flag(parameter, "control", true);
        const bool readOnly  = flag(parameter, "readonly", false);
        const bool writeOnly = flag(parameter, "writeonly", false);
        if (readOnly && writeOnly) {
            qCCritical(CameraControlLog) << QStringLiteral("Parameter %1 cannot be both read only and write only").arg(name);
        }
        const QString typeName = attribute(parameter, "type");
        int typeIndex = -1;
        // The comparison ignores case, so "uint32" and "Uint32" both give index 4.
        for (int t = 0; t < int(sizeof(kTypeNames) / sizeof(kTypeNames[0])); ++t) {
            if (typeName.compare(QLatin1String(kTypeNames[t]), Qt::CaseInsensitive) == 0) {
                typeIndex = t;
                break;
            }
        }
        if (typeIndex < 0) {
            qCCritical(CameraControlLog) << QStringLiteral("Unknown type for parameter %1").arg(name);
            return fail();
        }
        // The table index is used directly as the enum value, so the table and the enum must be
        // kept in the same order. A type inserted in only one of them would shift every type after
        // it.
        const auto type = static_cast<FactMetaData::ValueType_t>(typeIndex);
        const QDomElement description = parameter.firstChildElement(QStringLiteral("description"));
        if (description.isNull()) {
            qCCritical(CameraControlLog) << QStringLiteral("Parameter %1 missing parameter description").arg(name);
            return fail();
        }

        const QStringList updates = _loadUpdateList(parameter);
        if (!updates.isEmpty()) {
            qCDebug(CameraControlVerboseLog) << "Parameter" << name << "requires updates for:" << updates;
            // Keyed by the setting whose change starts the reads; the list holds the settings to
            // be read again. _updateRanges() looks it up by the name of the changed fact.
            _updateTriggers[name].append(updates);
        }

        auto* metaData = new FactMetaData(type, name, this);
        // Keeps the QML engine from taking ownership and deleting an object that the camera still
        // refers to.
        QQmlEngine::setObjectOwnership(metaData, QQmlEngine::CppOwnership);
        metaData->setShortDescription(description.text());
        metaData->setLongDescription(description.text());
        // A custom type never gets a control, whatever its control attribute says.
        metaData->setHasControl(type == FactMetaData::valueTypeCustom ? false : control);
        metaData->setReadOnly(readOnly);
        metaData->setWriteOnly(writeOnly);

        const QDomElement options = firstBelow(parameter, kOptions);
        if (!options.isNull()) {
            // Searches at any depth but matches whole tag names, so the "roption" elements nested
            // inside an option's ranges are not picked up as options.
            const QDomNodeList optionList = options.elementsByTagName(QLatin1String(kOption));
            for (int o = 0; o < optionList.size(); ++o) {
                const QDomNode option = optionList.item(o);
                QString  optName;
                QString  optValue;
                QVariant optVariant;
                // False means that the option lacks its name or value attribute, which fails the
                // whole load. A value that merely does not fit the type returns true with an
                // invalid optVariant.
                if (!_loadNameValue(option, name, metaData, optName, optValue, optVariant)) {
                    // This metadata is not in newMetaData yet, so fail() would not free it.
                    delete metaData;
                    return fail();
                }
                if (!optVariant.isValid()) {
                    // A value the setting cannot hold is never offered (it would show as 0).
                    continue;
                }
                metaData->addEnumInfo(optName, optVariant);
                // Names and values are appended in pairs and must keep matching indexes. They are
                // the complete set that _updateRanges() restores once no range limits the setting.
                _fullOptionNames[name].append(optName);
                _fullOptionValues[name].append(optVariant);
                // Exclusions and ranges are read only for options that were kept, because a
                // dropped option has already moved on to the next one.
                const QStringList excluded = _loadExclusionList(option);
                if (!excluded.isEmpty()) {
                    qCDebug(CameraControlVerboseLog) << "New exclusions:" << name << optValue << excluded;
                    _exclusions.append(new VyrCameraOptionExclusion(this, name, optValue, excluded));
                }
                if (!_loadRanges(option, name, optValue)) {
                    delete metaData;
                    return fail();
                }
            }
        }

        QString error;
        QVariant typed;
        if (hasAttribute(parameter, "default")) {
            const QString text = attribute(parameter, "default");
            // Only converts the text to the setting's type. An unusable default is logged and
            // leaves the setting without one, which is handled where the Fact gets its first
            // value.
            if (!metaData->convertAndValidateRaw(text, true /* convertOnly */, typed, error)) {
                qCWarning(CameraControlLog) << "Invalid default value for" << name << " type:" << typeName
                                            << " value:" << text << " error:" << error;
            } else {
                metaData->setRawDefaultValue(typed);
            }
        }

        // The name is the key of the map, so metadata already registered under it is kept. The new
        // object has not been handed to the map or to newMetaData, hence the delete here.
        if (_nameToFactMetaDataMap.contains(name)) {
            qCWarning(CameraControlLog) << "Duplicate fact name:" << name;
            delete metaData;
            continue;
        }

        // The bounds are set after the options and the default have been converted, so those were
        // not checked against them. A bound that cannot be converted is logged and not set, and
        // the setting is still loaded.
        if (hasAttribute(parameter, "min")) {
            const QString text = attribute(parameter, "min");
            if (metaData->convertAndValidateRaw(text, true, typed, error)) {
                metaData->setRawMin(typed);
            } else {
                qCWarning(CameraControlLog) << "Invalid min value for" << name << " type:" << typeName << " value:" << text
                                            << " error:" << error;
            }
        }
        if (hasAttribute(parameter, "max")) {
            const QString text = attribute(parameter, "max");
            if (metaData->convertAndValidateRaw(text, true, typed, error)) {
                metaData->setRawMax(typed);
            } else {
                qCWarning(CameraControlLog) << "Invalid max value for" << name << " type:" << typeName << " value:" << text
                                            << " error:" << error;
            }
        }
        if (hasAttribute(parameter, "step")) {
            const QString text = attribute(parameter, "step");
            if (metaData->convertAndValidateRaw(text, true, typed, error)) {
                // The step is converted to the setting's type first and only then to double, so it
                // has to be a value that type can hold.
                metaData->setRawIncrement(typed.toDouble());
            } else {
                qCWarning(CameraControlLog) << "Invalid step value for" << name << " type:" << typeName << " value:" << text
                                            << " error:" << error;
            }
        }
        if (hasAttribute(parameter, "decimalPlaces")) {
            // Bounded: the places become the length of every text shown for the value.
            const QString text = attribute(parameter, "decimalPlaces");
            bool ok = false;
            const int places = text.toInt(&ok);
            // The text must convert to the setting's type and also be an integer from 0 to
            // kMaxDecimalPlaces. For example "2.5" fails toInt(), and "-1" fails the lower limit.
            if (metaData->convertAndValidateRaw(text, true, typed, error) && ok && places >= 0 && places <= kMaxDecimalPlaces) {
                metaData->setDecimalPlaces(places);
            } else {
                qCWarning(CameraControlLog) << "Invalid decimal places value for" << name << " type:" << typeName
                                            << " value:" << text << " error:" << error;
            }
        }
        if (hasAttribute(parameter, "unit")) {
            metaData->setRawUnits(attribute(parameter, "unit"));
        }
        qCDebug(CameraControlLog) << "New parameter:" << name << (readOnly ? "ReadOnly" : "Writable")
                                  << (writeOnly ? "WriteOnly" : "Readable");

        // From here on the metadata is covered by fail(), and a later parameter of the same name
        // is seen as a duplicate.
        _nameToFactMetaDataMap[name] = metaData;
        newMetaData.append(metaData);
        auto* fact = new Fact(_compID, name, type, this);
        QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
        fact->setMetaData(metaData);
        // Gives the Fact a value at once: the default, or 0 when none was given or it could not be
        // converted.
        if (metaData->defaultValueAvailable()) {
            fact->_containerSetRawValue(metaData->rawDefaultValue());
        } else {
            qCWarning(CameraControlLog) << "Attempt to access unavailable default value";
            fact->_containerSetRawValue(0);
        }
        // The Fact is kept aside, so fail() can simply delete it without having to take it out of
        // the camera.
        newFacts.append(fact);
    }

    // The whole definition has been read: its settings join the camera.
    for (Fact* fact : qAsConst(newFacts)) {
        _addCameraParameter(fact, false /* listed by the first pass */);
    }
    // Adds the group only if it is not there yet, so loading settings again does not add a second
    // one.
    if (!_nameToFactGroupMap.contains(QStringLiteral("camera"))) {
        _addFactGroup(this, QStringLiteral("camera"));
    }
    // Needs all settings to be in place, because an option may limit a setting that stands further
    // down in the definition.
    _processRanges();
    // Starts with all controls active; exclusions take effect when factChanged() next runs.
    _activeSettings = _controlNames;
    emit activeSettingsChanged();
    emit infoChanged();
    return true;
}

// Reports two kinds of trouble differently: false for a missing attribute, and true with an
// invalid optVariant for a value the type rejects. optName and optValue are filled in either way
// once both attributes exist.
bool VyrCameraControl::_loadNameValue(QDomNode option, const QString& paramName, FactMetaData* metaData,
                                      QString& optName, QString& optValue, QVariant& optVariant)
{
    if (!hasAttribute(option, "name")) {
        qCCritical(CameraControlLog) << QStringLiteral("Malformed option for parameter %1").arg(paramName);
        return false;
    }
    optName = attribute(option, "name");
    if (!hasAttribute(option, "value")) {
        qCCritical(CameraControlLog) << QStringLiteral("Malformed value for parameter %1").arg(paramName);
        return false;
    }
    optValue = attribute(option, "value");
    QString  error;
    QVariant typed;
    optVariant = QVariant();
    // Passes false for convertOnly, so the value is validated as well as converted. "Auto" as the
    // value of a Uint8 setting is logged and dropped, and the other options stay.
    if (metaData->convertAndValidateRaw(optValue, false, typed, error)) {
        optVariant = typed;
    } else {
        qCWarning(CameraControlLog) << "Invalid option value, name:" << paramName << " type:" << metaData->type()
                                    << " value:" << optValue << " error:" << error << "(option" << optName << "dropped)";
    }
    return true;
}

// Gives the names of the settings hidden while this option is selected. A missing section and
// empty entries both add nothing, so an empty result means there is nothing to exclude.
QStringList VyrCameraControl::_loadExclusionList(QDomNode option)
{
    QStringList names;
    const QDomElement exclusions = firstBelow(option, kExclusions);
    if (exclusions.isNull()) {
        return names;
    }
    const QDomNodeList list = exclusions.elementsByTagName(QLatin1String(kExclude));
    for (int i = 0; i < list.size(); ++i) {
        const QString text = list.item(i).toElement().text();
        if (!text.isEmpty()) {
            names.append(text);
        }
    }
    return names;
}

// Gives the names of the settings to read again after this one changes, skipping empty entries. An
// empty list means that the setting has no dependants.
QStringList VyrCameraControl::_loadUpdateList(QDomNode parameter)
{
    QStringList names;
    const QDomElement updates = firstBelow(parameter, kUpdates);
    if (updates.isNull()) {
        return names;
    }
    const QDomNodeList list = updates.elementsByTagName(QLatin1String(kUpdate));
    for (int i = 0; i < list.size(); ++i) {
        const QString text = list.item(i).toElement().text();
        if (!text.isEmpty()) {
            names.append(text);
        }
    }
    return names;
}

// Records which options another setting may offer while paramName has the value paramValue. The
// values stay text here, because the target may not have been read yet; _processRanges() converts
// them later. A malformed entry returns false, and ranges already appended are then removed by
// fail() in _loadSettings().
bool VyrCameraControl::_loadRanges(QDomNode option, const QString& paramName, const QString& paramValue)
{
    const QDomElement ranges = firstBelow(option, kParameterRanges);
    if (ranges.isNull()) {
        return true;
    }
    const QDomNodeList list = ranges.elementsByTagName(QLatin1String(kParameterRange));
    for (int i = 0; i < list.size(); ++i) {
        const QDomNode range = list.item(i);
        if (!hasAttribute(range, "parameter")) {
            qCCritical(CameraControlLog) << QStringLiteral("Malformed option range for parameter %1").arg(paramName);
            return false;
        }
        const QString target    = attribute(range, "parameter");
        // An absent condition reads as empty text, which _processCondition() treats as fulfilled.
        const QString condition = attribute(range, "condition");
        QStringList names;
        QStringList values;
        const QDomNodeList roptions = range.toElement().elementsByTagName(QLatin1String(kROption));
        for (int r = 0; r < roptions.size(); ++r) {
            const QDomNode roption = roptions.item(r);
            if (!hasAttribute(roption, "name")) {
                qCCritical(CameraControlLog) << QStringLiteral("Malformed roption for parameter %1").arg(paramName);
                return false;
            }
            if (!hasAttribute(roption, "value")) {
                qCCritical(CameraControlLog) << QStringLiteral("Malformed rvalue for parameter %1").arg(paramName);
                return false;
            }
            names.append(attribute(roption, "name"));
            values.append(attribute(roption, "value"));
        }
        // A range that lists no options would leave nothing to choose from, so none is created.
        if (!names.isEmpty()) {
            auto* limit = new VyrCameraOptionRange(this, paramName, paramValue, target, condition, names, values);
            _ranges.append(limit);
            qCDebug(CameraControlVerboseLog) << "New range limit:" << paramName << paramValue << target << condition
                                             << names << values;
        }
    }
    return true;
}

// Converts the option texts of each range to the type of its target setting. Afterwards
// optionNames, optionValues and optionVariants have equal length and matching indexes, which
// setEnumInfo() relies on in _updateRanges().
void VyrCameraControl::_processRanges()
{
    for (VyrCameraOptionRange* range : qAsConst(_ranges)) {
        // Variants that are present mark a range as converted, so a repeated call leaves it alone.
        // A range whose target does not exist is left as it is, and _updateRanges() skips it for
        // the same reason.
        if (!range->optionVariants.isEmpty() || !factExists(range->targetName)) {
            continue;
        }
        Fact* target = getFact(range->targetName);
        QStringList names;
        QStringList values;
        for (int i = 0; i < range->optionValues.count(); ++i) {
            QVariant typed;
            QString  error;
            if (target->metaData()->convertAndValidateRaw(range->optionValues[i], false, typed, error)) {
                names.append(range->optionNames[i]);
                values.append(range->optionValues[i]);
                range->optionVariants.append(typed);
            } else {
                // Dropped with its name, so that names and values stay in step.
                qCWarning(CameraControlLog) << "Invalid roption value, name:" << range->targetName << " type:"
                                            << target->type() << " value:" << range->optionValues[i] << " error:" << error;
            }
        }
        // If every value was rejected, the names end up empty as well, and _updateRanges() then
        // never applies this range as a limit.
        range->optionNames  = names;
        range->optionValues = values;
    }
}

// ---- Evaluation ----------------------------------------------------------------------------

void VyrCameraControl::factChanged(Fact* fact)
{
    _updateActiveList();
    _updateRanges(fact);
}

// Rebuilds the list from _controlNames each time, so a setting returns by itself as soon as no
// selected option excludes it. It needs no record of what was hidden before.
void VyrCameraControl::_updateActiveList()
{
    QStringList excluded;
    QSet<QString> excludedSet;
    for (const VyrCameraOptionExclusion* exclusion : qAsConst(_exclusions)) {
        if (factExists(exclusion->paramName) && optionText(getFact(exclusion->paramName)) == exclusion->paramValue) {
            // The list keeps every name, repeats included, for the log message; the set serves the
            // lookups below.
            excluded.append(exclusion->excludedNames);
            for (const QString& name : exclusion->excludedNames) {
                excludedSet.insert(name);
            }
        }
    }
    QStringList active;
    // Walking _controlNames keeps the definition's order, which also makes the comparison with the
    // previous list meaningful.
    for (const QString& name : qAsConst(_controlNames)) {
        if (!excludedSet.contains(name)) {
            active.append(name);
        }
    }
    // Signals are sent only for a real difference, and parametersReady is repeated only once
    // _paramComplete is set.
    if (active != _activeSettings) {
        qCDebug(CameraControlVerboseLog) << "Excluding" << excluded;
        _activeSettings = active;
        emit activeSettingsChanged();
        if (_paramComplete) {
            emit parametersReady();
        }
    }
}

// First decides, then applies. One pass finds the range that now limits each target, a second
// finds targets whose ranges no longer hold, and only then are the option lists replaced. Finally
// the dependent reads of the changed setting are queued.
void VyrCameraControl::_updateRanges(Fact* fact)
{
    if (!fact) {
        return;
    }
    const QString changed = fact->name();
    auto concerns = [&changed](const VyrCameraOptionRange* range) {
        // Looks for the name anywhere in the condition text, so a change of ISO concerns a range
        // with the condition "ISO>200" even if another setting decides that range.
        return range->paramName == changed || range->condition.contains(changed);
    };

    QMap<QString, VyrCameraOptionRange*> limited;
    QSet<QString> changedTargets;
    for (VyrCameraOptionRange* range : qAsConst(_ranges)) {
        // Once a range holds for a target, later ones are passed over, so the order in the
        // definition decides between ranges that hold at the same time.
        if (changedTargets.contains(range->targetName) || !concerns(range) || range->optionNames.isEmpty()) {
            continue;
        }
        if (!factExists(range->paramName) || !factExists(range->targetName)) {
            continue;
        }
        Fact* deciding = getFact(range->paramName);
        Fact* target   = getFact(range->targetName);
        // Both must hold: the deciding setting shows the range's value, and the extra condition is
        // true.
        if (optionText(deciding) == range->paramValue && _processCondition(range->condition)) {
            if (target->enumStrings() != range->optionNames) {
                limited.insert(range->targetName, range);
            }
            // Marked even when the options are already the right ones; otherwise the next pass
            // would take the target for unlimited and restore its full list.
            changedTargets.insert(range->targetName);
        }
    }

    QStringList restores;
    QSet<QString> handled;
    for (VyrCameraOptionRange* range : qAsConst(_ranges)) {
        if (changedTargets.contains(range->targetName) || !concerns(range) || !factExists(range->targetName)) {
            continue;
        }
        if (handled.contains(range->targetName)) {
            continue;
        }
        // Several ranges can share a target, so each target is examined once and queued for
        // restoring at most once.
        handled.insert(range->targetName);
        // Restores only a list that differs from the full one, which avoids resetting the options
        // on every change.
        if (getFact(range->targetName)->enumStrings() != _fullOptionNames.value(range->targetName)) {
            restores.append(range->targetName);
        }
    }

    QSet<QString> updated;
    for (auto it = limited.cbegin(); it != limited.cend(); ++it) {
        VyrCameraOptionRange* range = it.value();
        Fact* target = getFact(range->targetName);
        target->setEnumInfo(range->optionNames, range->optionVariants);
        if (!updated.contains(range->targetName)) {
            // The parameter's IO object holds its own copy of the options, so it is updated
            // together with the Fact. value() gives a null pointer when there is no such object.
            if (VyrCameraParamIO* io = _paramIOs.value(range->targetName)) {
                io->_optNames    = range->optionNames;
                io->_optVariants = range->optionVariants;
            }
            qCDebug(CameraControlVerboseLog) << "Limited set of options for:" << range->targetName << range->optionNames;
            updated.insert(range->targetName);
        }
    }
    for (const QString& name : qAsConst(restores)) {
        Fact* target = getFact(name);
        target->setEnumInfo(_fullOptionNames.value(name), _fullOptionValues.value(name));
        if (!updated.contains(name)) {
            if (VyrCameraParamIO* io = _paramIOs.value(name)) {
                io->_optNames    = _fullOptionNames.value(name);
                io->_optVariants = _fullOptionValues.value(name);
            }
            qCDebug(CameraControlVerboseLog) << "Restore full set of options for:" << name << _fullOptionNames.value(name);
            updated.insert(name);
        }
    }

    for (const QString& name : _updateTriggers.value(changed)) {
        // Each name is queued once, even if several settings changed in turn ask for the same
        // read.
        if (!_pendingUpdates.contains(name)) {
            _pendingUpdates.append(name);
        }
    }
    if (!_pendingUpdates.isEmpty()) {
        _later(500, &VyrCameraControl::_requestParamUpdates);
    }
}

// Evaluates tests separated by spaces strictly from left to right, without precedence: "A=1 OR B=2
// AND C=3" means (A=1 OR B=2) AND C=3. If A is 1, the test of B is skipped and the result is that
// of C=3. An empty condition is true. A test must not contain spaces itself, as in "ISO>200".
bool VyrCameraControl::_processCondition(const QString& condition)
{
    qCDebug(CameraControlVerboseLog) << "_processCondition(" << condition << ")";
    const QStringList parts = condition.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return true;
    }
    bool result = _processConditionTest(parts[0]);
    // Takes an operator and the test after it in each step; an operator at the end with no test
    // behind it is ignored.
    for (int i = 1; i + 1 < parts.count(); i += 2) {
        // Any word other than AND, in either case, is treated as OR.
        const bool isAnd = parts[i].toUpper() == QLatin1String("AND");
        // A test runs only when it can still change the result: after AND while the result is
        // true, after OR while it is false.
        if (isAnd && result) {
            result = _processConditionTest(parts[i + 1]);
        } else if (!isAnd && !result) {
            result = _processConditionTest(parts[i + 1]);
        }
    }
    return result;
}

// Evaluates one test of the form name, operator, value, with the setting's name on the left. A
// test that cannot be split into two parts, or that names an unknown setting, is logged and counts
// as false, so a range depending on it does not apply.
bool VyrCameraControl::_processConditionTest(const QString& test)
{
    qCDebug(CameraControlVerboseLog) << "_processConditionTest(" << test << ")";
    enum Op { NotEqual, Equal, Greater, Less };
    // The order matters: "!=" contains "=", so it has to be tried first. Otherwise "MODE!=1" would
    // be split into "MODE!" and "1".
    static const struct { const char* text; Op op; } kOperators[] = {
        {"!=", NotEqual}, {"=", Equal}, {">", Greater}, {"<", Less},
    };
    int found = -1;
    // The bound must equal the number of entries in kOperators.
    for (int i = 0; i < 4; ++i) {
        if (test.contains(QLatin1String(kOperators[i].text))) {
            found = i;
            break;
        }
    }
    // Empty parts are dropped, so "ISO=" yields one part and is rejected, as is "A=1=2" with
    // three.
    const QStringList parts = found < 0 ? QStringList()
                                        : test.split(QLatin1String(kOperators[found].text), Qt::SkipEmptyParts);
    if (parts.count() != 2) {
        qCWarning(CameraControlLog) << "Invalid condition" << test;
        return false;
    }
    if (!factExists(parts[0])) {
        qCWarning(CameraControlLog) << "Invalid condition parameter:" << parts[0] << "in" << test;
        return false;
    }
    const QString current = optionText(getFact(parts[0]));
    // Numbers compare as numbers (1600 is above 200); anything else as text.
    bool currentIsNumber = false;
    bool otherIsNumber   = false;
    const double currentNumber = current.toDouble(&currentIsNumber);
    const double otherNumber   = parts[1].toDouble(&otherIsNumber);
    int order = 0;
    // Needs both sides to be numbers, so "0.5" equals "0.50". If only one side is a number, both
    // are compared as text, case-sensitively, and Greater and Less then follow character order.
    if (currentIsNumber && otherIsNumber) {
        order = currentNumber < otherNumber ? -1 : (currentNumber > otherNumber ? 1 : 0);
    } else {
        order = current.compare(parts[1]);
    }
    switch (kOperators[found].op) {
    case NotEqual: return order != 0;
    case Equal:    return order == 0;
    case Greater:  return order > 0;
    case Less:     return order < 0;
    }
    return false;
}
