#pragma once

class QQuickItem;
class VideoReceiver;

/// Factories through which the core plugin makes the video receiver and the video sink.
/// The video subsystem registers them when it is linked in; the core plugin's hooks call
/// them so that neither the plugin nor its tests depend on GStreamer directly.
namespace VyrVideoFactory {

/// Makes a new video receiver without a QObject parent.
using ReceiverFactory = VideoReceiver* (*)();
/// Makes a new element of the factory "vyrvideosinkbin" with its "widget" property set to
/// the given QML item; null on failure.
using SinkFactory = void* (*)(QQuickItem* widget);
/// Drops one reference of a sink made by the sink factory.
using SinkRelease = void (*)(void* sink);

void setReceiverFactory(ReceiverFactory factory);
void setSinkFactory(SinkFactory factory);
void setSinkRelease(SinkRelease release);

ReceiverFactory receiverFactory();
SinkFactory     sinkFactory();
SinkRelease     sinkRelease();

} // namespace VyrVideoFactory
