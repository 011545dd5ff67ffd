import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// The main tool bar: the view buttons, then the active vehicle's indicators from its
// firmware plugin's lists (or "Disconnected" while there is no vehicle), then the
// application's own indicators and the brand image.
Rectangle {
    id: toolBar
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property string currentViewName: "fly"
    signal viewRequested(string viewName)

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _linkManager: _vehicle ? _vehicle.vehicleLinkManager : null
    readonly property bool _communicationLost: !!_linkManager && _linkManager.communicationLost

    implicitHeight: ScreenTools.toolbarHeight
    color: vyrPal.toolbarBackground

    VyrFileDialogController { id: fileCheck }

    // The image of the colour scheme in use (outdoor for the light one): the user's brand image
    // first, then the core plugin's, then the vehicle's.
    readonly property bool _outdoor: vyrPal.globalTheme === VyrPalette.Light
    readonly property string _brandImage: {
        var brand = Tarvelin.settingsManager.brandImageSettings
        var user = _outdoor ? brand.userBrandImageOutdoor.rawValue : brand.userBrandImageIndoor.rawValue
        // The user's image is a file of the computer (a path or a file URL).
        if (user !== "") return user.indexOf("file:") === 0 ? user : "file://" + user
        if (Tarvelin.corePlugin.brandImageIndoor !== "") {
            return _outdoor ? Tarvelin.corePlugin.brandImageOutdoor : Tarvelin.corePlugin.brandImageIndoor
        }
        return _vehicle ? (_outdoor ? _vehicle.brandImageOutdoor : _vehicle.brandImageIndoor) : ""
    }
    function _listHas(urls, fileName) {
        for (var i = 0; i < urls.length; i++) {
            if (String(urls[i]).endsWith("/" + fileName)) {
                return true
            }
        }
        return false
    }
    function _imageUrl(path) {
        if (path === "") return ""
        if (path.indexOf("file:") === 0) {
            return fileCheck.fileExists(decodeURIComponent(path.replace(/^file:\/\//, ""))) ? path : ""
        }
        var file = path.indexOf("qrc:") === 0 ? path.substring(3) : (path.indexOf("/") === 0 ? ":" + path : path)
        if (!fileCheck.fileExists(file)) return ""
        return path.indexOf("/") === 0 ? "qrc:" + path : path
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 4

        Repeater {
            model: [
                { name: "fly",      text: qsTr("Fly") },
                { name: "plan",     text: qsTr("Plan") },
                { name: "setup",    text: qsTr("Vehicle Setup") },
                { name: "analyze",  text: qsTr("Analyze") },
                { name: "settings", text: qsTr("Application Settings") }
            ]
            delegate: ToolButton {
                id: viewButton
                objectName: modelData.name + "ViewButton"
                text: modelData.text
                // Marked by the current view alone (not as a checked button, which a click on
                // the current view's button would toggle off).
                readonly property bool current: toolBar.currentViewName === modelData.name
                onClicked: toolBar.viewRequested(modelData.name)
                Layout.fillHeight: true
                // The current view's button stands out: a lighter face with a bar in the
                // highlight colour along its foot.
                background: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    color: viewButton.current ? vyrPal.windowShadeLight : (viewButton.down || viewButton.hovered ? vyrPal.windowShade : "transparent")
                    Rectangle {
                        objectName: "currentViewMark"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 3
                        color: vyrPal.buttonHighlight
                        visible: viewButton.current
                    }
                }
            }
        }

        Rectangle { width: 1; Layout.fillHeight: true; Layout.margins: 6; color: vyrPal.windowShadeLight }

        Label {
            objectName: "disconnectedLabel"
            visible: !toolBar._vehicle
            text: qsTr("Disconnected")
            color: vyrPal.colorRed
            font.bold: true
        }

        Label {
            visible: toolBar._communicationLost
            text: qsTr("Communication Lost")
            color: vyrPal.colorRed
            font.bold: true
        }

        Row {
            objectName: "vehicleIndicators"
            Layout.fillHeight: true
            spacing: 8
            visible: !!toolBar._vehicle

            // The flight mode and the armed state are always shown, also where the firmware's
            // list leaves them out.
            Loader {
                height: parent.height
                active: !!toolBar._vehicle && !toolBar._listHas(toolBar._vehicle.modeIndicators, "ModeIndicator.qml")
                source: "qrc:/toolbar/ModeIndicator.qml"
            }
            Loader {
                height: parent.height
                active: !!toolBar._vehicle && !toolBar._listHas(toolBar._vehicle.modeIndicators, "ArmedIndicator.qml")
                source: "qrc:/toolbar/ArmedIndicator.qml"
            }
            Repeater {
                model: toolBar._vehicle ? toolBar._vehicle.modeIndicators : []
                delegate: Loader { height: parent.height; source: modelData }
            }
            Repeater {
                model: toolBar._vehicle ? toolBar._vehicle.toolIndicators : []
                delegate: Loader { height: parent.height; source: modelData }
            }
            Loader {
                height: parent.height
                source: toolBar._vehicle ? toolBar._vehicle.remoteIdIndicator : ""
            }
        }

        Row {
            Layout.fillHeight: true
            spacing: 8
            Repeater {
                model: Tarvelin.corePlugin.toolBarIndicators
                delegate: Loader { height: parent.height; source: modelData }
            }
        }

        Item { Layout.fillWidth: true }

        Image {
            objectName: "brandImage"
            readonly property string _url: toolBar._imageUrl(toolBar._brandImage)
            visible: _url !== ""
            source: _url
            fillMode: Image.PreserveAspectFit
            Layout.preferredHeight: toolBar.height * 0.7
            Layout.preferredWidth: toolBar.height * 2
        }
    }

    // Loading progress of the vehicle's parameters and plan.
    Rectangle {
        anchors.bottom: parent.bottom
        height: 3
        width: toolBar._vehicle && toolBar._vehicle.loadProgress > 0 && toolBar._vehicle.loadProgress < 1
               ? parent.width * toolBar._vehicle.loadProgress : 0
        color: vyrPal.colorGreen
    }
}
