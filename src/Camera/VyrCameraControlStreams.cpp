// The video streams of a camera control: discovery with VIDEO_STREAM_INFORMATION, the stream
// selection and the status of the current stream.

#include "VyrCameraControl.h"

#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VideoManager.h"
#include "VyrCameraManager.h"
#include "VyrToolbox.h"
#include "VyrVideoStreamInfo.h"

// Starts the discovery of streams for a camera that reports video. The first request carries
// stream 0, which in MAVLink asks for all streams at once; the repeating info timer then asks for
// single missing ones in _streamTimeout.
void VyrCameraControl::_checkForVideoStreams()
{
    if (!hasVideoStream()) {
        return;
    }
    VideoManager* videoManager = (_vehicle && _vehicle->toolbox()) ? _vehicle->toolbox()->videoManager() : nullptr;
    if (videoManager && videoManager->isTaisync()) {
        return;     // the video then does not come from the camera's streams
    }
    // Qt::UniqueConnection keeps a second call from connecting the slots twice, which would double
    // each request.
    connect(&_streamInfoTimer, &ProtocolTimer::timeout, this, &VyrCameraControl::_streamTimeout, Qt::UniqueConnection);
    connect(&_streamStatusTimer, &ProtocolTimer::timeout, this, &VyrCameraControl::_streamStatusTimeout, Qt::UniqueConnection);
    _streamInfoTimer.setSingleShot(false);
    _streamStatusTimer.setSingleShot(true);
    _requestStreamInfo(0);
    _streamInfoTimer.start(kStreamInfoFirstMSecs);
}

void VyrCameraControl::_requestStreamInfo(uint8_t streamID)
{
    qCDebug(CameraControlLog) << "Requesting video stream info for:" << streamID << " comp_id " << _compID;
    _sendCameraCommand(MAV_CMD_REQUEST_VIDEO_STREAM_INFORMATION, false, streamID);
}

void VyrCameraControl::_requestStreamStatus(uint8_t streamID)
{
    qCDebug(CameraControlLog) << "Requesting video stream status for:" << streamID;
    _streamStatusRequests++;
    _sendCameraCommand(MAV_CMD_REQUEST_VIDEO_STREAM_STATUS, false, streamID);
    _streamStatusTimer.start(kStreamStatusMSecs);
}

void VyrCameraControl::handleVideoInfo(const mavlink_video_stream_information_t* info)
{
    if (!info) {
        return;
    }
    qCDebug(CameraControlLog) << "handleVideoInfo:" << info->stream_id
                              << VyrVideoStreamInfo(nullptr, info).uri() << " comp_id=" << _compID;
    // The camera tells its total in each answer. Thermal streams count too, as they do in
    // _streams: a total of 3 with one thermal stream is complete at 3 entries in _streams and 2
    // labels.
    _expectedStreamCount = info->count;
    if (!_findStream(info->stream_id, false)) {
        qCDebug(CameraControlLog) << "Create stream handler for stream ID:" << info->stream_id;
        auto* stream = new VyrVideoStreamInfo(this, info);
        _streams->insert(_streams->count(), stream);
        if (!stream->isThermal()) {
            // Both lists grow together, so an index names the same stream in each. A thermal
            // stream gets no label and so cannot be selected.
            _streamLabels.append(stream->name());
            _streamLabelIds.append(info->stream_id);
            emit streamsChanged();
            emit streamLabelsChanged();
        } else {
            emit thermalStreamChanged();
        }
    }
    if (_streams->count() < _expectedStreamCount) {
        _streamInfoTimer.start(kStreamInfoNextMSecs);
        return;
    }
    qCDebug(CameraControlLog) << "All stream handlers done";
    _streamInfoTimer.stop();
    emit autoStreamChanged();
    _notifyStreamChanged();
}

// Asks again for one stream per tick. The tries are one budget shared by all streams: with 2
// expected, the tick that brings the count above 2 * kStreamInfoTriesPerStream gives up. Whatever
// streams came by then are announced, so an incomplete list can still be used.
void VyrCameraControl::_streamTimeout()
{
    _streamInfoRequests++;
    if (_streamInfoRequests > kStreamInfoTriesPerStream * _expectedStreamCount) {
        qCWarning(CameraControlLog) << "Giving up requesting video stream info" << " comp_id " << _compID;
        _streamInfoTimer.stop();
        if (_streams->count() > 0) {
            emit autoStreamChanged();
            _notifyStreamChanged();
        }
        return;
    }
    // Streams are numbered from 1 to their count: ask for the first one missing.
    for (int id = 1; id <= _expectedStreamCount; ++id) {
        // id is an int, so the loop also ends for a count of 255, where a uint8_t would wrap to 0.
        if (!_findStream(uint8_t(id), false)) {
            _requestStreamInfo(uint8_t(id));
            return;
        }
    }
}

// Repeats the status request for the selected stream. _requestStreamStatus raises the counter and
// starts the single-shot timer again, so the two take turns until an answer stops the timer or
// kMaxStreamStatusRequests is reached.
void VyrCameraControl::_streamStatusTimeout()
{
    VyrVideoStreamInfo* stream = currentStreamInstance();
    if (!stream) {
        return;
    }
    // A camera that never answers is not asked for ever.
    if (_streamStatusRequests >= kMaxStreamStatusRequests) {
        qCDebug(CameraControlLog) << "Giving up requesting video stream status for:" << stream->streamID();
        return;
    }
    _requestStreamStatus(uint8_t(stream->streamID()));
}

// Clears the counter, so that a camera given up on is asked again. The request itself goes out
// only when the timer runs down.
void VyrCameraControl::_streamModeChanged()
{
    _streamStatusRequests = 0;
    _streamStatusTimer.start(kStreamStatusMSecs);
}

void VyrCameraControl::handleVideoStatus(const mavlink_video_stream_status_t* status)
{
    _streamStatusTimer.stop();
    if (!status) {
        return;
    }
    qCDebug(CameraControlLog) << "handleVideoStatus:" << status->stream_id;
    VyrVideoStreamInfo* stream = _findStream(status->stream_id, true);
    if (!stream) {
        return;
    }
    _streamStatusRequests = 0;
    stream->update(status);
}

// Searches by stream id, since the position in the list depends on the order of the answers.
// report is false where a missing stream is a normal result, as in discovery.
VyrVideoStreamInfo* VyrCameraControl::_findStream(uint8_t streamID, bool report)
{
    for (int i = 0; i < _streams->count(); ++i) {
        auto* stream = qobject_cast<VyrVideoStreamInfo*>(_streams->get(i));
        if (!stream) {
            qCCritical(CameraControlLog) << "Null VyrVideoStreamInfo instance";
            continue;
        }
        if (stream->streamID() == streamID) {
            return stream;
        }
    }
    if (report) {
        qCWarning(CameraControlLog) << "Stream id not found:" << streamID;
    }
    return nullptr;
}

VyrVideoStreamInfo* VyrCameraControl::_findStream(const QString& name)
{
    for (int i = 0; i < _streams->count(); ++i) {
        auto* stream = qobject_cast<VyrVideoStreamInfo*>(_streams->get(i));
        if (stream && stream->name() == name) {
            return stream;
        }
    }
    return nullptr;
}

// _currentStream counts labels, not entries of _streams. With thermal stream 1 and normal stream
// 2, _streamLabelIds holds only 2, so _currentStream 0 gives stream 2.
VyrVideoStreamInfo* VyrCameraControl::currentStreamInstance()
{
    // By stream id: two streams of one name stay two choices.
    if (_currentStream < 0 || _currentStream >= _streamLabelIds.count()) {
        return nullptr;
    }
    return _findStream(_streamLabelIds.at(_currentStream), false);
}

VyrVideoStreamInfo* VyrCameraControl::thermalStreamInstance()
{
    for (int i = 0; i < _streams->count(); ++i) {
        auto* stream = qobject_cast<VyrVideoStreamInfo*>(_streams->get(i));
        if (stream && stream->isThermal()) {
            return stream;
        }
    }
    return nullptr;
}

bool VyrCameraControl::autoStream() const
{
    return hasVideoStream() && _streams->count() > 0;
}

void VyrCameraControl::setCurrentStream(int stream)
{
    if (stream == _currentStream || stream < 0 || stream >= _streamLabels.count()) {
        return;
    }
    // Must come before _currentStream changes, because currentStreamInstance reads it: afterwards
    // the stop would go to the new stream.
    if (VyrVideoStreamInfo* old = currentStreamInstance()) {
        qCDebug(CameraControlLog) << "Stopping stream:" << old->uri();
        _sendCameraCommand(MAV_CMD_VIDEO_STOP_STREAMING, false, old->streamID());
    }
    _currentStream = stream;
    if (VyrVideoStreamInfo* next = currentStreamInstance()) {
        qCDebug(CameraControlLog) << "Starting stream:" << next->uri();
        _sendCameraCommand(MAV_CMD_VIDEO_START_STREAMING, false, next->streamID());
        _streamStatusRequests = 0;
        _requestStreamStatus(uint8_t(next->streamID()));
    }
    emit currentStreamChanged();
    _notifyStreamChanged();
}

// Stops the stream at the camera but keeps the selection, so resumeStream can start the same one.
void VyrCameraControl::stopStream()
{
    if (VyrVideoStreamInfo* stream = currentStreamInstance()) {
        _sendCameraCommand(MAV_CMD_VIDEO_STOP_STREAMING, false, stream->streamID());
    }
}

void VyrCameraControl::resumeStream()
{
    if (VyrVideoStreamInfo* stream = currentStreamInstance()) {
        _sendCameraCommand(MAV_CMD_VIDEO_START_STREAMING, false, stream->streamID());
    }
}

// Sends the manager's signal on its behalf, whether or not this camera is the current one;
// CameraManagerStreams then looks up the current camera's streams itself.
void VyrCameraControl::_notifyStreamChanged()
{
    if (VyrCameraManager* manager = _vehicle ? _vehicle->cameraManager() : nullptr) {
        emit manager->streamChanged();
    }
}
