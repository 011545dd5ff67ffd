/*
 * Lists the serial ports to offer and tells which kind of board is behind a port. A port's data
 * comes either from QSerialPortInfo or from a Description, which takes precedence in the accessors
 * when present. availablePorts takes the raw list from a replaceable source or from the system
 * listing and filters it. lookupBoardInfo compares a port with a table read from a JSON resource
 * on first use, by USB ids first and by regular expressions on its texts after that. The table
 * does not change once built, so threads read it without a lock, while the port source is guarded
 * by a mutex.
 */
#include "VyrSerialPortInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegExp>
#include <QSet>

#include <mutex>

#include "JsonHelper.h"
#include "VyrSerialPortListing.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(VyrSerialPortInfoLog, "VyrSerialPortInfoLog")

namespace {

// The leading colon names a Qt resource, so the table is built into the program and not read from
// disk.
const char* const kBoardInfoFile                = ":/json/USBBoardInfo.json";
const char* const kBoardInfoFileType            = "USBBoardInfo";
const char* const kBoardInfoKey                 = "boardInfo";
const char* const kDescriptionFallbackKey       = "boardDescriptionFallback";
const char* const kManufacturerFallbackKey      = "boardManufacturerFallback";

// Guards s_portSource, which may be set on one thread while another lists the ports.
std::mutex                      s_portSourceMutex;
VyrSerialPortInfo::PortSource   s_portSource;

// Stops at the first bad entry and returns false; the entries before it stay in the list.
bool readFallbackArray(const QJsonArray& array, QList<VyrSerialPortInfo::BoardFallback>& list)
{
    for (const QJsonValue& value : array) {
        if (!value.isObject()) {
            qWarning() << "Entry in boardFallback array is not object";
            return false;
        }
        const QJsonObject object = value.toObject();
        const QList<JsonHelper::KeyCheck> keys = {
            { QStringLiteral("regExp"),      QJsonValue::String, true },
            { QStringLiteral("boardClass"),  QJsonValue::String, true },
            { QStringLiteral("androidOnly"), QJsonValue::Bool,   false },
        };
        QString errorString;
        if (!JsonHelper::checkKeys(object, keys, errorString)) {
            qWarning() << errorString;
            return false;
        }
        const QString boardClass = object[QStringLiteral("boardClass")].toString();
        const VyrSerialPortInfo::BoardType_t boardType = VyrSerialPortInfo::boardClassStringToType(boardClass);
        if (boardType == VyrSerialPortInfo::BoardTypeUnknown) {
            qWarning() << "Bad board class" << boardClass;
            return false;
        }
        // androidOnly is optional and counts as false when absent.
        list.append({ object[QStringLiteral("regExp")].toString(), boardType,
                      object[QStringLiteral("androidOnly")].toBool(false) });
    }
    return true;
}

// The first matching entry wins, so the order in the JSON file matters. boardType and name are
// written only on a match.
bool fallbackMatches(const QList<VyrSerialPortInfo::BoardFallback>& list, const QString& text,
                     VyrSerialPortInfo::BoardType_t& boardType, QString& name)
{
    for (const VyrSerialPortInfo::BoardFallback& fallback : list) {
        // A fresh expression per use: the table is shared between threads.
        const QRegExp regExp(fallback.regExp, Qt::CaseInsensitive);
        // The expression may match anywhere in the text unless it is anchored. Entries marked
        // androidOnly are passed over here, even when they match.
        if (text.contains(regExp) && !fallback.androidOnly) {
            boardType = fallback.boardType;
            name = VyrSerialPortInfo::boardTypeDisplayName(boardType);
            return true;
        }
    }
    return false;
}

} // namespace

VyrSerialPortInfo::VyrSerialPortInfo(const QSerialPortInfo& info)
    : QSerialPortInfo(info)
{
}

// The Description is shared and const, so copies of this port refer to the same data and none can
// change it for the others.
VyrSerialPortInfo::VyrSerialPortInfo(const Description& description)
    : _described(std::make_shared<const Description>(description))
{
}

// These accessors hide those of QSerialPortInfo, which are not virtual. A call through a reference
// to the base class therefore bypasses the Description.
QString VyrSerialPortInfo::portName() const         { return _described ? _described->portName : QSerialPortInfo::portName(); }
QString VyrSerialPortInfo::systemLocation() const   { return _described ? _described->systemLocation : QSerialPortInfo::systemLocation(); }
QString VyrSerialPortInfo::description() const      { return _described ? _described->description : QSerialPortInfo::description(); }
QString VyrSerialPortInfo::manufacturer() const     { return _described ? _described->manufacturer : QSerialPortInfo::manufacturer(); }
QString VyrSerialPortInfo::serialNumber() const     { return _described ? _described->serialNumber : QSerialPortInfo::serialNumber(); }
bool    VyrSerialPortInfo::hasVendorIdentifier() const  { return _described ? _described->hasVendorIdentifier : QSerialPortInfo::hasVendorIdentifier(); }
quint16 VyrSerialPortInfo::vendorIdentifier() const     { return _described ? _described->vendorIdentifier : QSerialPortInfo::vendorIdentifier(); }
bool    VyrSerialPortInfo::hasProductIdentifier() const { return _described ? _described->hasProductIdentifier : QSerialPortInfo::hasProductIdentifier(); }
quint16 VyrSerialPortInfo::productIdentifier() const    { return _described ? _described->productIdentifier : QSerialPortInfo::productIdentifier(); }

bool VyrSerialPortInfo::isNull() const
{
    // A described port is null only when both texts are empty; a name or a location alone is
    // enough.
    return _described ? _described->systemLocation.isEmpty() && _described->portName.isEmpty() : QSerialPortInfo::isNull();
}

// Translated at each call, so the text follows the translator installed at that moment.
QString VyrSerialPortInfo::boardTypeDisplayName(BoardType_t boardType)
{
    switch (boardType) {
    case BoardTypePixhawk:      return QCoreApplication::translate("VyrSerialPortInfo", "Pixhawk");
    case BoardTypeSiKRadio:     return QCoreApplication::translate("VyrSerialPortInfo", "SiK Radio");
    case BoardTypePX4Flow:      return QCoreApplication::translate("VyrSerialPortInfo", "PX4 Flow");
    case BoardTypeOpenPilot:    return QCoreApplication::translate("VyrSerialPortInfo", "OpenPilot");
    case BoardTypeRTKGPS:       return QCoreApplication::translate("VyrSerialPortInfo", "RTK GPS");
    // Listed in place of a default label, so that a compiler which checks enum switches can point
    // out a new type without a name.
    case BoardTypeUnknown:      break;
    }
    return QCoreApplication::translate("VyrSerialPortInfo", "Unknown");
}

// The comparison is exact and case-sensitive: "pixhawk" gives BoardTypeUnknown, which the table
// readers treat as an error. The texts are the file's vocabulary and stay untranslated, unlike the
// display names.
VyrSerialPortInfo::BoardType_t VyrSerialPortInfo::boardClassStringToType(const QString& boardClass)
{
    static const struct { const char* text; BoardType_t type; } classes[] = {
        { "Pixhawk",   BoardTypePixhawk },
        { "PX4 Flow",  BoardTypePX4Flow },
        { "RTK GPS",   BoardTypeRTKGPS },
        { "SiK Radio", BoardTypeSiKRadio },
        { "OpenPilot", BoardTypeOpenPilot },
    };
    for (const auto& entry : classes) {
        if (boardClass == QLatin1String(entry.text)) {
            return entry.type;
        }
    }
    return BoardTypeUnknown;
}

// On an error the table is returned as far as it was filled. If the third boardInfo entry is bad,
// the result holds two boards and no fallbacks; an error before the first entry leaves it empty.
VyrSerialPortInfo::BoardTable VyrSerialPortInfo::readBoardTable(const QString& fileName)
{
    BoardTable table;

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Unable to open board info json:" << file.errorString();
        return table;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qWarning() << "Unable to parse board info json:" << parseError.errorString();
        return table;
    }
    const QJsonObject root = doc.object();

    QString errorString;
    int version = 0;
    if (!JsonHelper::checkFileHeader(root, QString::fromLatin1(kBoardInfoFileType), 1, 1, version, errorString)) {
        qWarning() << errorString;
        return table;
    }
    const QList<JsonHelper::KeyCheck> rootKeys = {
        { QString::fromLatin1(kBoardInfoKey),            QJsonValue::Array, true },
        { QString::fromLatin1(kDescriptionFallbackKey),  QJsonValue::Array, true },
        { QString::fromLatin1(kManufacturerFallbackKey), QJsonValue::Array, true },
    };
    if (!JsonHelper::checkKeys(root, rootKeys, errorString)) {
        qWarning() << errorString;
        return table;
    }

    for (const QJsonValue& value : root[QLatin1String(kBoardInfoKey)].toArray()) {
        if (!value.isObject()) {
            qWarning() << "Entry in boardInfo array is not object";
            return table;
        }
        const QJsonObject object = value.toObject();
        const QList<JsonHelper::KeyCheck> keys = {
            { QStringLiteral("vendorID"),   QJsonValue::Double, true },
            { QStringLiteral("productID"),  QJsonValue::Double, true },
            { QStringLiteral("boardClass"), QJsonValue::String, true },
            { QStringLiteral("name"),       QJsonValue::String, true },
        };
        if (!JsonHelper::checkKeys(object, keys, errorString)) {
            qWarning() << errorString;
            return table;
        }
        const QString boardClass = object[QStringLiteral("boardClass")].toString();
        const BoardType_t boardType = boardClassStringToType(boardClass);
        if (boardType == BoardTypeUnknown) {
            qWarning() << "Bad board class" << boardClass;
            return table;
        }
        // toInt gives 0 for a number that is not whole, and a product id of 0 matches every
        // product of the vendor in lookupBoardInfo.
        table.boardInfo.append({ object[QStringLiteral("vendorID")].toInt(), object[QStringLiteral("productID")].toInt(),
                                 boardType, object[QStringLiteral("name")].toString() });
    }

    // A bad description entry ends the reading here, so the manufacturer list then stays empty.
    if (!readFallbackArray(root[QLatin1String(kDescriptionFallbackKey)].toArray(), table.descriptionFallback)) {
        return table;
    }
    // The result is not needed: the table is returned with whatever entries were accepted.
    readFallbackArray(root[QLatin1String(kManufacturerFallbackKey)].toArray(), table.manufacturerFallback);
    return table;
}

const VyrSerialPortInfo::BoardTable& VyrSerialPortInfo::_loadJsonData()
{
    // Read once per process, also when the read fails. A function-local static is built
    // completely before any caller, on any thread, gets to see it.
    static const BoardTable table = readBoardTable(QString::fromLatin1(kBoardInfoFile));
    return table;
}

// On false boardType is BoardTypeUnknown, but name keeps the value the caller passed in.
bool VyrSerialPortInfo::lookupBoardInfo(BoardType_t& boardType, QString& name) const
{
    boardType = BoardTypeUnknown;
    const BoardTable& table = _loadJsonData();

    if (isNull()) {
        return false;
    }

    // A missing id is compared as 0, so a port without a vendor id can match only an entry whose
    // vendor id is 0.
    const int vendorId = hasVendorIdentifier() ? vendorIdentifier() : 0;
    const int productId = hasProductIdentifier() ? productIdentifier() : 0;
    for (const BoardInfo& info : table.boardInfo) {
        // The first match wins, so an entry for one product has to stand before its vendor's entry
        // with product 0. If vendor 100 with product 0 came first, it would also take a port with
        // ids 100 and 7 from a later entry for 100 and 7.
        if (info.vendorId == vendorId && (info.productId == productId || info.productId == 0)) {
            boardType = info.boardType;
            name = info.name;
            return true;
        }
    }

    // The texts are consulted only when no id matched, and the description goes before the
    // manufacturer.
    if (fallbackMatches(table.descriptionFallback, description(), boardType, name)) {
        return true;
    }
    if (fallbackMatches(table.manufacturerFallback, manufacturer(), boardType, name)) {
        return true;
    }
    return false;
}

// Applies to listings begun after this call. An empty function brings back the system listing.
void VyrSerialPortInfo::setPortSourceForTesting(PortSource source)
{
    std::lock_guard<std::mutex> lock(s_portSourceMutex);
    s_portSource = std::move(source);
}

QList<VyrSerialPortInfo> VyrSerialPortInfo::_platformPorts()
{
    PortSource source;
    {
        std::lock_guard<std::mutex> lock(s_portSourceMutex);
        // Copied under the lock but called after it is released: a slow source then blocks nobody,
        // and a source that itself calls setPortSourceForTesting does not deadlock on the mutex,
        // which is not recursive.
        source = s_portSource;
    }
    if (source) {
        return source();
    }
    // Listed afresh only when the machine's ttys may have changed (see VyrSerialPortListing).
    return VyrSerialPortListing::system().ports();
}

// Applies two filters, system ports first and repeated ports of one device second, and keeps the
// order of the platform's list.
QList<VyrSerialPortInfo> VyrSerialPortInfo::availablePorts()
{
    static const char* const systemPorts[] = {
        "tty.MALS", "tty.SOC", "tty.Bluetooth-Incoming-Port", "tty.usbserial", "tty.usbmodem"
    };

    QList<VyrSerialPortInfo> list;
    QMap<QPair<quint16, quint16>, QSet<QString>> seenSerialNumbers;

    for (const VyrSerialPortInfo& port : _platformPorts()) {
        const QString location = port.systemLocation();
        bool systemPort = false;
        for (const char* marker : systemPorts) {
            // The marker may stand anywhere in the location: "/dev/tty.usbmodem101" is dropped,
            // while its macOS counterpart "/dev/cu.usbmodem101" stays.
            if (location.contains(QLatin1String(marker), Qt::CaseSensitive)) {
                systemPort = true;
                break;
            }
        }
        // Comes before the serial number is noted, so a dropped tty entry does not cause its cu
        // counterpart to be taken for a repeat.
        if (systemPort) {
            continue;
        }

        const QString serial = port.serialNumber();
        // A device is identified only by both ids together with a serial number. An empty one or
        // "0" cannot tell two units apart, so such ports are all kept.
        if (port.hasVendorIdentifier() && port.hasProductIdentifier() && !serial.isEmpty() && serial != QLatin1String("0")) {
            // Creates an empty set for a new pair of ids. Serial numbers are compared only within
            // the same vendor and product.
            QSet<QString>& serials = seenSerialNumbers[qMakePair(port.vendorIdentifier(), port.productIdentifier())];
            // The first port listed stands for the device: of two ports with the same ids and
            // serial "A1" the second is skipped, while one with serial "B2" is kept.
            if (serials.contains(serial)) {
                qCDebug(VyrSerialPortInfoLog) << "Skipping secondary port on same device" << port.portName()
                                              << port.vendorIdentifier() << port.productIdentifier() << serial;
                continue;
            }
            serials.insert(serial);
        }
        list.append(port);
    }
    return list;
}
