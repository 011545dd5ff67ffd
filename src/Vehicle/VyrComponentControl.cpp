#include "VyrComponentControl.h"

#include "FTPManager.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"

#include <QFile>
#include <QQmlEngine>

#include <cstring>

VYR_LOGGING_CATEGORY(ComponentControlLog, "ComponentControlLog")

VyrComponentControl::VyrComponentControl(const mavlink_component_information_t* info, Vehicle* vehicle, int compID,
                                         QObject* parent)
    : FactGroup(0, parent)
    , _vehicle(vehicle)
    , _compID(compID)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    std::memset(&_info, 0, sizeof(_info));
    if (info) {
        _info      = *info;
        _infoValid = true;
    }
    if (vehicle) {
        _ftpManager = new FTPManager(vehicle);
        _ftpManager->setTargetComponentId(static_cast<uint8_t>(compID));
    }
}

VyrComponentControl::~VyrComponentControl()
{
    if (_ftpManager) {
        _ftpManager->deleteLater();
    }
}

void VyrComponentControl::setWidegetMinimized(bool minimized)
{
    _widegetMinimized = minimized;
    emit widegetMinimizedChanged();
}

void VyrComponentControl::init()
{
}

QString VyrComponentControl::getMetaDataURL()
{
    const char* uri = _info.general_metadata_uri;
    const size_t length = strnlen(uri, sizeof(_info.general_metadata_uri));
    return QString::fromUtf8(uri, static_cast<int>(length));
}

QString VyrComponentControl::cacheFileName()
{
    return QStringLiteral("component_def_file_%1.xml").arg(_compID);
}

uint32_t VyrComponentControl::definitionVersion()
{
    return _info.general_metadata_file_crc;
}

uint16_t VyrComponentControl::crc16(const QByteArray& data, uint16_t crc)
{
    // The MAVLink frame checksum, byte by byte: the library's one-call form stops at 64 KB.
    for (const char byte : data) {
        crc_accumulate(static_cast<uint8_t>(byte), &crc);
    }
    return crc;
}

bool VyrComponentControl::fileCrc16(const QString& path, uint16_t* crc)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    uint16_t value = 0xFFFF;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            return false;
        }
        value = crc16(chunk, value);
    }
    *crc = value;
    return true;
}

bool VyrComponentControl::_doesFileCrcMatchWithRemoteCrc(const QString& path)
{
    uint16_t crc = 0;
    if (!fileCrc16(path, &crc)) {
        qCDebug(ComponentControlLog) << "CRC calculation - File doesn't exist or couldn't be opened: File Name " << path;
        return false;
    }
    const uint16_t remote = static_cast<uint16_t>(definitionVersion() & 0xFFFFu);
    const bool match = crc == remote;
    qCDebug(ComponentControlLog) << (match ? "CRC Matched " : "CRC Not Matched ") << "for file " << path
                                 << " calculated CRC=" << crc << ": remote file CRC=" << remote;
    return match;
}
