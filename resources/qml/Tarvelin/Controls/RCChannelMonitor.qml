import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// One bar per radio-control channel of the vehicle with its PWM value.
Item {
    VyrPalette { id: vyrPal }
    id: root

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    readonly property int _pwmMin: 800
    readonly property int _pwmMax: 2200
    property var _values: []

    RCChannelMonitorController {
        id: controller
        onChannelRCValueChanged: {
            var values = root._values.slice()
            values[channel] = rcValue
            root._values = values
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 2

        Label { text: qsTr("Channel Monitor"); font.bold: true }

        Repeater {
            model: controller.channelCount
            delegate: RowLayout {
                Layout.fillWidth: true
                readonly property int pwm: root._values[index] === undefined ? -1 : root._values[index]

                Label { text: index + 1; Layout.preferredWidth: 24 }
                Rectangle {
                    Layout.fillWidth: true
                    height: 10
                    color: vyrPal.windowShadeDark
                    Rectangle {
                        visible: pwm >= 0
                        height: parent.height
                        width: 4
                        color: vyrPal.colorOrange
                        x: Math.max(0, Math.min(parent.width - width,
                                    (pwm - root._pwmMin) / (root._pwmMax - root._pwmMin) * parent.width))
                    }
                }
                Label { text: pwm >= 0 ? pwm : "-"; Layout.preferredWidth: 40 }
            }
        }
    }
}
