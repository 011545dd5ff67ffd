import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0
import Tarvelin.Templates 1.0

// The telemetry bar: the user's instrument value grid for the offline vehicle's class, edited
// in place. The pencil unlocks it: columns and rows are added and removed with the "+" and "-"
// buttons, and a click on a cell opens its value editor.
Rectangle {
    id: bar

    /// The vehicle the values come from follows the active vehicle; kept for the fly view.
    property var vehicle: null
    property bool unlocked: false
    readonly property alias valueGrid: grid

    VyrPalette { id: vyrPal; colorGroupEnabled: true }

    color: vyrPal.window
    radius: ScreenTools.defaultFontPixelWidth / 2
    implicitWidth: content.implicitWidth + 3 * _margin + lockButton.implicitWidth
    implicitHeight: content.implicitHeight + 2 * _margin

    readonly property real _margin: ScreenTools.defaultFontPixelWidth

    function _pointSize(fontSize) {
        switch (fontSize) {
        case FactValueGrid.SmallFontSize:  return ScreenTools.smallFontPointSize
        case FactValueGrid.MediumFontSize: return ScreenTools.mediumFontPointSize
        case FactValueGrid.LargeFontSize:  return ScreenTools.largeFontPointSize
        }
        return ScreenTools.defaultFontPointSize
    }

    HoverHandler { id: hover }

    GridLayout {
        id: content
        x: bar._margin
        y: bar._margin
        columns: 2
        rowSpacing: ScreenTools.defaultFontPixelHeight / 4
        columnSpacing: ScreenTools.defaultFontPixelWidth

        HorizontalFactValueGrid {
            id: grid
            objectName: "telemetryBarGrid"
            userSettingsGroup: telemetryBarUserSettingsGroup
            defaultSettingsGroup: telemetryBarDefaultSettingsGroup
            implicitWidth: columnsRow.implicitWidth
            implicitHeight: columnsRow.implicitHeight
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight

            RowLayout {
                id: columnsRow
                spacing: ScreenTools.defaultFontPixelWidth * 2

                Repeater {
                    model: grid.columns
                    delegate: GridLayout {
                        readonly property var cells: object
                        readonly property int columnIndex: index
                        columns: 2
                        rowSpacing: 0
                        columnSpacing: ScreenTools.defaultFontPixelWidth / 2
                        Layout.alignment: Qt.AlignTop

                        Repeater {
                            model: cells
                            delegate: InstrumentValueLabel {
                                objectName: "instrumentValueLabel_" + columnIndex + "_" + index
                                instrumentValueData: object
                                pointSize: bar._pointSize(grid.fontSize)
                                textColor: vyrPal.text
                                hoverHandler: hover
                                hoverItem: bar
                                Layout.row: index
                                Layout.column: 0
                                Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                            }
                        }
                        Repeater {
                            model: cells
                            delegate: InstrumentValueValue {
                                objectName: "instrumentValue_" + columnIndex + "_" + index
                                instrumentValueData: object
                                pointSize: bar._pointSize(grid.fontSize)
                                textColor: vyrPal.text
                                hoverHandler: hover
                                hoverItem: bar
                                Layout.row: index
                                Layout.column: 1
                                Layout.alignment: Qt.AlignVCenter | Qt.AlignLeft
                                MouseArea {
                                    objectName: "instrumentValueEditArea_" + columnIndex + "_" + index
                                    anchors.fill: parent
                                    enabled: bar.unlocked
                                    onClicked: valueEditor.openFor(object)
                                }
                            }
                        }
                    }
                }
            }
        }

        // Columns: add and remove at the right.
        ColumnLayout {
            visible: bar.unlocked
            Layout.alignment: Qt.AlignVCenter
            Button {
                objectName: "appendColumnButton"
                text: "+"
                onClicked: grid.appendColumn()
            }
            Button {
                objectName: "deleteColumnButton"
                text: "-"
                enabled: grid.columns.count > 1
                onClicked: grid.deleteLastColumn()
            }
        }

        // Rows: add and remove below.
        RowLayout {
            visible: bar.unlocked
            Layout.alignment: Qt.AlignHCenter
            Button {
                objectName: "appendRowButton"
                text: "+"
                onClicked: grid.appendRow()
            }
            Button {
                objectName: "deleteRowButton"
                text: "-"
                enabled: grid.rowCount > 1
                onClicked: grid.deleteLastRow()
            }
            Button {
                objectName: "resetGridButton"
                text: qsTr("Reset")
                onClicked: grid.resetToDefaults()
            }
        }
    }

    // Edit mode: a pencil, an open lock while unlocked.
    ToolButton {
        id: lockButton
        objectName: "telemetryBarEditButton"
        anchors.left: content.right
        anchors.leftMargin: bar._margin
        anchors.top: parent.top
        visible: hover.hovered || bar.unlocked
        icon.source: bar.unlocked ? "/qmlimages/lock-open.svg" : "/qmlimages/pencil.svg"
        icon.color: vyrPal.text
        ToolTip.visible: hovered
        ToolTip.text: bar.unlocked ? qsTr("Lock") : qsTr("Edit")
        onClicked: bar.unlocked = !bar.unlocked
    }

    InstrumentValueEditDialog {
        id: valueEditor
        objectName: "instrumentValueEditDialog"
        factValueGrid: grid
    }
}
