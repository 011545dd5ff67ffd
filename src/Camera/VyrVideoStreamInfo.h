#pragma once

#include "MAVLinkLib.h"

#include <QObject>
#include <QString>

/// One video stream of a MAVLink camera as its VIDEO_STREAM_INFORMATION describes it, kept fresh
/// by VIDEO_STREAM_STATUS. Owned by the camera control; QML only reads it.
class VyrVideoStreamInfo : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString  uri         READ uri         NOTIFY infoChanged)
    Q_PROPERTY(QString  name        READ name        NOTIFY infoChanged)
    Q_PROPERTY(int      streamID    READ streamID    NOTIFY infoChanged)
    Q_PROPERTY(int      type        READ type        NOTIFY infoChanged)
    Q_PROPERTY(double   aspectRatio READ aspectRatio NOTIFY infoChanged)
    Q_PROPERTY(double   hfov        READ hfov        NOTIFY infoChanged)
    Q_PROPERTY(bool     isThermal   READ isThermal   NOTIFY infoChanged)

public:
    VyrVideoStreamInfo(QObject* parent, const mavlink_video_stream_information_t* info);

    /// The stream's URI as announced, up to its first NUL (never past the field).
    QString uri() const;
    QString name() const;
    int     streamID() const    { return _info.stream_id; }
    int     type() const        { return _info.type; }
    /// resolution_h / resolution_v; 1.0 while either is 0.
    double  aspectRatio() const;
    double  hfov() const        { return _info.hfov; }
    bool    isThermal() const   { return _info.flags & VIDEO_STREAM_STATUS_FLAGS_THERMAL; }
    int     resolutionH() const { return _info.resolution_h; }
    int     resolutionV() const { return _info.resolution_v; }

    const mavlink_video_stream_information_t& info() const { return _info; }

    /// Takes the picture values of a status (field of view, flags, bit rate, rotation, frame
    /// rate, resolution); emits infoChanged and answers true when any of them changed (a NaN
    /// frame rate counts as a change).
    bool update(const mavlink_video_stream_status_t* status);

signals:
    void infoChanged();

private:
    mavlink_video_stream_information_t _info;
};
