#pragma once

#include "CaptureRecord.h"

#include <QByteArray>
#include <QtGlobal>

/// The two EXIF operations of geotagging on a JPEG held in memory: the time at which the camera
/// took the photo, and the insertion of GPS tags. Static, without state; usable from any thread.
class ExifParser
{
public:
    /// The DateTimeDigitized of the EXIF data, taken as local time, in milliseconds since
    /// 1970; -1 when it cannot be read or decoded. `buf` may hold only the head of the file
    /// (the segments up to and including the EXIF data).
    static qint64 readTime(QByteArray& buf);

    /// Replaces the GPS data of the image's EXIF by the capture's position (eight entries,
    /// datum "WGS-84"); every other EXIF entry is kept. False, `buf` unchanged, when the image
    /// is no JPEG with EXIF data, the position is out of range or the result would not keep
    /// every other entry (for example an EXIF segment that would grow past its size limit).
    static bool writeGpsTags(QByteArray& buf, const CaptureRecord& record);
};
