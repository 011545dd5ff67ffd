#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QSerialPortInfo>
#include <QString>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(VyrSerialPortInfoLog)

/// One serial port as the platform describes it, plus the kind of board behind it according
/// to the USB board table ":/json/USBBoardInfo.json".
///
/// A port is normally a copy of a QSerialPortInfo. Tests stand in pseudo-terminals for serial
/// ports: since the platform does not list those, a port can also be described field by field
/// (Description) and the platform's port list can be replaced by a test source
/// (setPortSourceForTesting). The accessors below answer from whichever the port was made of.
class VyrSerialPortInfo : public QSerialPortInfo
{
public:
    enum BoardType_t {
        BoardTypePixhawk,
        BoardTypeSiKRadio,
        BoardTypePX4Flow,
        BoardTypeOpenPilot,
        BoardTypeRTKGPS,
        BoardTypeUnknown
    };

    /// A port as a test describes it.
    struct Description {
        QString portName;
        QString systemLocation;
        QString description;
        QString manufacturer;
        QString serialNumber;
        bool    hasVendorIdentifier     = false;
        quint16 vendorIdentifier        = 0;
        bool    hasProductIdentifier    = false;
        quint16 productIdentifier       = 0;
    };

    struct BoardInfo {
        int         vendorId;
        int         productId;
        BoardType_t boardType;
        QString     name;
    };
    struct BoardFallback {
        QString     regExp;
        BoardType_t boardType;
        bool        androidOnly;
    };
    /// The three lists of the board table, in file order.
    struct BoardTable {
        QList<BoardInfo>     boardInfo;
        QList<BoardFallback> descriptionFallback;
        QList<BoardFallback> manufacturerFallback;
    };

    VyrSerialPortInfo() = default;
    VyrSerialPortInfo(const QSerialPortInfo& info);
    explicit VyrSerialPortInfo(const Description& description);

    QString portName() const;
    QString systemLocation() const;
    QString description() const;
    QString manufacturer() const;
    QString serialNumber() const;
    bool    hasVendorIdentifier() const;
    quint16 vendorIdentifier() const;
    bool    hasProductIdentifier() const;
    quint16 productIdentifier() const;
    bool    isNull() const;

    /// True, with the board's type and name, when the board table knows this port; otherwise
    /// false with BoardTypeUnknown (the name is left as it was).
    bool lookupBoardInfo(BoardType_t& boardType, QString& name) const;

    /// The ports worth offering: the platform's list without system ports and without the
    /// second interfaces of a composite USB device.
    static QList<VyrSerialPortInfo> availablePorts();

    /// The translated display name of a board type.
    static QString boardTypeDisplayName(BoardType_t boardType);
    /// "Pixhawk", "PX4 Flow", "RTK GPS", "SiK Radio", "OpenPilot" (case-sensitive); else unknown.
    static BoardType_t boardClassStringToType(const QString& boardClass);

    /// Reads a board table file. Every fault is logged and stops the reading: what was read
    /// before it is kept, the rest is missing.
    static BoardTable readBoardTable(const QString& fileName);

    using PortSource = std::function<QList<VyrSerialPortInfo>()>;
    /// Replaces the platform's port list (before filtering) with @p source; an empty function
    /// restores the platform's list. For tests only.
    static void setPortSourceForTesting(PortSource source);

private:
    /// The process-wide board table, read from the resources once, on first use. It is
    /// complete before any thread can see it.
    static const BoardTable& _loadJsonData();
    static QList<VyrSerialPortInfo> _platformPorts();

    std::shared_ptr<const Description> _described;
};

Q_DECLARE_METATYPE(VyrSerialPortInfo)
