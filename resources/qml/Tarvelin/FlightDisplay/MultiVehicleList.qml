import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The connected vehicles, one row each in the vehicle manager's order, while more than one is
// connected and the core plugin's fly-view options show the list: the vehicle's id, its flight
// mode and whether it is armed. The active vehicle's row is highlighted; a click on a row makes
// that vehicle the active one. Rows that do not fit in maximumHeight scroll, with a scroll bar
// beside them.
Rectangle {
    id: root

    /// The fly-view option set whose showMultiVehicleList switches the list on.
    property var  flyViewOptions: Tarvelin.corePlugin.options.flyView
    /// The most height the list may take; its rows scroll when they need more.
    property real maximumHeight: Number.POSITIVE_INFINITY

    readonly property var  _manager: Tarvelin.multiVehicleManager
    readonly property real _margin: ScreenTools.margins / 2
    readonly property real _rowWidth: ScreenTools.defaultFontPixelWidth * 30
    readonly property bool scrolling: list.contentHeight + 2 * _margin > maximumHeight + 0.5

    visible: !!flyViewOptions && flyViewOptions.showMultiVehicleList && _manager.vehicles.count > 1
    color: Qt.rgba(Tarvelin.globalPalette.window.r, Tarvelin.globalPalette.window.g, Tarvelin.globalPalette.window.b, 0.8)
    radius: 4
    width: _rowWidth + 2 * _margin + (scrolling ? scrollBar.width + _margin : 0)
    height: Math.max(0, Math.min(list.contentHeight + 2 * _margin, maximumHeight))

    ListView {
        id: list
        objectName: "multiVehicleListView"
        x: root._margin
        y: root._margin
        width: root._rowWidth
        height: Math.max(0, root.height - 2 * root._margin)
        spacing: root._margin
        clip: root.scrolling
        interactive: root.scrolling
        boundsBehavior: Flickable.StopAtBounds
        model: root._manager.vehicles

        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "multiVehicleListScrollBar"
            parent: root
            x: list.x + list.width + root._margin / 2
            y: list.y
            height: list.height
            visible: root.scrolling
            policy: ScrollBar.AlwaysOn
        }

        delegate: Button {
            id: row
            // The vehicle can go before the row does while it is taken out of the list.
            readonly property var vehicle: object
            objectName: vehicle ? "multiVehicleRow" + vehicle.id : ""
            width: list.width
            highlighted: !!vehicle && vehicle === root._manager.activeVehicle
            onClicked: {
                if (vehicle && vehicle !== root._manager.activeVehicle) {
                    root._manager.activeVehicle = vehicle
                }
            }

            contentItem: RowLayout {
                spacing: ScreenTools.defaultFontPixelWidth
                readonly property color _textColor: row.highlighted ? row.palette.brightText : row.palette.buttonText
                Label {
                    objectName: "multiVehicleRowId"
                    text: row.vehicle ? qsTr("Vehicle %1").arg(row.vehicle.id) : ""
                    font.bold: true
                    color: parent._textColor
                }
                Label {
                    objectName: "multiVehicleRowMode"
                    Layout.fillWidth: true
                    text: row.vehicle ? row.vehicle.flightMode : ""
                    elide: Text.ElideRight
                    color: parent._textColor
                }
                Label {
                    objectName: "multiVehicleRowArmed"
                    text: row.vehicle && row.vehicle.armed ? qsTr("Armed") : qsTr("Disarmed")
                    color: parent._textColor
                }
            }
        }
    }
}
