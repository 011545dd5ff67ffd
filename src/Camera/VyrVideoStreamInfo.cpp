/*
 * Keeps a private copy of a stream's information message and merges later status messages into it.
 * The getters read that copy, and update() notifies listeners only when its comparison finds a
 * difference.
 */
#include "VyrVideoStreamInfo.h"

#include <QQmlEngine>

#include <cstring>

namespace {
QString fieldText(const char* field, size_t size)
{
    const void* nul = std::memchr(field, 0, size);
    // A text that fills the whole field has no NUL, so the field size bounds the length: "cam"
    // plus a NUL gives 3, while a completely filled field gives its full size.
    const int length = int(nul ? size_t(static_cast<const char*>(nul) - field) : size);
    return QString::fromUtf8(field, length);
}
}

VyrVideoStreamInfo::VyrVideoStreamInfo(QObject* parent, const mavlink_video_stream_information_t* info)
    : QObject(parent)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // Without info the copy stays zeroed, which reads as empty texts, a stream id of 0 and an
    // aspect ratio of 1.0.
    std::memset(&_info, 0, sizeof(_info));
    if (info) {
        _info = *info;
    }
}

QString VyrVideoStreamInfo::uri() const
{
    return fieldText(_info.uri, sizeof(_info.uri));
}

QString VyrVideoStreamInfo::name() const
{
    return fieldText(_info.name, sizeof(_info.name));
}

double VyrVideoStreamInfo::aspectRatio() const
{
    if (_info.resolution_h == 0 || _info.resolution_v == 0) {
        return 1.0;
    }
    return double(_info.resolution_h) / double(_info.resolution_v);
}

bool VyrVideoStreamInfo::update(const mavlink_video_stream_status_t* status)
{
    if (!status) {
        return false;
    }
    // A NaN frame rate is never equal, so it counts as a change.
    const bool changed = _info.hfov != status->hfov || _info.flags != status->flags || _info.bitrate != status->bitrate
        || _info.rotation != status->rotation || !(_info.framerate == status->framerate)
        || _info.resolution_h != status->resolution_h || _info.resolution_v != status->resolution_v;
    _info.hfov         = status->hfov;
    _info.flags        = status->flags;
    _info.bitrate      = status->bitrate;
    _info.rotation     = status->rotation;
    _info.framerate    = status->framerate;
    _info.resolution_h = status->resolution_h;
    _info.resolution_v = status->resolution_v;
    // Emitted after all values are copied, so a slot that calls the getters reads the new state.
    if (changed) {
        emit infoChanged();
    }
    return changed;
}
