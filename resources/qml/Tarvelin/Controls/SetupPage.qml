import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The frame of a setup page: title "<name> Setup", the page's description, an optional
// "Advanced" check box, and the page content (pageComponent), which is disabled and covered
// while the vehicle is armed or flying unless the page allows that.
Item {
    id: setupPage

    // The page (VehicleComponent); the setup view sets it when it loads the page.
    property var        vehicleComponent: null
    property Component  pageComponent: null
    property string     pageName: vehicleComponent ? vehicleComponent.name : ""
    property string     pageDescription: vehicleComponent ? vehicleComponent.description : ""
    property bool       showAdvanced: false
    property alias      advanced: advancedCheckBox.checked
    readonly property alias pageLoader: pageLoader

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _disabledWhileArmed: !!_vehicle && _vehicle.armed
                                                && !(vehicleComponent && vehicleComponent.allowSetupWhileArmed)
    readonly property bool _disabledWhileFlying: !!_vehicle && _vehicle.flying && !_vehicle.rover
                                                 && !(vehicleComponent && vehicleComponent.allowSetupWhileFlying)
    readonly property bool _disabled: _disabledWhileArmed || _disabledWhileFlying

    ColumnLayout {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: ScreenTools.margins / 2

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "setupPageTitle"
                Layout.fillWidth: true
                font.pointSize: ScreenTools.largeFontPointSize
                textFormat: Text.StyledText
                text: qsTr("%1 Setup").arg(setupPage.pageName)
                      + (setupPage._disabled
                         ? "<font color=\"red\">" + qsTr(" (Disabled while the vehicle is %1)")
                               .arg(setupPage._disabledWhileArmed ? qsTr("armed") : qsTr("flying")) + "</font>"
                         : "")
            }
            CheckBox {
                id: advancedCheckBox
                visible: setupPage.showAdvanced
                text: qsTr("Advanced")
            }
        }
        Label {
            Layout.fillWidth: true
            visible: setupPage.pageDescription !== ""
            wrapMode: Text.WordWrap
            text: setupPage.pageDescription
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.topMargin: ScreenTools.margins
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right

        // The content scrolls when it is taller than the panel (mouse wheel, drag, scroll bar).
        // The page keeps its own height; one that scrolls by itself (its own Flickable, maybe
        // behind a Loader of its own, or one that says so with fillsPanel) is given the panel's
        // height instead.
        Flickable {
            id: pageFlickable
            objectName: "setupPageFlickable"
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: pageLoader.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { objectName: "setupPageScrollBar" }

            Loader {
                id: pageLoader
                // Leaves room for the scroll bar, so that it never covers a control.
                width: pageFlickable.width - ScreenTools.defaultFontPixelWidth * 1.5
                sourceComponent: setupPage.pageComponent
                enabled: !setupPage._disabled
                onLoaded: {
                    if (item.fillsPanel === true || item.contentHeight !== undefined || item.sourceComponent !== undefined) {
                        item.height = Qt.binding(function() { return pageFlickable.height })
                    }
                }
            }
        }
        Rectangle {
            objectName: "setupPageDisabledOverlay"
            anchors.fill: parent
            color: Tarvelin.globalPalette.window
            opacity: 0.5
            visible: setupPage._disabled
            MouseArea { anchors.fill: parent }
        }
    }
}
