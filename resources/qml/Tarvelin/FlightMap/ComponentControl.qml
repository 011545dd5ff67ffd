import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The command buttons of one vehicle component, from its definition file: the buttons of its
// "widget_container" in the fly view, those of its "settings_container" behind the gear. The
// handle at the top left folds the widget down to itself.
Rectangle {
    id: root

    property var componentControl: null

    readonly property var  _controller:     componentControl ? componentControl.commandController : null
    readonly property bool _loaded:         !!_controller && _controller.commandsLoaded
    readonly property var  _widgetLayout:   _loaded ? _controller.getButtonLayout("widget_container") : null
    readonly property var  _settingsLayout: _loaded ? _controller.getButtonLayout("settings_container") : null
    readonly property bool _minimized:      !!componentControl && componentControl.widegetMinimized
    readonly property real _gearSize:       ScreenTools.defaultFontPixelHeight * 1.5
    readonly property real _margin:         ScreenTools.margins / 2

    visible: _loaded && (!!_widgetLayout || !!_settingsLayout)
    color: _minimized ? "transparent" : Qt.rgba(vyrPal.window.r, vyrPal.window.g, vyrPal.window.b, 0.85)
    radius: 4
    implicitWidth: _minimized ? handle.width + 2 * _margin
                              : Math.max(handle.width + gear.width + 3 * _margin,
                                         (widgetCommands.visible ? widgetCommands.implicitWidth : 0) + gear.width + 3 * _margin)
    implicitHeight: _minimized ? handle.height + 2 * _margin
                               : Math.max(_gearSize * 1.5 + 2 * _margin,
                                          (widgetCommands.visible ? widgetCommands.implicitHeight : 0) + handle.height + 3 * _margin)
    width: implicitWidth
    height: implicitHeight

    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    onVisibleChanged: if (!visible) settingsDialog.close()
    Component.onDestruction: settingsDialog.close()

    // The handle: folds the widget down and out again.
    Rectangle {
        id: handle
        objectName: "componentMinimizeHandle"
        x: root._margin
        y: root._margin
        width: ScreenTools.defaultFontPixelHeight
        height: width
        radius: 2
        color: vyrPal.windowShade
        border.color: vyrPal.text
        border.width: 1
        Label {
            anchors.centerIn: parent
            text: root._minimized ? "+" : "\u2212"
            color: vyrPal.text
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (root.componentControl) root.componentControl.widegetMinimized = !root._minimized
        }
    }

    ContainerCommandsLayout {
        id: widgetCommands
        objectName: "widgetCommands"
        x: root._margin
        y: handle.y + handle.height + root._margin
        controller: root._controller
        containerName: "widget_container"
        visible: !!root._widgetLayout && !root._minimized
    }

    // The gear: the settings buttons in a dialog of their own.
    Button {
        id: gear
        objectName: "componentSettingsButton"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: root._margin
        width: root._gearSize
        height: root._gearSize
        visible: !!root._settingsLayout && !root._minimized
        padding: 2
        background: Rectangle {
            color: gear.down ? vyrPal.windowShadeDark : vyrPal.windowShade
            radius: 2
        }
        contentItem: Image {
            source: "qrc:/res/gear-white.svg"
            fillMode: Image.PreserveAspectFit
            sourceSize.width: width
            sourceSize.height: height
        }
        onClicked: settingsDialog.open()
    }

    Dialog {
        id: settingsDialog
        objectName: "componentSettingsDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Settings and Commands")
        standardButtons: Dialog.Close
        onClosed: settingsCommands.closeDialogs()
        ContainerCommandsLayout {
            id: settingsCommands
            objectName: "settingsCommands"
            controller: root._controller
            containerName: "settings_container"
            textColor: settingsDialog.palette.windowText
        }
    }
}
