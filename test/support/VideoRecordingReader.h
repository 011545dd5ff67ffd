#pragma once

#include <QString>

/// What a demuxer reads back from a recording file.
struct VideoRecordingContents {
    bool    ok = false;
    int     buffers = 0;
    bool    firstIsKeyframe = false;  ///< the first buffer is no delta unit
    qint64  firstPts = -1;  ///< ns
    qint64  end = -1;       ///< ns, the last buffer's end
    QString error;

    /// Seconds between the first and the end of the last buffer.
    double seconds() const { return (ok && firstPts >= 0 && end >= firstPts) ? double(end - firstPts) / 1e9 : 0.0; }
};

/// Demuxes a recording (any container GStreamer's parsebin reads) to its end; bounded by 30 s.
VideoRecordingContents readVideoRecording(const QString& path);
