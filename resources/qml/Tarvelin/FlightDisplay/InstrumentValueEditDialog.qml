import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// "Value Display": edits one cell of an instrument value grid. Every choice goes through the
// cell's properties and operations, so the grid stores it at once.
Dialog {
    id: dialog

    property var factValueGrid: null
    property var instrumentValueData: null

    readonly property var _fact: instrumentValueData ? instrumentValueData.fact : null
    readonly property int _rangeType: instrumentValueData ? instrumentValueData.rangeType : InstrumentValueData.NoRangeInfo
    /// A cleared cell can take a value again while a vehicle offers its values.
    readonly property bool _canChoose: !!_fact || (!!Tarvelin.multiVehicleManager.activeVehicle && !!instrumentValueData
                                                  && instrumentValueData.factGroupNames.length > 0)

    function openFor(value) {
        instrumentValueData = value
        open()
    }

    title: qsTr("Value Display")
    focus: true
    modal: true
    standardButtons: Dialog.Close
    anchors.centerIn: Overlay.overlay
    width: Math.min(ScreenTools.defaultFontPixelWidth * 70, Overlay.overlay ? Overlay.overlay.width * 0.9 : 600)

    VyrPalette { id: vyrPal; colorGroupEnabled: true }

    InstrumentIconPicker {
        id: iconPicker
        objectName: "instrumentIconPicker"
        iconNames: dialog.factValueGrid ? dialog.factValueGrid.iconNames : []
    }

    function _labelFromFact() {
        dialog.instrumentValueData.icon = ""
        dialog.instrumentValueData.text = dialog._fact ? dialog._fact.shortDescription : qsTr("Label")
    }

    contentItem: Flickable {
        id: editFlickable
        contentWidth: width
        implicitHeight: Math.min(editColumn.implicitHeight, ScreenTools.defaultFontPixelHeight * 30)
        contentHeight: editColumn.height
        clip: true
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: editColumn
            width: editFlickable.width
            spacing: ScreenTools.defaultFontPixelHeight / 2

            Label {
                objectName: "valueEditorNoVehicle"
                visible: !dialog._canChoose
                text: qsTr("Valuec requires a connected vehicle for setup.")
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }

            // Empties the cell: no value, no label (the group stays chosen).
            Button {
                objectName: "valueEditorClearButton"
                Layout.alignment: Qt.AlignRight
                visible: dialog._canChoose
                text: qsTr("Clear Value")
                enabled: !!dialog._fact
                onClicked: dialog.instrumentValueData.clearFact()
            }

            GridLayout {
                visible: dialog._canChoose
                columns: 2
                Layout.fillWidth: true

                Label { text: qsTr("Group") }
                ComboBox {
                    objectName: "valueEditorGroupCombo"
                    Layout.fillWidth: true
                    model: dialog.instrumentValueData ? dialog.instrumentValueData.factGroupNames : []
                    currentIndex: dialog.instrumentValueData ? Math.max(0, find(dialog.instrumentValueData.factGroupName)) : 0
                    onActivated: {
                        dialog.instrumentValueData.setFact(currentText, "")
                        dialog._labelFromFact()
                    }
                }

                Label { text: qsTr("Value") }
                ComboBox {
                    objectName: "valueEditorFactCombo"
                    Layout.fillWidth: true
                    model: dialog.instrumentValueData ? dialog.instrumentValueData.factValueNames : []
                    currentIndex: dialog.instrumentValueData ? Math.max(0, find(dialog.instrumentValueData.factName)) : 0
                    onActivated: {
                        dialog.instrumentValueData.setFact(dialog.instrumentValueData.factGroupName, currentText)
                        dialog._labelFromFact()
                    }
                }

                RowLayout {
                    Layout.columnSpan: 2
                    RadioButton {
                        objectName: "valueEditorIconRadio"
                        text: qsTr("Icon")
                        checked: !!dialog.instrumentValueData && dialog.instrumentValueData.icon !== ""
                        onClicked: {
                            dialog.instrumentValueData.text = ""
                            if (dialog.factValueGrid && dialog.factValueGrid.iconNames.length > 0) {
                                dialog.instrumentValueData.icon = dialog.factValueGrid.iconNames[0]
                            }
                            iconPicker.pick(dialog.instrumentValueData.icon, function(icon) { dialog.instrumentValueData.icon = icon })
                        }
                    }
                    RadioButton {
                        objectName: "valueEditorTextRadio"
                        text: qsTr("Text")
                        checked: !!dialog.instrumentValueData && dialog.instrumentValueData.icon === ""
                        onClicked: dialog._labelFromFact()
                    }
                    Button {
                        objectName: "valueEditorIconButton"
                        visible: !!dialog.instrumentValueData && dialog.instrumentValueData.icon !== ""
                        text: dialog.instrumentValueData ? dialog.instrumentValueData.icon : ""
                        onClicked: iconPicker.pick(dialog.instrumentValueData.icon, function(icon) { dialog.instrumentValueData.icon = icon })
                    }
                    TextField {
                        objectName: "valueEditorTextField"
                        visible: !!dialog.instrumentValueData && dialog.instrumentValueData.icon === ""
                        Layout.fillWidth: true
                        text: dialog.instrumentValueData ? dialog.instrumentValueData.text : ""
                        onEditingFinished: dialog.instrumentValueData.text = text
                    }
                }

                Label { text: qsTr("Size") }
                ComboBox {
                    objectName: "valueEditorSizeCombo"
                    Layout.fillWidth: true
                    model: dialog.factValueGrid ? dialog.factValueGrid.fontSizeNames : []
                    currentIndex: dialog.factValueGrid ? dialog.factValueGrid.fontSize : 0
                    onActivated: dialog.factValueGrid.fontSize = index
                }

                CheckBox {
                    objectName: "valueEditorShowUnits"
                    Layout.columnSpan: 2
                    text: qsTr("Show Units")
                    checked: !!dialog.instrumentValueData && dialog.instrumentValueData.showUnits
                    onClicked: dialog.instrumentValueData.showUnits = checked
                }

                Label { text: qsTr("Range") }
                ComboBox {
                    objectName: "valueEditorRangeCombo"
                    Layout.fillWidth: true
                    model: dialog.instrumentValueData ? dialog.instrumentValueData.rangeTypeNames : []
                    currentIndex: dialog._rangeType
                    onActivated: dialog.instrumentValueData.rangeType = index
                }

            }

            // The range editor: one row per limit, with the entries of the ranges.
            ColumnLayout {
                visible: !!dialog._fact && dialog._rangeType !== InstrumentValueData.NoRangeInfo
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: {
                        switch (dialog._rangeType) {
                        case InstrumentValueData.ColorRange:
                            return qsTr("Specify the color you want to apply based on value ranges. The color will be applied to the icon if available, otherwise to the value itself.")
                        case InstrumentValueData.OpacityRange:
                            return qsTr("Specify the icon opacity you want based on value ranges.")
                        case InstrumentValueData.IconSelectRange:
                            return qsTr("Specify the icon you want to display based on value ranges.")
                        }
                        return ""
                    }
                }

                Repeater {
                    model: dialog.instrumentValueData ? dialog.instrumentValueData.rangeValues.length : 0
                    delegate: RowLayout {
                        readonly property int rangeIndex: index
                        Button {
                            objectName: "rangeRemoveButton_" + index
                            text: "-"
                            onClicked: dialog.instrumentValueData.removeRangeValue(rangeIndex)
                        }
                        Label { text: "\u2264" }
                        TextField {
                            objectName: "rangeValueField_" + index
                            Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 10
                            text: String(dialog.instrumentValueData.rangeValues[rangeIndex])
                            onEditingFinished: {
                                var number = parseFloat(text)
                                if (!isNaN(number)) {
                                    var values = dialog.instrumentValueData.rangeValues
                                    values[rangeIndex] = number
                                    dialog.instrumentValueData.rangeValues = values
                                }
                            }
                        }
                        // The entry of the range up to this limit.
                        Loader {
                            sourceComponent: dialog._rangeType === InstrumentValueData.ColorRange ? colorEntry
                                           : dialog._rangeType === InstrumentValueData.OpacityRange ? opacityEntry
                                           : iconEntry
                            property int entryIndex: rangeIndex
                        }
                    }
                }
                // The range above the last limit.
                RowLayout {
                    visible: !!dialog.instrumentValueData && dialog.instrumentValueData.rangeValues.length > 0
                    Label { text: qsTr("Above") }
                    Loader {
                        sourceComponent: dialog._rangeType === InstrumentValueData.ColorRange ? colorEntry
                                       : dialog._rangeType === InstrumentValueData.OpacityRange ? opacityEntry
                                       : iconEntry
                        property int entryIndex: dialog.instrumentValueData ? dialog.instrumentValueData.rangeValues.length : 0
                    }
                }
                Button {
                    objectName: "rangeAddRowButton"
                    text: qsTr("Add Row")
                    onClicked: dialog.instrumentValueData.addRangeValue()
                }
            }
        }
    }

    Component {
        id: colorEntry
        RowLayout {
            readonly property int entryIndex: parent && parent.entryIndex !== undefined ? parent.entryIndex : 0
            readonly property var _colors: dialog.instrumentValueData ? dialog.instrumentValueData.rangeColors : []
            readonly property bool _on: entryIndex < _colors.length && dialog.instrumentValueData.isValidColor(_colors[entryIndex])
            function _setColor(color) {
                var colors = dialog.instrumentValueData.rangeColors
                colors[entryIndex] = color
                dialog.instrumentValueData.rangeColors = colors
            }
            Switch {
                checked: parent._on
                onClicked: parent._setColor(checked ? "green" : dialog.instrumentValueData.invalidColor())
            }
            ComboBox {
                enabled: parent._on
                model: ["green", "yellow", "orange", "red", "blue", "white"]
                onActivated: parent._setColor(currentText)
            }
            Rectangle {
                width: ScreenTools.defaultFontPixelHeight
                height: width
                color: parent._on ? parent._colors[entryIndex] : "transparent"
                border.color: vyrPal.text
            }
        }
    }
    Component {
        id: opacityEntry
        TextField {
            readonly property int entryIndex: parent && parent.entryIndex !== undefined ? parent.entryIndex : 0
            Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 8
            text: dialog.instrumentValueData && entryIndex < dialog.instrumentValueData.rangeOpacities.length
                  ? String(dialog.instrumentValueData.rangeOpacities[entryIndex]) : ""
            onEditingFinished: {
                var number = parseFloat(text)
                if (!isNaN(number)) {
                    var opacities = dialog.instrumentValueData.rangeOpacities
                    opacities[entryIndex] = Math.max(0, Math.min(1, number))
                    dialog.instrumentValueData.rangeOpacities = opacities
                }
            }
        }
    }
    Component {
        id: iconEntry
        Button {
            readonly property int entryIndex: parent && parent.entryIndex !== undefined ? parent.entryIndex : 0
            readonly property string _icon: dialog.instrumentValueData && entryIndex < dialog.instrumentValueData.rangeIcons.length
                                            ? dialog.instrumentValueData.rangeIcons[entryIndex] : ""
            text: _icon
            onClicked: iconPicker.pick(_icon, function(icon) {
                var icons = dialog.instrumentValueData.rangeIcons
                icons[entryIndex] = icon
                dialog.instrumentValueData.rangeIcons = icons
            })
        }
    }
}
