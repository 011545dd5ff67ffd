import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controls 1.0

// One actuator test channel: a vertical slider from min to max. For a NaN default the range
// reaches 15% of the span below min; the bottom part stands for "stopped".
ColumnLayout {
    id: root

    property var  channel: null
    property int  index: -1
    property var  actuatorTest: null
    /// The all-motors slider: it commands nothing, the page copies its position.
    property bool commandsItself: true
    signal moved(real position)

    readonly property real _span: channel ? channel.max - channel.min : 1
    readonly property bool _nanDefault: channel ? isNaN(channel.defaultValue) : false
    readonly property real _snap: _nanDefault ? _span * 0.15 : 0
    readonly property real _stopPosition: _nanDefault ? channel.min - _snap : (channel ? channel.defaultValue : 0)

    function stop() {
        sendTimer.stop()
        slider.value = _stopPosition
        _created = false
        Qt.callLater(function() { root._created = true })
    }

    function setPosition(position) {
        slider.value = position
    }

    property bool _created: false
    Component.onCompleted: { slider.value = _stopPosition; _created = true }

    Slider {
        id: slider
        objectName: "actuatorSlider" + root.index
        orientation: Qt.Vertical
        from: root.channel ? root.channel.min - root._snap : 0
        to: root.channel ? root.channel.max : 1
        stepSize: root._span / 100
        Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 10
        Layout.alignment: Qt.AlignHCenter

        onValueChanged: {
            if (!root._created) {
                return
            }
            if (root._nanDefault && value < root.channel.min) {
                var snapped = value < root.channel.min - root._snap / 2 ? root.channel.min - root._snap : root.channel.min
                if (snapped !== value) {
                    value = snapped
                    return
                }
            }
            root.moved(value)
            if (root.commandsItself && !sendTimer.running) {
                sendTimer.start()
            }
        }
    }

    Timer {
        id: sendTimer
        interval: 50
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            if (!root.actuatorTest || !root.commandsItself) {
                stop()
                return
            }
            var value = slider.value
            if (root._nanDefault && value < root.channel.min - root._snap / 2) {
                value = root.channel.defaultValue
            }
            if (isNaN(value)) {
                root.actuatorTest.stopControl(root.index)
                root.stop()
            } else {
                root.actuatorTest.setChannelTo(root.index, value)
            }
        }
    }

    Label {
        text: root.channel ? root.channel.label : ""
        rotation: -90
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: implicitWidth
    }
}
