#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

/// One run of consecutive bytes of an Intel HEX image at a 16-bit flash address.
struct HexBlock {
    quint16     address = 0;
    QByteArray  bytes;
};

/// A firmware file made ready for the bootloader client: a raw binary file to program (".bin",
/// or the image decompressed from a ".px4"/".apj" JSON file) or the address blocks of an Intel
/// HEX file (".ihx", SiK radios). Loaded once on the GUI thread, then only read (also by the
/// upgrade worker thread).
class FirmwareImage : public QObject
{
    Q_OBJECT

public:
    explicit FirmwareImage(QObject* parent = nullptr);

    /// Loads the file for a board with the given id. Every report, failures included, goes out
    /// through statusMessage; false when the file cannot be flashed.
    bool load(const QString& imageFilename, uint32_t boardId);

    bool            imageIsBinFormat() const { return _binFormat; }
    QString         binFilename() const { return _binFile; }
    uint32_t        imageSize() const { return _imageSize; }
    int             hexBlockCount() const { return _hexBlocks.count(); }
    /// False when there is no block at index.
    bool            hexBlock(int index, HexBlock& block) const;

    /// The largest decompressed size a ".px4"/".apj" value may announce (16 MiB).
    static constexpr qint64 kMaxDecompressedSize = 16 * 1024 * 1024;
    /// The largest firmware file read (JSON or Intel HEX).
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
    /// The most blocks an Intel HEX image may have.
    static constexpr int kMaxHexBlocks = 65535;

signals:
    void errorMessage(const QString& errorString);
    void statusMessage(const QString& statusText);

private:
    bool _px4Load(const QString& imageFilename);
    bool _ihxLoad(const QString& imageFilename);
    bool _decompressJsonValue(const QJsonObject& jsonObject, const QString& sizeKey, const QString& bytesKey,
                              QByteArray& decompressedBytes);
    void _writeMetaData(const QJsonObject& jsonObject, const QString& sizeKey, const QString& bytesKey,
                        const QString& fileName, bool parameter);

    bool            _binFormat = false;
    uint32_t        _imageBoardId = 0;
    QString         _binFile;
    QList<HexBlock> _hexBlocks;
    uint32_t        _imageSize = 0;
};
