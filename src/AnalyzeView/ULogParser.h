#pragma once

#include "CaptureRecord.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QString>

/// Reads the camera captures ("camera_capture" messages) of a ULog flight log held in memory.
/// Never reads past the file: a record that does not fit into the file or into its own size
/// limits is skipped. One object per file; no signals.
class ULogParser
{
    Q_DECLARE_TR_FUNCTIONS(ULogParser)

public:
    /// Appends one record per capture; false with a message when none can be read.
    bool readCaptureRecords(QByteArray& log, QList<CaptureRecord*>& records, QString& errorMessage);

    /// The byte size of a ULog field type; 0 (with a warning) for an unknown type.
    int sizeOfType(QString& typeName);

    /// Fills the field offsets of the "camera_capture" message from the field part of its
    /// format record.
    void parseFieldList(QString& fields);

    const QMap<QString, int>& fieldOffsets() const { return _cameraCaptureOffsets; }

    /// The largest payload of an 'A' record whose name fits the reading buffer.
    static constexpr int kMaxAddMessagePayload = 258;
    /// The largest payload of an 'F' record whose text fits the reading buffer.
    static constexpr int kMaxFormatPayload = 2096;

private:
    QMap<QString, int> _cameraCaptureOffsets;
    QString            _unknownType;   ///< the first unknown field type of "camera_capture"
    int                _cameraCaptureMsgID = 0;
    static constexpr char kULogMagic[] = { 'U', 'L', 'o', 'g', 0x01, 0x12, 0x35, 0 };
};
