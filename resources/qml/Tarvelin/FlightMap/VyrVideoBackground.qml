import QtQuick 2.15
import org.freedesktop.gstreamer.GLVideoItem 1.0

// The item the video sink draws into; receiver names the receiver that feeds it.
GstGLVideoItem {
    id: videoBackground
    property var receiver
    // The page sizes the item by the fit mode; the picture fills it.
    forceAspectRatio: false
    // The GStreamer item draws with OpenGL only; under the software renderer it stays hidden.
    visible: GraphicsInfo.api !== GraphicsInfo.Software
}
