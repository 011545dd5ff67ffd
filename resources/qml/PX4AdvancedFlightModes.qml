import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// PX4 multi-channel flight modes: one block per mode with its channel, the live position of its
// switch and a threshold marker to drag, laid out in the controller's row order.
Flickable {
    id: advancedPage
    objectName: "px4AdvancedFlightModes"
    clip: true
    contentHeight: column.height

    PX4AdvancedFlightModesController { id: controller }

    readonly property var _fltModeFact: controller.getParameterFact(-1, "RC_MAP_FLTMODE", false)

    // name, key, channel choice enabled, threshold drag disabled, visible
    readonly property var _modes: [
        { name: qsTr("Assist"), key: "assist", channel: false, fixed: false, shown: controller.assistModeVisible },
        { name: qsTr("Auto"), key: "auto", channel: false, fixed: false, shown: controller.autoModeVisible },
        { name: controller.fixedWing ? qsTr("Stabilized") : qsTr("Acro"), key: "acro", channel: true, fixed: false, shown: true },
        { name: qsTr("Altitude"), key: "altCtl", channel: false, fixed: controller.assistModeVisible, shown: true },
        { name: qsTr("Position Control"), key: "posCtl", channel: true, fixed: false, shown: true },
        { name: qsTr("Mission"), key: "mission", channel: false, fixed: controller.autoModeVisible, shown: true },
        { name: qsTr("Hold"), key: "loiter", channel: true, fixed: false, shown: true },
        { name: qsTr("Return"), key: "return", channel: true, fixed: false, shown: true },
        { name: qsTr("Offboard"), key: "offboard", channel: true, fixed: false, shown: true }
    ]

    // Re-laid out on every row change and once shortly after the page opens.
    property var _order: []
    function _relayout() {
        var order = []
        for (var i = 0; i < _modes.length; i++) {
            order.push({ row: controller[_modes[i].key + "ModeRow"], mode: _modes[i] })
        }
        order.sort(function(a, b) { return a.row - b.row })
        _order = order.map(function(entry) { return entry.mode })
    }
    Connections {
        target: controller
        function onModeRowsChanged() { advancedPage._relayout() }
    }
    Timer { interval: 200; running: true; onTriggered: advancedPage._relayout() }
    Component.onCompleted: _relayout()

    component ModeBlock: Rectangle {
        id: block
        property string title
        property string key
        property bool   channelEnabled: true
        property bool   thresholdFixed: false
        readonly property bool selected: controller[key + "ModeSelected"] === true
        Layout.fillWidth: true
        implicitHeight: blockColumn.implicitHeight + 8
        color: selected ? Tarvelin.globalPalette.windowShadeLight : "transparent"
        border.color: Tarvelin.globalPalette.colorGrey

        ColumnLayout {
            id: blockColumn
            anchors.fill: parent
            anchors.margins: 4
            RowLayout {
                Label { text: block.title; font.bold: true; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18 }
                ComboBox {
                    model: controller.channelListModel
                    enabled: block.channelEnabled
                    currentIndex: controller[block.key + "ModeChannelIndex"]
                    onActivated: controller[block.key + "ModeChannelIndex"] = index
                }
            }
            Item {
                Layout.fillWidth: true
                height: ScreenTools.defaultFontPixelHeight * 1.5
                Rectangle {
                    id: track
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: ScreenTools.defaultFontPixelHeight / 2
                    color: Tarvelin.globalPalette.windowShadeDark
                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, controller[block.key + "ModeRcValue"]))
                        height: parent.height
                        color: Tarvelin.globalPalette.colorOrange
                    }
                }
                Rectangle {
                    id: marker
                    width: 6
                    height: parent.height
                    color: Tarvelin.globalPalette.text
                    x: Math.max(0, Math.min(1, controller[block.key + "ModeThreshold"])) * (track.width - width)
                    MouseArea {
                        anchors.fill: parent
                        enabled: !block.thresholdFixed
                        drag.target: marker
                        drag.axis: Drag.XAxis
                        drag.minimumX: 0
                        drag.maximumX: track.width - marker.width
                        onReleased: {
                            controller[block.key + "ModeThreshold"] = marker.x / (track.width - marker.width)
                            marker.x = Qt.binding(function() {
                                return Math.max(0, Math.min(1, controller[block.key + "ModeThreshold"])) * (track.width - marker.width)
                            })
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: ScreenTools.defaultFontPixelHeight / 2

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Assign Flight Modes to radio control channels and adjust the thresholds for triggering them. ")
                  + (advancedPage.width > ScreenTools.defaultFontPixelWidth * 100 && controller.reservedChannels !== ""
                     ? qsTr("Channels %1 are already in use for other functions.").arg(controller.reservedChannels) : "")
        }
        Label {
            objectName: "configurationErrors"
            visible: !controller.validConfiguration
            color: Tarvelin.globalPalette.colorRed
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: controller.configurationErrors
        }
        RowLayout {
            Button {
                visible: !!advancedPage._fltModeFact
                text: qsTr("Use Single Channel Mode Selection")
                onClicked: {
                    var modeSw = controller.getParameterFact(-1, "RC_MAP_MODE_SW", false)
                    if (modeSw && advancedPage._fltModeFact) {
                        modeSw.rawValue = 0
                        advancedPage._fltModeFact.rawValue = 5
                    }
                }
            }
            Button {
                objectName: "generateThresholdsButton"
                text: qsTr("Generate Thresholds")
                onClicked: controller.generateThresholds()
            }
        }

        ModeBlock {
            title: controller.fixedWing ? qsTr("Manual/Main") : qsTr("Stabilized/Main")
            key: "manual"
            thresholdFixed: true
        }
        Repeater {
            model: advancedPage._order
            delegate: ModeBlock {
                visible: modelData.shown
                title: modelData.name
                key: modelData.key
                channelEnabled: modelData.channel
                thresholdFixed: modelData.fixed
            }
        }
    }
}
