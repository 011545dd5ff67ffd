/*
 * Keeps two video receivers, index 0 for the main picture and index 1 for the thermal one, playing
 * the address that the settings or the active vehicle's camera give. A change of source, address,
 * vehicle or camera stream ends in _restartVideo, where _updateSettings works out the address
 * before the receiver is stopped or started. Receivers report back through queued signals, and the
 * completion handlers decide from per-index flags whether to decode, start again or wait. Sinks
 * arrive separately from _initVideo, before or after the start. Once shutdown has set its flag, no
 * receiver is started again.
 */
#include "VideoManager.h"

#include "AppSettings.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "TelemetryBarSubtitleSource.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VideoCameraStreams.h"
#include "VyrCameraManager.h"
#include "VideoSettings.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrLoggingCategory.h"
#include "VyrVideoFactory.h"

#include <QCameraInfo>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include "GStreamer.h"

VYR_LOGGING_CATEGORY(VideoManagerLog, "VideoManagerLog")

namespace {

/// The fixed address of the camera of that source on its own network.
const char* const kMantisGUri = "rtsp://192.168.42.1:554/live";

/// A port given as text: 1..65535, or 0 when it is none.
int portFromText(const QString& text)
{
    // Surrounding blanks are allowed, so " 5600 " gives 5600, while "70000" and "abc" both give 0.
    // Callers test the result as a condition, which is why 0 can stand for no port.
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return (ok && port >= 1 && port <= 65535) ? port : 0;
}

/// A URI of the given scheme whose port is 1..65535 (or absent, when absentPortOk).
bool uriFits(const QString& uri, const QString& scheme, bool needHost, bool absentPortOk)
{
    // Strict parsing refuses a malformed address instead of repairing it, as QUrl's default
    // tolerant mode would.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != scheme) {
        return false;
    }
    if (needHost && url.host().isEmpty()) {
        return false;
    }
    // QUrl reports -1 for a missing port, which must be told apart from an explicit 0: the first
    // is a matter of absentPortOk, the second fails the range check. So an RTSP address without a
    // port passes, while a TCP address without one does not.
    const int port = url.port();
    if (port == -1) {
        return absentPortOk;
    }
    return port >= 1 && port <= 65535;
}

/// Application messages go through the installed user feedback.
void showMessage(const QString& text)
{
    if (VehicleUserFeedback* feedback = VehicleUserFeedback::instance()) {
        feedback->showAppMessage(text);
    }
}

/// A file name without any folder part, or empty when it is not one.
bool plainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    // Both separators are refused on every platform, so a name cannot add a folder level to the
    // path it is appended to. A null character is refused as well, since file functions that take
    // C strings would end the name there.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

/// Whether two folder names name the same folder: compared as canonical paths where they
/// exist, as cleaned absolute paths otherwise.
bool sameFolder(const QString& a, const QString& b)
{
    const auto canonical = [](const QString& path) {
        // canonicalFilePath resolves links and dot parts but returns an empty string for a path
        // that does not exist, so the cleaned absolute form takes its place then.
        const QString real = QFileInfo(path).canonicalFilePath();
        return real.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : real;
    };
    return canonical(a) == canonical(b);
}

} // namespace

// Returns the current delay and doubles it for the next call, up to maxDelayMs. From a delay of
// 1000 with a limit of 5000, the calls would give 1000, 2000, 4000, 5000, 5000. The delay is reset
// once data flows or after a time-out.
int VideoRestartBackoff::nextDelayMs()
{
    const int delay = _delayMs;
    _delayMs = qMin(_delayMs * 2, maxDelayMs);
    return delay;
}

VideoManager::VideoManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    for (int i = 0; i < 2; ++i) {
        // Single shot, because a retry that fails asks _scheduleRestart for a new and longer
        // delay. The timer runs _restartVideo rather than _startReceiver, so the settings are read
        // again before the retry.
        _restartTimer[i].setSingleShot(true);
        connect(&_restartTimer[i], &QTimer::timeout, this, [this, i]() { _restartVideo(i); });
    }
}

VideoManager::~VideoManager()
{
    // The hooks are cleared only while this object is the registered grabber, so destroying it
    // does not undo the registration of another one.
    if (VyrCameraFrameGrabber::instance() == this) {
        VyrCameraFrameGrabber::setInstance(nullptr);
        VideoCameraStreams::setLookup(nullptr);
    }
    // The query set in setToolbox captures this, so it has to go before the object does.
    VideoSettings::setAutoStreamConfiguredQuery(nullptr);
    for (int i = 0; i < 2; ++i) {
        // The receiver goes before its sink, because startDecoding handed it the sink's pointer.
        // Deleting a null pointer does nothing, so an index without a receiver needs no check.
        delete _videoReceiver[i];
        _videoReceiver[i] = nullptr;
        // The core plugin may be gone already (the tool box deletes its tools in turn); the
        // release is the factory's own, which the plugin calls as well.
        if (_videoSink[i]) {
            if (VyrVideoFactory::SinkRelease release = VyrVideoFactory::sinkRelease()) {
                release(_videoSink[i]);
            }
            _videoSink[i] = nullptr;
        }
    }
}

// Does the wiring in an order that matters. The settings pointer comes first because _source and
// the change handlers read it, the receivers are made and connected next, and _updateSettings then
// fills both addresses, since startVideo uses the stored ones and does not work them out itself.
void VideoManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    // Keeps the QML engine from garbage-collecting an object that C++ code deletes.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<VideoManager>("Tarvelin.VideoManager", 1, 0, "VideoManager", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<VideoReceiver>("Tarvelin", 1, 0, "VideoReceiver", QStringLiteral("Reference only"));

    _videoSettings = toolbox->settingsManager()->videoSettings();
    VideoSettings::setAutoStreamConfiguredQuery([this]() { return autoStreamConfigured(); });
    // Camera photos grab the current picture here; camera streams come from the vehicle's
    // camera manager.
    VyrCameraFrameGrabber::setInstance(this);
    // The lambda captures nothing, so it does not depend on the lifetime of this object.
    // forVehicle has already ruled out a null vehicle before calling it.
    VideoCameraStreams::setLookup([](Vehicle* vehicle) -> VideoCameraStreams* {
        VyrCameraManager* cameras = vehicle->cameraManager();
        return cameras ? cameras->videoStreams() : nullptr;
    });

    connect(_videoSettings->videoSource(), &Fact::rawValueChanged, this, &VideoManager::_videoSourceChanged);
    connect(_videoSettings->udpPort(), &Fact::rawValueChanged, this, &VideoManager::_udpPortChanged);
    connect(_videoSettings->rtspUrl(), &Fact::rawValueChanged, this, &VideoManager::_rtspUrlChanged);
    connect(_videoSettings->tcpUrl(), &Fact::rawValueChanged, this, &VideoManager::_tcpUrlChanged);
    connect(_videoSettings->aspectRatio(), &Fact::rawValueChanged, this, &VideoManager::_aspectRatioChanged);
    connect(_videoSettings->lowLatencyMode(), &Fact::rawValueChanged, this, &VideoManager::_lowLatencyModeChanged);
    // Disabling takes the same path as enabling: _updateSettings clears the address, a running
    // receiver is stopped, and _startReceiver then returns because there is nothing to play.
    connect(_videoSettings->streamEnabled(), &Fact::rawValueChanged, this, [this]() {
        emit hasVideoChanged();
        _restartVideo(0);
        _restartVideo(1);
    });
    if (MultiVehicleManager* vehicles = toolbox->multiVehicleManager()) {
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &VideoManager::_setActiveVehicle);
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &VideoManager::shutdown);
    }

    // The decoder setting is read once, before the first receiver is made; no handler is connected
    // to it here.
    GStreamer::blacklist(static_cast<VideoSettings::VideoDecoderOptions>(_videoSettings->forceVideoDecoder()->rawValue().toInt()));

    _updateUVC();
    emit isGStreamerChanged();
    qCDebug(VideoManagerLog) << "New Video Source:" << _source();

    _telemetrySource = std::make_unique<TelemetryBarSubtitleSource>(toolbox);
    // The writer is handed a plain pointer. _telemetrySource owns the object and has to keep it
    // alive for as long as the writer may use it.
    _subtitleWriter.setTelemetrySource(_telemetrySource.get());

    for (int i = 0; i < 2; ++i) {
        // A null receiver is allowed: its index gets no connections, and the start, stop and
        // recording code checks for null.
        _videoReceiver[i] = toolbox->corePlugin() ? toolbox->corePlugin()->makeVideoReceiver(this) : nullptr;
        VideoReceiver* receiver = _videoReceiver[i];
        if (!receiver) {
            continue;
        }
        // Queued, so the handlers run from this object's event loop after the receiver's emitting
        // call has returned. A handler can therefore start the receiver again without re-entering
        // it, and shutdown has to process events to see the stop report.
        connect(receiver, &VideoReceiver::onStartComplete, this, [this, i](VideoReceiver::STATUS status) { _onStartComplete(i, status); }, Qt::QueuedConnection);
        connect(receiver, &VideoReceiver::onStopComplete, this, [this, i](VideoReceiver::STATUS status) { _onStopComplete(i, status); }, Qt::QueuedConnection);
        connect(receiver, &VideoReceiver::frameSizeRefused, this, [](QSize size) {
            showMessage(tr("The video stream's frames of %1x%2 are larger than %3x%4 and are not shown.")
                        .arg(size.width()).arg(size.height()).arg(VideoReceiver::kMaxFrameWidth).arg(VideoReceiver::kMaxFrameHeight));
        }, Qt::QueuedConnection);
        // A stream that delivers data ends the back-off of its receiver.
        connect(receiver, &VideoReceiver::streamingChanged, this, [this, i](bool active) {
            // Only the change to active counts. Resetting when a stream breaks as well would keep
            // the delay at its lowest value.
            if (active) {
                _backoff[i].reset();
            }
        }, Qt::QueuedConnection);
        // A receiver stopped for silence has listened for its whole time-out: it listens again
        // at once, so that a sender that comes back is seen with its first keyframe. (The
        // back-off is for starts that fail and streams that break at once.)
        connect(receiver, &VideoReceiver::timeout, this, [this, i]() { _timedOut[i] = true; }, Qt::QueuedConnection);
    }
    // The manager's streaming, decoding, recording and size values follow the primary receiver
    // alone; the thermal one does not change them.
    if (VideoReceiver* primary = _videoReceiver[0]) {
        connect(primary, &VideoReceiver::streamingChanged, this, [this](bool active) {
            _streaming = active;
            emit streamingChanged();
        }, Qt::QueuedConnection);
        connect(primary, &VideoReceiver::decodingChanged, this, [this](bool active) {
            _decoding = active;
            emit decodingChanged();
        }, Qt::QueuedConnection);
        connect(primary, &VideoReceiver::recordingChanged, this, [this](bool active) {
            _recording = active;
            // Subtitles end with the recording, whether stopRecording ended it or the receiver
            // did.
            if (!active) {
                _subtitleWriter.stopCapturingTelemetry();
            }
            emit recordingChanged();
        }, Qt::QueuedConnection);
        connect(primary, &VideoReceiver::recordingStarted, this, [this]() {
            // startRecording sets _videoFile before it asks the receiver to record, so the
            // subtitles belong to the file that is being written.
            _subtitleWriter.startCapturingTelemetry(_videoFile);
        }, Qt::QueuedConnection);
        connect(primary, &VideoReceiver::videoSizeChanged, this, [this](QSize size) {
            // Width goes into the upper 16 bits and height into the lower 16: 1280x720 becomes
            // 1280 * 65536 + 720 = 83886800. The masks keep one side from spilling into the other
            // half.
            _videoSize = (static_cast<quint32>(size.width() & 0xFFFF) << 16) | static_cast<quint32>(size.height() & 0xFFFF);
            emit videoSizeChanged();
        }, Qt::QueuedConnection);
        connect(primary, &VideoReceiver::onStartRecordingComplete, this, &VideoManager::_onStartRecordingComplete, Qt::QueuedConnection);
    }

    _updateSettings(0);
    _updateSettings(1);
    if (isGStreamer()) {
        startVideo();
    } else {
        stopVideo();
    }
}

QString VideoManager::_source() const
{
    return _videoSettings ? _videoSettings->videoSource()->rawValue().toString() : QString();
}

VideoCameraStreams* VideoManager::_cameraStreams() const
{
    return VideoCameraStreams::forVehicle(_activeVehicle);
}

// Depends on its arguments alone. The listening sources differ only in scheme and port, so the
// scheme is what tells H.264, H.265 and MPEG-TS apart. rtspUrl is returned as it was entered, and
// an empty result means nothing to play, which _startReceiver checks for.
QString VideoManager::sourceUri(const QString& source, int udpPort, const QString& rtspUrl, const QString& tcpUrl)
{
    if (source == QLatin1String(VideoSettings::videoSourceUDPH264)) {
        return QStringLiteral("udp://0.0.0.0:%1").arg(udpPort);
    }
    if (source == QLatin1String(VideoSettings::videoSourceUDPH265)) {
        return QStringLiteral("udp265://0.0.0.0:%1").arg(udpPort);
    }
    if (source == QLatin1String(VideoSettings::videoSourceMPEGTS)) {
        return QStringLiteral("mpegts://0.0.0.0:%1").arg(udpPort);
    }
    if (source == QLatin1String(VideoSettings::videoSourceRTSP)) {
        return rtspUrl;
    }
    if (source == QLatin1String(VideoSettings::videoSourceTCP)) {
        return QStringLiteral("tcp://%1").arg(tcpUrl);
    }
    if (source == QLatin1String(VideoSettings::videoSource3DRSolo)) {
        return QStringLiteral("udp://0.0.0.0:5600");
    }
    if (source == QLatin1String(VideoSettings::videoSourceParrotDiscovery)) {
        return QStringLiteral("udp://0.0.0.0:8888");
    }
    if (source == QLatin1String(VideoSettings::videoSourceYuneecMantisG)) {
        return QString::fromLatin1(kMantisGUri);
    }
    // "No Video Available", "Video Stream Disabled" or a USB camera: nothing to play.
    return QString();
}

// Turns what a camera announces into an address to play, or an empty string when it does not fit
// the announced type. If videoSource is given, it gets the matching setting value only together
// with a usable address; _updateSettings relies on that to leave the operator's source alone when
// the camera's address is refused.
QString VideoManager::cameraStreamUri(const VideoCameraStream& stream, QString* videoSource)
{
    QString uri;
    QString source;
    switch (stream.type) {
    case 0: // RTSP
        // An RTSP address needs a host but may leave out the port.
        if (uriFits(stream.uri, QStringLiteral("rtsp"), true, true)) {
            uri = stream.uri;
        }
        source = QString::fromLatin1(VideoSettings::videoSourceRTSP);
        break;
    case 1: // RTP/UDP
        // Either a full address, which must carry a port, or just a port number: "5600" becomes a
        // listener on all interfaces at port 5600, while "0" or "70000" gives no address. The
        // MPEG-TS case below follows the same pattern.
        if (stream.uri.contains(QLatin1String("udp://"))) {
            if (uriFits(stream.uri, QStringLiteral("udp"), false, false)) {
                uri = stream.uri;
            }
        } else if (const int port = portFromText(stream.uri)) {
            uri = QStringLiteral("udp://0.0.0.0:%1").arg(port);
        }
        source = QString::fromLatin1(VideoSettings::videoSourceUDPH264);
        break;
    case 2: // TCP-MPEG
        // TCP connects to a remote side, so host and port must both be present and a bare port
        // number is not accepted.
        if (uriFits(stream.uri, QStringLiteral("tcp"), true, false)) {
            uri = stream.uri;
        }
        source = QString::fromLatin1(VideoSettings::videoSourceTCP);
        break;
    case 3: // MPEG-TS H.264
        if (stream.uri.contains(QLatin1String("mpegts://"))) {
            if (uriFits(stream.uri, QStringLiteral("mpegts"), false, false)) {
                uri = stream.uri;
            }
        } else if (const int port = portFromText(stream.uri)) {
            uri = QStringLiteral("mpegts://0.0.0.0:%1").arg(port);
        }
        source = QString::fromLatin1(VideoSettings::videoSourceMPEGTS);
        break;
    default:
        break;
    }
    // An unknown stream type ends up here too, because the switch left the address empty. A stream
    // announced without an address gives no warning. The address may carry a user name and
    // password, so it is redacted before it is logged.
    if (uri.isEmpty() && !stream.uri.isEmpty()) {
        qCWarning(VideoManagerLog) << "Ignoring camera stream address that does not fit its stream type" << stream.type
                                   << GStreamer::redactCredentials(stream.uri);
    }
    if (videoSource) {
        *videoSource = uri.isEmpty() ? QString() : source;
    }
    return uri;
}

// Works out the address for one index, stores it in _videoUri and returns whether the address or
// the low latency mode differs from the last call. The stored values are replaced as they are
// compared, so a second call with nothing changed returns false, and a caller that drops the
// result loses the news of the change. A camera stream with an address takes precedence over the
// settings; without one, index 0 uses the configured source and index 1 has no address.
bool VideoManager::_updateSettings(int index)
{
    if (!_videoSettings || index < 0 || index > 1) {
        return false;
    }
    const bool lowLatency = _videoSettings->lowLatencyMode()->rawValue().toBool();
    const bool lowLatencyChanged = lowLatency != _lowLatencyStreaming[index];
    _lowLatencyStreaming[index] = lowLatency;
    const bool enabled = _videoSettings->streamEnabled()->rawValue().toBool();

    QString uri;
    VideoCameraStreams* streams = _cameraStreams();
    VideoCameraStream stream;
    if (streams && streams->currentStream(stream) && !stream.uri.isEmpty()) {
        if (index == 0) {
            qCDebug(VideoManagerLog) << "Configure primary stream:" << GStreamer::redactCredentials(stream.uri);
            QString source;
            uri = cameraStreamUri(stream, &source);
            // Cleared only after cameraStreamUri has filled source, so the source setting can
            // follow the camera even while streaming is disabled.
            if (!enabled) {
                uri.clear();
            }
            const bool uriChanged = uri != _videoUri[0];
            _videoUri[0] = uri;
            // The setting is rewritten only along with a changed address or latency mode. If the
            // operator picks another source while the camera's address stays the same, the restart
            // which that triggers does not overwrite the choice.
            if ((lowLatencyChanged || uriChanged) && !source.isEmpty() && source != _source()) {
                // The operator's own source comes back when the camera's stream goes.
                if (!_sourceFromCamera) {
                    _sourceBeforeCamera = _source();
                    _sourceFromCamera = true;
                }
                _writeSource(source);
            }
            return lowLatencyChanged || uriChanged;
        }
        VideoCameraStream thermal;
        // Without a thermal stream uri stays empty, so an address left from an earlier stream
        // counts as a change and the receiver gets stopped.
        if (streams->thermalStream(thermal)) {
            qCDebug(VideoManagerLog) << "Configure secondary stream:" << GStreamer::redactCredentials(thermal.uri);
            uri = enabled ? cameraStreamUri(thermal) : QString();
        }
        const bool uriChanged = uri != _videoUri[1];
        _videoUri[1] = uri;
        return lowLatencyChanged || uriChanged;
    }

    if (index == 0 && _sourceFromCamera) {
        // The camera (or its vehicle) that set the source is gone: its stream address goes
        // with it.
        _sourceFromCamera = false;
        qCDebug(VideoManagerLog) << "Camera stream gone, video source back to" << _sourceBeforeCamera;
        // The setting has to be restored before the address is built below, because that reads
        // _source(). The flag is already cleared, so this happens once for each camera stream that
        // goes.
        _writeSource(_sourceBeforeCamera);
    }
    if (index == 1) {
        // The thermal stream comes only from a camera.
        const bool uriChanged = !_videoUri[1].isEmpty();
        _videoUri[1].clear();
        return lowLatencyChanged || uriChanged;
    }
    if (enabled) {
        uri = sourceUri(_source(), _videoSettings->udpPort()->rawValue().toInt(), _videoSettings->rtspUrl()->rawValue().toString(),
                        _videoSettings->tcpUrl()->rawValue().toString());
    }
    const bool uriChanged = uri != _videoUri[0];
    _videoUri[0] = uri;
    return lowLatencyChanged || uriChanged;
}

// Common entry for changes and for the retry timer. A stream that runs with unchanged settings is
// left alone; one that is not running is started even without a change, which the timed retries
// depend on.
void VideoManager::_restartVideo(int index)
{
    if (index < 0 || index > 1 || _shutdown) {
        return;
    }
    if (!_updateSettings(index) && _videoStarted[index]) {
        qCDebug(VideoManagerLog) << "No sense to restart video streaming, skipped" << index;
        return;
    }
    qCDebug(VideoManagerLog) << "Restart video streaming" << index;
    // A running receiver is only told to stop here. _onStopComplete finds the request and does the
    // start with the address stored by then; if that address is empty, the stream simply ends.
    if (_videoStarted[index]) {
        // Asked for: the new start follows the stop at once.
        _restartRequested[index] = true;
        _stopReceiver(index);
    } else {
        _startReceiver(index);
    }
}

void VideoManager::_startReceiver(int index)
{
    if (index < 0 || index > 1) {
        qCDebug(VideoManagerLog) << "Unsupported receiver id" << index;
        return;
    }
    // Drops a pending retry, which would otherwise fire later for a stream that is already being
    // started.
    _restartTimer[index].stop();
    VideoReceiver* receiver = _videoReceiver[index];
    if (_shutdown || !receiver || _videoUri[index].isEmpty()) {
        return;
    }
    // The test is on the source setting and not on the address, so it gives the same time-out for
    // both indexes.
    const unsigned timeout = _source() == QLatin1String(VideoSettings::videoSourceRTSP)
                                 ? _videoSettings->rtspTimeout()->rawValue().toUInt()
                                 : 2u;
    receiver->start(_videoUri[index], timeout, _lowLatencyStreaming[index] ? -1 : 0);
}

void VideoManager::_stopReceiver(int index)
{
    if (index < 0 || index > 1) {
        qCDebug(VideoManagerLog) << "Unsupported receiver id" << index;
        return;
    }
    // A receiver that never had an address has nothing to stop.
    if (_videoReceiver[index] && (_videoStarted[index] || !_videoUri[index].isEmpty())) {
        _videoReceiver[index]->stop();
    }
}

void VideoManager::_scheduleRestart(int index)
{
    // An empty address means that nothing should play, so no retry is planned and the back-off
    // does not grow.
    if (_shutdown || _videoUri[index].isEmpty()) {
        return;
    }
    const int delay = _backoff[index].nextDelayMs();
    qCDebug(VideoManagerLog) << "Restarting video receiver" << index << "in" << delay << "ms";
    _restartTimer[index].start(delay);
}

void VideoManager::_onStartComplete(int index, VideoReceiver::STATUS status)
{
    if (_shutdown) {
        return;
    }
    if (status == VideoReceiver::STATUS_OK) {
        _videoStarted[index] = true;
        // The sink may not be there yet. In that case the queued call in _initVideo starts
        // decoding when it delivers the sink, so either order of start and sink works.
        if (_videoSink[index]) {
            _videoReceiver[index]->startDecoding(_videoSink[index]);
        }
        return;
    }
    // These two are not retried by the timer. An address refused as invalid would be refused
    // again, so the next start has to come from a changed setting or stream.
    if (status == VideoReceiver::STATUS_INVALID_STATE || status == VideoReceiver::STATUS_INVALID_URL) {
        return;
    }
    _scheduleRestart(index);
}

// Decides what follows a stop, in this order: nothing during shutdown, a start at once if a
// restart was asked for, a start at once after a time-out, and otherwise a retry after the
// back-off delay.
void VideoManager::_onStopComplete(int index, VideoReceiver::STATUS /*status*/)
{
    _videoStarted[index] = false;
    // Cleared before the shutdown test, because the loop in shutdown waits for exactly this flag.
    _stopPending[index] = false;
    if (_shutdown) {
        return;
    }
    const bool timedOut = _timedOut[index];
    // Consumed even when a requested restart takes precedence, so an old time-out cannot make a
    // later stop look like one.
    _timedOut[index] = false;
    if (_restartRequested[index]) {
        _restartRequested[index] = false;
        _startReceiver(index);
        return;
    }
    if (timedOut) {
        _backoff[index].reset();
        qCDebug(VideoManagerLog) << "Restarting video receiver" << index << "at once after its time-out";
        _startReceiver(index);
        return;
    }
    _scheduleRestart(index);
}

void VideoManager::_onStartRecordingComplete(VideoReceiver::STATUS status)
{
    if (status != VideoReceiver::STATUS_OK) {
        qCWarning(VideoManagerLog) << "Recording did not start" << status;
        showMessage(tr("Unable to start video recording."));
    }
}

void VideoManager::startVideo()
{
    if (!_videoSettings || !_videoSettings->streamEnabled()->rawValue().toBool() || !_videoSettings->streamConfigured()) {
        qCDebug(VideoManagerLog) << "Stream not enabled/configured";
        return;
    }
    _startReceiver(0);
    _startReceiver(1);
}

void VideoManager::stopVideo()
{
    // Acts as a restart of each stream that has an address.
    for (int i = 0; i < 2; ++i) {
        // Marks only a running stream for a start at once. One that has an address but is not
        // running is still told to stop, and its report normally leads to the back-off timer.
        _restartRequested[i] = _videoStarted[i];
    }
    _stopReceiver(1);
    _stopReceiver(0);
}

void VideoManager::shutdown()
{
    // A second call returns here, so calling it directly and again through aboutToQuit does no
    // harm.
    if (_shutdown) {
        return;
    }
    // Set before the rest because events are processed further down: from here on the completion
    // handlers, the timers and the setting handlers find the flag and start nothing.
    _shutdown = true;
    for (int i = 0; i < 2; ++i) {
        _restartTimer[i].stop();
        _restartRequested[i] = false;
    }
    _subtitleWriter.stopCapturingTelemetry();
    // The pipelines draw with the window's OpenGL context, which goes with the window right
    // after: wait (bounded) until both receivers report their stop.
    for (int i = 0; i < 2; ++i) {
        // The same condition as in _stopReceiver, so a report is awaited only from a receiver that
        // is really told to stop. Waiting for one that is not would use up the whole deadline.
        _stopPending[i] = _videoReceiver[i] && (_videoStarted[i] || !_videoUri[i].isEmpty());
    }
    _stopReceiver(1);
    _stopReceiver(0);
    QDeadlineTimer deadline(kShutdownStopTimeoutMs);
    // The stop reports are queued signals and arrive only while events are processed. The limit of
    // 50 ms for one round lets the deadline be checked even when events keep coming.
    while ((_stopPending[0] || _stopPending[1]) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (_stopPending[0] || _stopPending[1]) {
        qCWarning(VideoManagerLog) << "Video receivers did not stop in time";
    }
}

void VideoManager::_initVideo()
{
    QQuickWindow* root = _app ? _app->mainRootWindow() : nullptr;
    if (!root) {
        qCDebug(VideoManagerLog) << "mainRootWindow() failed. No root window";
        return;
    }
    _initVideo(root);
}

void VideoManager::_initVideo(QQuickWindow* root)
{
    if (!root) {
        qCDebug(VideoManagerLog) << "mainRootWindow() failed. No root window";
        return;
    }
    // The video sink draws with OpenGL: under the software renderer it cannot start and would
    // take its whole pipeline down, so the streams play (and record) without a picture.
    if (root->rendererInterface() && root->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        qCDebug(VideoManagerLog) << "Software renderer: video is not drawn";
        return;
    }
    static const char* const names[2] = { "videoContent", "thermalVideo" };
    static const char* const disabled[2] = { "video receiver disabled", "thermal video receiver disabled" };
    for (int i = 0; i < 2; ++i) {
        // Items of a window declared in QML are QObject children of the window itself.
        QQuickItem* widget = root->findChild<QQuickItem*>(QString::fromLatin1(names[i]));
        // A missing item or receiver costs only its own picture; the loop goes on with the other
        // index.
        if (!widget || !_videoReceiver[i]) {
            qCDebug(VideoManagerLog) << disabled[i];
            continue;
        }
        void* sink = _toolbox->corePlugin()->makeVideoSink(this, widget);
        if (!sink) {
            qCDebug(VideoManagerLog) << "createVideoSink() failed";
            continue;
        }
        // The sink is made here, on the render thread; the receiver state lives on the GUI thread.
        QMetaObject::invokeMethod(this, [this, i, sink]() {
            // A sink from an earlier call is released before it is replaced. If the stream already
            // runs, its start report has passed, so decoding has to be started from here.
            if (_videoSink[i]) {
                _toolbox->corePlugin()->dropVideoSink(_videoSink[i]);
            }
            _videoSink[i] = sink;
            if (_videoStarted[i] && _videoReceiver[i]) {
                _videoReceiver[i]->startDecoding(sink);
            }
        }, Qt::QueuedConnection);
    }
}

void VideoManager::_videoSourceChanged()
{
    _updateUVC();
    emit hasVideoChanged();
    emit isGStreamerChanged();
    emit isAutoStreamChanged();
    // _writeSource holds this flag during its write. A restart from here would enter
    // _updateSettings again while the outer call is still working on the same index.
    if (_writingSource) {
        // The address update that wrote it goes on with the restart.
        return;
    }
    // The operator chose a source: no camera's choice is to be undone later.
    _sourceFromCamera = false;
    _restartVideo(0);
}

// Changes the source setting on the program's behalf. The flag works because _videoSourceChanged
// runs directly inside setRawValue; with a queued connection it would be down again before the
// handler ran, and the write would pass for the operator's choice.
void VideoManager::_writeSource(const QString& source)
{
    _writingSource = true;
    _videoSettings->videoSource()->setRawValue(source);
    _writingSource = false;
}

// These three restart only index 0, since the thermal address does not come from the settings. A
// value that the current source does not use leaves the address as it was, so changing the UDP
// port while an RTSP stream runs interrupts nothing.
void VideoManager::_udpPortChanged()      { _restartVideo(0); }
void VideoManager::_rtspUrlChanged()      { _restartVideo(0); }
void VideoManager::_tcpUrlChanged()       { _restartVideo(0); }
void VideoManager::_aspectRatioChanged()  { emit aspectRatioChanged(); }

void VideoManager::_lowLatencyModeChanged()
{
    // The mode is remembered for each index, so each call sees the change for its own receiver.
    _restartVideo(0);
    _restartVideo(1);
}

bool VideoManager::uvcEnabled()
{
    return !QCameraInfo::availableCameras().isEmpty();
}

// A USB camera is selected by using its description as the source setting, and this finds the
// device name that belongs to it. Without a match the last ID stays and no signal is sent.
void VideoManager::_updateUVC()
{
    const QString source = _source();
    const QList<QCameraInfo> cameras = QCameraInfo::availableCameras();
    for (const QCameraInfo& camera : cameras) {
        if (camera.description() == source) {
            _videoSourceID = camera.deviceName();
            emit videoSourceIDChanged();
            qCDebug(VideoManagerLog) << "Found USB source:" << _videoSourceID << "Name:" << source;
            break;
        }
    }
}

// Moves the connections from the old vehicle to the new one and then reads both streams again. The
// old side is handled before _activeVehicle changes, because the link manager to disconnect from
// is reached through that pointer.
void VideoManager::_setActiveVehicle(Vehicle* vehicle)
{
    if (_activeVehicle) {
        if (VehicleLinkManager* links = _activeVehicle->vehicleLinkManager()) {
            disconnect(links, &VehicleLinkManager::communicationLostChanged, this, &VideoManager::_communicationLostChanged);
        }
        if (_connectedStreams) {
            _connectedStreams->stopStream();
            disconnect(_connectedStreams, nullptr, this, nullptr);
        }
        _connectedStreams = nullptr;
    }
    _activeVehicle = vehicle;
    if (_activeVehicle) {
        if (VehicleLinkManager* links = _activeVehicle->vehicleLinkManager()) {
            connect(links, &VehicleLinkManager::communicationLostChanged, this, &VideoManager::_communicationLostChanged);
        }
        if (VideoCameraStreams* streams = _cameraStreams()) {
            _connectedStreams = streams;
            // Used for both stream signals. _restartVideo compares addresses, so a status that
            // changes only the picture size updates the aspect ratio without interrupting a
            // running stream.
            const auto reread = [this]() {
                emit autoStreamConfiguredChanged();
                emit aspectRatioChanged();
                // hasThermal is read again on this signal.
                emit decodingChanged();
                _restartVideo(0);
                _restartVideo(1);
            };
            connect(streams, &VideoCameraStreams::streamChanged, this, reread);
            // A status that changes a stream's size (or field of view) is read again too.
            connect(streams, &VideoCameraStreams::streamStatusChanged, this, reread);
            streams->resumeStream();
        }
    } else {
        setFullScreen(false);
    }
    emit autoStreamConfiguredChanged();
    emit aspectRatioChanged();
    // hasThermal is read again on this signal.
    emit decodingChanged();
    // Needed without a vehicle as well: _updateSettings then finds no camera stream, puts the
    // operator's source back if a camera had replaced it, and clears the thermal address.
    _restartVideo(0);
    _restartVideo(1);
}

void VideoManager::_communicationLostChanged(bool communicationLost)
{
    // Losing the link only ends full screen. The streams are not touched, and full screen does not
    // return by itself with the link.
    if (communicationLost) {
        setFullScreen(false);
    }
}

void VideoManager::setFullScreen(bool on)
{
    if (on) {
        // Full screen needs an active vehicle whose link is not lost. A vehicle without a link
        // manager is let through.
        if (!_activeVehicle || (_activeVehicle->vehicleLinkManager() && _activeVehicle->vehicleLinkManager()->communicationLost())) {
            on = false;
        }
    }
    _fullScreen = on;
    // Sent even when the request was refused or changed nothing, which lets a control that already
    // shows full screen read the real value again.
    emit fullScreenChanged();
}

void VideoManager::setIsTaisync(bool t)
{
    _isTaisync = t;
    emit isTaisyncChanged();
}

bool VideoManager::hasVideo()
{
    // A camera stream with an address counts as video whatever the source setting says.
    if (autoStreamConfigured()) {
        return true;
    }
    const QString source = _source();
    return !source.isEmpty() && source != QLatin1String(VideoSettings::videoSourceNoVideo) && source != QLatin1String(VideoSettings::videoDisabled);
}

bool VideoManager::isGStreamer()
{
    // Names the same sources that sourceUri can turn into an address, so a source added there
    // belongs here too. A USB camera's description matches none of them.
    static const char* const sources[] = {
        VideoSettings::videoSourceUDPH264, VideoSettings::videoSourceUDPH265, VideoSettings::videoSourceRTSP,
        VideoSettings::videoSourceTCP, VideoSettings::videoSourceMPEGTS, VideoSettings::videoSource3DRSolo,
        VideoSettings::videoSourceParrotDiscovery, VideoSettings::videoSourceYuneecMantisG,
    };
    const QString source = _source();
    for (const char* name : sources) {
        if (source == QLatin1String(name)) {
            return true;
        }
    }
    return autoStreamConfigured();
}

// Makes the same test that lets a camera stream take precedence in _updateSettings. The video
// settings ask it through the query installed in setToolbox.
bool VideoManager::autoStreamConfigured()
{
    VideoCameraStreams* streams = _cameraStreams();
    VideoCameraStream stream;
    return streams && streams->currentStream(stream) && !stream.uri.isEmpty();
}

bool VideoManager::hasThermal()
{
    VideoCameraStreams* streams = _cameraStreams();
    VideoCameraStream stream;
    return streams && streams->thermalStream(stream);
}

double VideoManager::aspectRatio()
{
    VideoCameraStreams* streams = _cameraStreams();
    VideoCameraStream stream;
    if (streams && streams->currentStream(stream)) {
        // A stream without a size counts as square, which also avoids dividing by zero; 1920x1080
        // gives about 1.78. The aspect ratio setting is used only when there is no current stream.
        const double ar = (stream.hResolution == 0 || stream.vResolution == 0) ? 1.0 : double(stream.hResolution) / double(stream.vResolution);
        qCDebug(VideoManagerLog) << "Primary AR: " << ar;
        return ar;
    }
    return _videoSettings ? _videoSettings->aspectRatio()->rawValue().toDouble() : 1.0;
}

double VideoManager::thermalAspectRatio()
{
    VideoCameraStreams* streams = _cameraStreams();
    VideoCameraStream stream;
    double ar = 1.0;
    // A missing stream and a missing size both leave the ratio at 1.0; unlike the main picture,
    // the thermal one has no setting to fall back on.
    if (streams && streams->thermalStream(stream) && stream.hResolution != 0 && stream.vResolution != 0) {
        ar = double(stream.hResolution) / double(stream.vResolution);
    }
    qCDebug(VideoManagerLog) << "Thermal AR: " << ar;
    return ar;
}

double VideoManager::hfov()
{
    VideoCameraStreams* streams = _cameraStreams();
    VideoCameraStream stream;
    // 1.0 is the answer without a stream. A stream that reports 0 is passed on as 0.
    return (streams && streams->currentStream(stream)) ? stream.hfov : 1.0;
}

double VideoManager::thermalHfov()
{
    // The thermal stream's own field of view.
    VideoCameraStreams* streams = _cameraStreams();
    VideoCameraStream stream;
    return (streams && streams->thermalStream(stream)) ? stream.hfov : 1.0;
}

QString VideoManager::_checkedFileName(const QString& name) const
{
    return plainFileName(name) ? name : QString();
}

void VideoManager::grabImage(const QString& imageFile)
{
    if (!_videoReceiver[0]) {
        return;
    }
    const QString folder = _toolbox->settingsManager()->appSettings()->photoSavePath();
    if (folder.isEmpty()) {
        qCWarning(VideoManagerLog) << "No photo folder: image not grabbed";
        showMessage(tr("Unable to save image. Photo save path must be specified in Settings."));
        return;
    }
    QString name;
    if (imageFile.isEmpty()) {
        // The milliseconds keep two pictures taken within the same second from getting the same
        // name.
        name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss.zzz")) + QStringLiteral(".jpg");
    } else {
        // A full name in the photo folder, however that folder is written (a doubled or
        // trailing slash, a "." or ".." part, a link), is taken by its file name.
        const QFileInfo info(imageFile);
        // A full name in another folder is passed on whole, still contains separators and so comes
        // back empty. A relative name with a folder part fails the same way.
        name = _checkedFileName(info.isAbsolute() && sameFolder(info.path(), folder) ? info.fileName() : imageFile);
        if (name.isEmpty()) {
            qCWarning(VideoManagerLog) << "Image name is not a plain file name:" << imageFile;
            return;
        }
    }
    // Stored and announced before the receiver is asked, so imageFileChanged tells which file was
    // requested, not that it has been written.
    _imageFile = folder + QLatin1Char('/') + name;
    emit imageFileChanged();
    _videoReceiver[0]->takeScreenshot(_imageFile);
}

void VideoManager::cleanupOldVideos(const QString& folder, qint64 limitBytes)
{
    // QDir takes an empty path as the current directory, so without this test files there could be
    // deleted.
    if (folder.isEmpty()) {
        return;
    }
    QDir dir(folder);
    // Time order puts the newest file first, so the last entry of the list is the oldest. The
    // deletion loop depends on that.
    dir.setSorting(QDir::Time);
    dir.setFilter(QDir::Files | QDir::Readable | QDir::Writable | QDir::NoSymLinks);
    dir.setNameFilters({ QStringLiteral("*.mkv"), QStringLiteral("*.mov"), QStringLiteral("*.mp4") });
    // Only recordings of this program: those named by their time stamp, and those named
    // through startRecording, which have their telemetry subtitle file beside them (".2." marks
    // the thermal stream's file); other files of the folder are neither counted nor deleted.
    static const QRegularExpression recordingName(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}\\.\\d{2}\\.\\d{2}(\\.2)?\\.(mkv|mov|mp4)$"));
    // The lazy first group leaves ".2" to the second one: "flight.2.mkv" gives "flight" and counts
    // as a recording if "flight.ass" exists. The thermal file is thus recognised by the subtitles
    // of the main one.
    static const QRegularExpression namedRecording(QStringLiteral("^(.+?)(\\.2)?\\.(mkv|mov|mp4)$"));
    QFileInfoList files;
    for (const QFileInfo& info : dir.entryInfoList()) {
        const QString name = info.fileName();
        if (recordingName.match(name).hasMatch()) {
            files.append(info);
            continue;
        }
        const QRegularExpressionMatch named = namedRecording.match(name);
        if (named.hasMatch() && QFileInfo(dir.filePath(named.captured(1) + QStringLiteral(".ass"))).isFile()) {
            files.append(info);
        }
    }
    qint64 total = 0;
    for (const QFileInfo& info : qAsConst(files)) {
        total += info.size();
    }
    // Removes the oldest files until the total is below the limit. With 400, 300 and 500 MB from
    // newest to oldest and a limit of 1000 MB, the total of 1200 drops to 700 after one removal. A
    // file that cannot be removed still leaves the list, so the loop ends, but its size stays in
    // the total and the next oldest is tried.
    while (total >= limitBytes && !files.isEmpty()) {
        const QFileInfo oldest = files.takeLast();
        qCDebug(VideoManagerLog) << "Removing old video file:" << oldest.filePath();
        if (QFile::remove(oldest.filePath())) {
            total -= oldest.size();
        } else {
            qCWarning(VideoManagerLog) << "Unable to remove old video file:" << oldest.filePath();
        }
    }
}

void VideoManager::startRecording(const QString& videoFile)
{
    if (!_videoReceiver[0]) {
        showMessage(tr("Video receiver is not ready."));
        return;
    }
    const int format = _videoSettings->recordingFormat()->rawValue().toInt();
    // The format is used as an index into the extensions table below, so values outside the range
    // have to be refused first.
    if (format < VideoReceiver::FILE_FORMAT_MKV || format > VideoReceiver::FILE_FORMAT_MP4) {
        showMessage(tr("Invalid video format defined."));
        return;
    }
    const QString folder = _toolbox->settingsManager()->appSettings()->videoSavePath();
    if (_videoSettings->enableStorageLimit()->rawValue().toBool() && !folder.isEmpty()) {
        // Widened to 64 bits before the multiplication: 4096 MB is 4294967296 bytes, one more than
        // the largest unsigned 32-bit value.
        cleanupOldVideos(folder, qint64(_videoSettings->maxVideoSize()->rawValue().toUInt()) * 1024 * 1024);
    }
    if (folder.isEmpty()) {
        showMessage(tr("Unabled to record video. Video save path must be specified in Settings."));
        return;
    }
    QString baseName = videoFile;
    if (baseName.isEmpty()) {
        // cleanupOldVideos recognises recordings by this pattern, so the two have to change
        // together.
        baseName = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    } else if (!plainFileName(baseName)) {
        qCWarning(VideoManagerLog) << "Recording name is not a plain file name:" << videoFile;
        showMessage(tr("Unable to record video: the name must be a file name without folders."));
        return;
    }
    static const char* const extensions[] = { "mkv", "mov", "mp4" };
    const QString ext = QString::fromLatin1(extensions[format]);
    const QString base = folder + QLatin1Char('/') + baseName + QLatin1Char('.');
    // A recording that runs keeps its name (and its subtitle file); the receiver refuses the
    // second start.
    if (!_recording) {
        _videoFile = base + ext;
    }
    // For the base name "flight" the files are "flight.mkv" and "flight.2.mkv", the form that
    // cleanupOldVideos expects.
    const QString thermalFile = base + QStringLiteral("2.") + ext;
    const auto fileFormat = static_cast<VideoReceiver::FILE_FORMAT>(format);
    // Only a receiver whose start has been reported is asked to record, so a thermal stream that
    // is not running does not hold up the main recording.
    if (_videoReceiver[0] && _videoStarted[0]) {
        _videoReceiver[0]->startRecording(_videoFile, fileFormat);
    }
    if (_videoReceiver[1] && _videoStarted[1]) {
        _videoReceiver[1]->startRecording(thermalFile, fileFormat);
    }
}

void VideoManager::stopRecording()
{
    // Both receivers are asked without checking whether they record. _recording and the subtitles
    // change later, when the primary one reports through recordingChanged.
    for (VideoReceiver* receiver : _videoReceiver) {
        if (receiver) {
            receiver->stopRecording();
        }
    }
}
