import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// Application settings: the core plugin's settings pages, the default one first.
Rectangle {
    id: settingsView

    property int currentIndex: Tarvelin.corePlugin.defaultSettings
    readonly property var _pages: Tarvelin.corePlugin.settingsPages
    readonly property alias pageLoader: pageLoader

    signal messageRequested(string title, string text)

    color: Tarvelin.globalPalette.window

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 12

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 200
            Layout.fillWidth: false
            Repeater {
                model: settingsView._pages
                delegate: Button {
                    objectName: "settingsPage" + index
                    Layout.fillWidth: true
                    text: modelData.title
                    icon.source: modelData.icon
                    checkable: true
                    checked: settingsView.currentIndex === index
                    onClicked: settingsView.currentIndex = index
                }
            }
            Item { height: 16; width: 1 }
            // Control-click shows the touch areas; shift-click switches advanced mode (asked first).
            Label {
                objectName: "versionLabel"
                text: Tarvelin.appName + " " + Tarvelin.vyrVersion
                color: Tarvelin.globalPalette.colorGrey
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (mouse.modifiers & Qt.ControlModifier) {
                            Tarvelin.corePlugin.showTouchAreas = !Tarvelin.corePlugin.showTouchAreas
                        } else if (mouse.modifiers & Qt.ShiftModifier) {
                            if (Tarvelin.corePlugin.showAdvancedUI) {
                                Tarvelin.corePlugin.showAdvancedUI = false
                            } else {
                                advancedDialog.open()
                            }
                        }
                    }
                }
            }
        }

        Loader {
            id: pageLoader
            objectName: "settingsPageLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            source: settingsView.currentIndex >= 0 && settingsView.currentIndex < settingsView._pages.length
                    ? settingsView._pages[settingsView.currentIndex].url : ""
        }
        Dialog {
            id: advancedDialog
            anchors.centerIn: parent
            modal: true
            title: qsTr("Advanced Mode")
            standardButtons: Dialog.Yes | Dialog.No
            width: Math.min(settingsView.width * 0.8, 560)
            Label {
                width: advancedDialog.availableWidth
                wrapMode: Text.WordWrap
                text: Tarvelin.corePlugin.showAdvancedUIMessage
            }
            onAccepted: Tarvelin.corePlugin.showAdvancedUI = true
        }
        Connections {
            target: pageLoader.item
            ignoreUnknownSignals: true
            function onMessageRequested(title, text) { settingsView.messageRequested(title, text) }
        }
    }
}
