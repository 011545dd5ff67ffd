#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

/// Files a firmware download serves in the upgrade tests.
namespace FirmwareTestFiles {

/// bytes compressed by the system's gzip, as a manifest download serves them.
inline QByteArray gzipped(const QByteArray& bytes)
{
    QProcess process;
    process.start(QStringLiteral("gzip"), { QStringLiteral("-c") });
    process.write(bytes);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

/// A ".px4" file for the board id holding an image of `size` bytes of a fixed pattern.
inline QByteArray px4File(int boardId, int size)
{
    QByteArray image(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        image[i] = static_cast<char>((i * 5 + 2) & 0xFF);
    }
    QJsonObject json;
    json["board_id"] = boardId;
    json["image"] = QString::fromLatin1(qCompress(image).mid(4).toBase64());
    json["image_size"] = size;
    return QJsonDocument(json).toJson();
}

} // namespace FirmwareTestFiles
