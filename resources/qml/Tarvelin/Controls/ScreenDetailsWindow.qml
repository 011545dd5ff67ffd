import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// What the interface is laid out with, as it changes: the screen's pixel ratio and density (or
// the option set's where it gives them), the screen and main window sizes and the font sizes
// that every size of the interface follows.
Window {
    id: detailsWindow
    objectName: "screenDetailsWindow"

    /// The window whose size is shown (the main window).
    property var mainWindow: null
    /// The option set the pixel ratio is read from (the core plugin's own).
    property var options: Tarvelin.corePlugin.options

    /// The option set's pixel ratio when it gives one, else the screen's own.
    readonly property real pixelRatio: {
        var own = options ? Number(options.devicePixelRatio) : 0
        return own > 0 ? own : Screen.devicePixelRatio
    }

    title: qsTr("Screen Details")
    width: 420
    height: Math.max(200, content.implicitHeight + 24)
    minimumWidth: 320
    minimumHeight: 200
    color: Tarvelin.globalPalette.window

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 16
            rowSpacing: 6

            Label { text: qsTr("Device pixel ratio"); color: Tarvelin.globalPalette.text }
            Label {
                objectName: "screenDetailsPixelRatio"
                text: detailsWindow.pixelRatio.toFixed(2)
                color: Tarvelin.globalPalette.text
            }
            Label { text: qsTr("Pixel density"); color: Tarvelin.globalPalette.text }
            Label {
                objectName: "screenDetailsPixelDensity"
                text: qsTr("%1 px/mm (%2 dpi)").arg(ScreenTools.realPixelDensity.toFixed(2))
                                                .arg((ScreenTools.realPixelDensity * 25.4).toFixed(1))
                color: Tarvelin.globalPalette.text
            }
            Label { text: qsTr("Screen"); color: Tarvelin.globalPalette.text }
            Label {
                objectName: "screenDetailsScreen"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: qsTr("%1 (%2 x %3)").arg(Screen.name).arg(Screen.width).arg(Screen.height)
                color: Tarvelin.globalPalette.text
            }
            Label { text: qsTr("Main window"); color: Tarvelin.globalPalette.text }
            Label {
                objectName: "screenDetailsMainWindow"
                text: detailsWindow.mainWindow
                      ? qsTr("%1 x %2").arg(detailsWindow.mainWindow.width).arg(detailsWindow.mainWindow.height)
                      : "-"
                color: Tarvelin.globalPalette.text
            }
            Label { text: qsTr("Default font"); color: Tarvelin.globalPalette.text }
            Label {
                objectName: "screenDetailsFont"
                text: qsTr("%1 pt (%2 px high, %3 px wide)").arg(ScreenTools.defaultFontPointSize.toFixed(1))
                                                             .arg(ScreenTools.defaultFontPixelHeight.toFixed(1))
                                                             .arg(ScreenTools.defaultFontPixelWidth.toFixed(1))
                color: Tarvelin.globalPalette.text
            }
            Label { text: qsTr("Tool bar height"); color: Tarvelin.globalPalette.text }
            Label {
                objectName: "screenDetailsToolbarHeight"
                text: qsTr("%1 px").arg(ScreenTools.toolbarHeight.toFixed(1))
                color: Tarvelin.globalPalette.text
            }
        }

        Item { Layout.fillHeight: true; width: 1 }

        Button {
            objectName: "screenDetailsCloseButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Close")
            onClicked: detailsWindow.close()
        }
    }
}
