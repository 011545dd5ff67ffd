#pragma once

#include "FactGroup.h"
#include "MAVLinkLib.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QVector>

class FTPManager;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(ComponentControlLog)

/// One MAVLink component of the vehicle that describes command buttons in a definition file named
/// by its COMPONENT_INFORMATION. It owns an FTP client of its own aimed at the component; the
/// component manager hands it the component's FTP replies.
///
/// The definition hooks (URL, cache file name, check value, parsing) are virtual so that a camera
/// can reuse the download and cache machinery.
class VyrComponentControl : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(bool widegetMinimized READ widegetMinimized WRITE setWidegetMinimized NOTIFY widegetMinimizedChanged)

public:
    /// info may be null: the record then stays zero.
    VyrComponentControl(const mavlink_component_information_t* info, Vehicle* vehicle, int compID, QObject* parent = nullptr);
    ~VyrComponentControl() override;

    int          compID() const     { return _compID; }
    Vehicle*     vehicle() const    { return _vehicle; }
    /// The control's own FTP client, aimed at the component; null without a vehicle.
    FTPManager*  ftpManager() const { return _ftpManager; }
    bool         infoValid() const  { return _infoValid; }
    const mavlink_component_information_t& info() const { return _info; }

    bool widegetMinimized() const { return _widegetMinimized; }
    /// Always notifies, also when the value does not change.
    void setWidegetMinimized(bool minimized);

    /// Called once by the creator right after construction.
    virtual void init();

    /// The definition file's URL: general_metadata_uri up to its first NUL (never past the
    /// field); empty when the field starts with NUL.
    virtual QString  getMetaDataURL();
    /// The cache file's name for a definition fetched over HTTP.
    virtual QString  cacheFileName();
    /// The advertised check value of the definition file.
    virtual uint32_t definitionVersion();

    /// CRC-16/MCRF4XX (initial 0xFFFF, reflected polynomial 0x1021, no final XOR) of data.
    static uint16_t crc16(const QByteArray& data, uint16_t crc = 0xFFFF);
    /// The same over a whole file, read in pieces (any size); false when it cannot be read.
    static bool     fileCrc16(const QString& path, uint16_t* crc);

    /// True when the file exists, reads and its CRC equals the low 16 bits of definitionVersion().
    bool _doesFileCrcMatchWithRemoteCrc(const QString& path);

signals:
    void dataReady(QByteArray data);
    void widegetMinimizedChanged();

protected:
    Vehicle*                        _vehicle;
    int                             _compID;
    mavlink_component_information_t _info;
    bool                            _infoValid = false;
    bool                            _widegetMinimized = false;
    FTPManager*                     _ftpManager = nullptr;
};
