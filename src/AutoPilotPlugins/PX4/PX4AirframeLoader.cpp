/*
 * Loads the PX4 airframe list once per process, trying a cached XML file first and the compiled-in
 * one second. Each candidate is parsed into a table of its own, and that table replaces the shared
 * one after the parser has reported success. The parser walks the XML as a stream, with a position
 * value that says which elements may come next. Later calls return at once because of a
 * process-wide flag, while a failed load leaves the flag clear so that another call can try again.
 */
#include "PX4AirframeLoader.h"

#include "VyrApplication.h"

#include <QFile>
#include <QXmlStreamReader>

// The name is entered into the category register with the firmware plugins' categories.
Q_LOGGING_CATEGORY(PX4AirframeLoaderLog, "PX4AirframeLoaderLog")

namespace {

// Holds the table as a function-local static, which is built at the first call, so no other static
// object can reach it before it exists. The result is a mutable reference: a write through it
// changes what all callers see.
PX4AirframeLoader::AirframeTable& _table()
{
    static PX4AirframeLoader::AirframeTable table;
    return table;
}

// Kept apart from the table because an empty table does not prove that no load took place: a file
// with a valid version and no groups also loads successfully, and must not be read again on each
// call.
bool _loaded = false;

// Finds or creates the group, then appends. The picture is settled by the airframe that creates
// the record, so when two groups in the file share a name, their airframes merge and the first
// image is kept. A group without airframes gets no record.
void _addAirframe(PX4AirframeLoader::AirframeTable& table, const QString& group, const QString& image,
                  const QString& name, int autostartId)
{
    auto it = table.find(group);
    if (it == table.end()) {
        PX4AirframeLoader::AirframeGroup record;
        record.name = group;
        // QFile wants the ":" form of a resource path and QML the "qrc:" form. An image called
        // Plane is looked up as ":/qmlimages/Airframe/Plane" and stored as
        // "qrc:/qmlimages/Airframe/Plane"; a missing or empty one gets the AirframeUnknown
        // picture.
        const QString imageFile = QStringLiteral(":/qmlimages/Airframe/") + image;
        record.imageResource = (!image.isEmpty() && QFile::exists(imageFile))
            ? QStringLiteral("qrc") + imageFile
            : QStringLiteral("qrc:/qmlimages/Airframe/AirframeUnknown");
        it = table.insert(group, record);
    }
    it->airframes.append({name, autostartId});
}

}

PX4AirframeLoader::PX4AirframeLoader(QObject* parent)
    : QObject(parent)
{
}

const PX4AirframeLoader::AirframeTable& PX4AirframeLoader::airframeTable()
{
    return _table();
}

void PX4AirframeLoader::loadAirframeMetaData()
{
    if (_loaded) {
        return;
    }
    qCDebug(PX4AirframeLoaderLog) << "Loading PX4 airframe fact meta data";
    if (!_table().isEmpty()) {
        qCWarning(PX4AirframeLoaderLog) << "Internal error";
        return;
    }

    // A file is taken whole or not at all: a cached copy that does not read to its end leaves
    // nothing behind and the compiled-in file is read instead.
    const QString cached = VyrApplication::cachedAirframeMetaDataFile();
    QStringList candidates;
    if (!cached.isEmpty() && QFile::exists(cached)) {
        candidates.append(cached);
    }
    candidates.append(QString::fromLatin1(compiledInFile));
    for (const QString& fileName : qAsConst(candidates)) {
        qCDebug(PX4AirframeLoaderLog) << "Loading meta data file:" << fileName;
        if (!QFile::exists(fileName)) {
            qCWarning(PX4AirframeLoaderLog) << "Internal error";
            continue;
        }
        // Fresh for each candidate, because readAirframeFile leaves its partial entries behind on
        // an error.
        AirframeTable table;
        if (readAirframeFile(fileName, table)) {
            _table() = table;
            _loaded  = true;
            return;
        }
        qCWarning(PX4AirframeLoaderLog) << "Airframe file not loaded:" << fileName;
    }
}

bool PX4AirframeLoader::readAirframeFile(const QString& fileName, AirframeTable& table)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(PX4AirframeLoaderLog) << "Failed opening airframe XML";
        return false;
    }
    if (file.size() > maxFileBytes) {
        qCWarning(PX4AirframeLoaderLog) << "Badly formed XML" << "file too large";
        return false;
    }
    // Asks for one byte over the limit, 4194305, so that a file that grew after the size check
    // shows up as too long and is not silently cut at 4194304.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    file.close();
    if (bytes.size() > maxFileBytes) {
        qCWarning(PX4AirframeLoaderLog) << "Badly formed XML" << "file too large";
        return false;
    }

    QXmlStreamReader xml(bytes);
    // The normal path is None, InAirframes, VersionSeen, InGroup, InAirframe. Because groups are
    // accepted in VersionSeen alone, a version must come before the first group.
    enum class Position { None, InAirframes, VersionSeen, InGroup, InAirframe };
    Position position = Position::None;
    QString groupName;
    QString imageName;
    auto badlyFormed = [&xml]() {
        qCWarning(PX4AirframeLoaderLog) << "Badly formed XML" << xml.errorString();
        return false;
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The reader gives this token for malformed XML and for a document that stops early.
        if (token == QXmlStreamReader::Invalid) {
            return badlyFormed();
        }
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef element = xml.name();
            if (element == QLatin1String("airframes")) {
                if (position != Position::None) {
                    return badlyFormed();
                }
                position = Position::InAirframes;
            } else if (element == QLatin1String("version")) {
                if (position != Position::InAirframes) {
                    return badlyFormed();
                }
                bool isNumber = false;
                // Moves the reader past the closing version tag, so the end-element branch below
                // does not see it. The element reference taken above belongs to the earlier token
                // and is not used after this.
                const int version = xml.readElementText().toInt(&isNumber);
                if (!isNumber) {
                    return badlyFormed();
                }
                if (version < 1) {
                    qCDebug(PX4AirframeLoaderLog) << "Airframe version stamp too old, skipping load. Found:" << version
                                                  << "file:" << fileName;
                    return false;
                }
                position = Position::VersionSeen;
            } else if (element == QLatin1String("airframe_version_major") || element == QLatin1String("airframe_version_minor")) {
                // Read past.
            } else if (element == QLatin1String("airframe_group")) {
                if (position != Position::VersionSeen) {
                    qCDebug(PX4AirframeLoaderLog) << "Parameter version stamp not found, skipping load" << fileName;
                    return false;
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                if (!attributes.hasAttribute(QLatin1String("name")) || !attributes.hasAttribute(QLatin1String("image"))) {
                    return badlyFormed();
                }
                // toString makes copies, which must outlast the current token: the airframes that
                // follow are filed under these two strings.
                groupName = attributes.value(QLatin1String("name")).toString();
                imageName = attributes.value(QLatin1String("image")).toString();
                qCDebug(PX4AirframeLoaderLog) << "Found group: " << groupName;
                position = Position::InGroup;
            } else if (element == QLatin1String("airframe")) {
                if (position != Position::InGroup) {
                    return badlyFormed();
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                if (!attributes.hasAttribute(QLatin1String("name")) || !attributes.hasAttribute(QLatin1String("id"))) {
                    return badlyFormed();
                }
                const QString name = attributes.value(QLatin1String("name")).toString();
                const QString id = attributes.value(QLatin1String("id")).toString();
                bool idIsNumber = false;
                // The whole text must be a number: "4001" passes, while "4001x" rejects the file.
                const int autostartId = id.toInt(&idIsNumber);
                if (!idIsNumber) {
                    return badlyFormed();
                }
                qCDebug(PX4AirframeLoaderLog) << "Found airframe name:" << name << " type:" << groupName << " id:" << id;
                _addAirframe(table, groupName, imageName, name, autostartId);
                position = Position::InAirframe;
            } else if (position != Position::InAirframe) {
                // Unknown elements are ignored inside an airframe, where the file keeps further
                // details, but reject the file elsewhere.
                return badlyFormed();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Each closing tag steps back to the parent's position. After a group that is
            // VersionSeen, so the next group needs no version of its own.
            const QStringRef element = xml.name();
            if (element == QLatin1String("airframe")) {
                position = Position::InGroup;
            } else if (element == QLatin1String("airframe_group")) {
                position = Position::VersionSeen;
            } else if (element == QLatin1String("airframes")) {
                position = Position::InAirframes;
            }
        }
    }
    return true;
}
