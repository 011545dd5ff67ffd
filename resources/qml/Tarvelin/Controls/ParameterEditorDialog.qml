import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Edits one fact: the value is validated against its metadata and written on Save.
Dialog {
    id: dialog
    VyrPalette { id: vyrPal }

    property var  fact: null
    property bool _validationFailed: false

    readonly property bool _advancedUI: Tarvelin.corePlugin.showAdvancedUI
    readonly property bool _isParameter: !!fact && fact.componentId !== 0
    readonly property bool _enums: !!fact && fact.enumStrings.length > 0
    readonly property bool _bitmask: !!fact && fact.bitmaskStrings.length > 0
    // A choice list or bits: the value is picked, the text field is only for manual entry.
    readonly property bool _choices: _enums || _bitmask
    readonly property var  _vehicle: controller.vehicle

    title: qsTr("Parameter Editor")
    modal: true
    width: Math.min(ScreenTools.defaultFontPixelWidth * 60, parent ? parent.width : 600)
    // Never taller than the window: the content scrolls instead (a parameter of many bits
    // would push its last bits and the advanced settings out of reach).
    height: Math.min(implicitHeight, parent ? parent.height - ScreenTools.defaultFontPixelHeight * 2 : implicitHeight)

    ParameterEditorController { id: controller }

    onAboutToShow: {
        _validationFailed = false
        validationLabel.text = ""
        manualEntry.checked = false
        advancedSettings.checked = false
        valueField.text = fact ? fact.valueString : ""
        forceSave.checked = false
        // A dialog opened again for the same parameter shows its current value, not what was
        // ticked or chosen before a Cancel.
        enumCombo.currentIndex = fact ? fact.enumIndex : -1
        for (var i = 0; i < bitmaskRepeater.count; i++) {
            bitmaskRepeater.itemAt(i).checked = dialog._bitSet(i)
        }
        contentFlickable.contentY = 0
    }

    function _bitSet(index) {
        return !!fact && (fact.value & fact.bitmaskValues[index]) !== 0
    }

    function _save() {
        if (!fact) {
            return true
        }
        if (_choices && !manualEntry.checked) {
            if (_bitmask) {
                // Bits the metadata does not list keep their state: only the listed ones are
                // taken from the check boxes.
                var listed = 0
                for (var b = 0; b < fact.bitmaskValues.length; b++) {
                    listed |= fact.bitmaskValues[b]
                }
                var value = fact.value & ~listed
                for (var i = 0; i < bitmaskRepeater.count; i++) {
                    if (bitmaskRepeater.itemAt(i).checked) {
                        value |= fact.bitmaskValues[i]
                    }
                }
                fact.value = value
            } else {
                fact.enumIndex = enumCombo.currentIndex
            }
            return true
        }
        var error = fact.validate(valueField.text, false)
        // Forcing passes over the metadata's range, never over what the type holds.
        if (error !== "" && forceSave.checked) {
            error = fact.validate(valueField.text, true)
        }
        if (error !== "") {
            _validationFailed = true
            validationLabel.text = error
            return false
        }
        fact.value = valueField.text
        return true
    }

    // The dialog stays open on a value that does not validate, with the typed text and the
    // reason shown: Save is not an accepting button, it closes the dialog only once saved.
    function _saveAndClose() {
        if (_save()) {
            accept()
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "parameterCancelButton"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "parameterSaveButton"
            text: qsTr("Save")
            DialogButtonBox.buttonRole: DialogButtonBox.ApplyRole
            onClicked: dialog._saveAndClose()
        }
    }

    Flickable {
        id: contentFlickable
        objectName: "dialogFlickable"
        anchors.fill: parent
        implicitHeight: content.height
        contentHeight: content.height
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "parameterEditorScrollBar"
            policy: contentFlickable.contentHeight > contentFlickable.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: content
            width: contentFlickable.width - ScreenTools.defaultFontPixelWidth * 2
            spacing: ScreenTools.defaultFontPixelHeight / 2

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: dialog.fact ? dialog.fact.shortDescription : ""
                visible: text !== ""
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: dialog.fact ? dialog.fact.longDescription : ""
                visible: text !== ""
            }

            RowLayout {
                visible: !dialog._choices || manualEntry.checked
                TextField {
                    id: valueField
                    objectName: "parameterValueField"
                    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20
                    selectByMouse: true
                    onAccepted: dialog._saveAndClose()
                }
                Label { text: dialog.fact ? dialog.fact.units : "" }
            }

            ComboBox {
                id: enumCombo
                visible: dialog._enums && !dialog._bitmask && !manualEntry.checked
                model: dialog.fact ? dialog.fact.enumStrings : []
                currentIndex: dialog.fact ? dialog.fact.enumIndex : -1
            }

            Column {
                visible: dialog._bitmask && !manualEntry.checked
                Repeater {
                    id: bitmaskRepeater
                    model: dialog.fact && dialog._bitmask ? dialog.fact.bitmaskStrings : []
                    CheckBox {
                        objectName: "parameterBit" + index
                        text: modelData
                        checked: dialog._bitSet(index)
                    }
                }
            }

            Label {
                id: validationLabel
                objectName: "parameterValidationMessage"
                visible: text !== ""
                color: vyrPal.warningText
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            CheckBox {
                id: forceSave
                visible: dialog._validationFailed && (dialog._advancedUI || !dialog._isParameter)
                text: qsTr("Force save (dangerous!)")
            }

            Button {
                objectName: "parameterResetButton"
                visible: !!dialog.fact && dialog.fact.defaultValueAvailable && (dialog._advancedUI || !dialog._isParameter)
                text: qsTr("Reset to default")
                onClicked: {
                    dialog.fact.value = dialog.fact.defaultValue
                    dialog.close()
                }
            }
            Label {
                visible: !!dialog.fact && dialog.fact.defaultValueAvailable && (dialog._advancedUI || !dialog._isParameter)
                text: dialog.fact ? qsTr("Default: ") + dialog.fact.defaultValueString : ""
            }
            Label {
                visible: !!dialog.fact && !dialog.fact.minIsDefaultForType
                text: dialog.fact ? qsTr("Min: ") + dialog.fact.minString : ""
            }
            Label {
                visible: !!dialog.fact && !dialog.fact.maxIsDefaultForType
                text: dialog.fact ? qsTr("Max: ") + dialog.fact.maxString : ""
            }
            Label {
                visible: !!dialog.fact && dialog.fact.componentId > 0
                text: dialog.fact ? qsTr("Parameter name: ") + dialog.fact.name : ""
            }
            Label {
                visible: !!dialog.fact && dialog.fact.vehicleRebootRequired
                text: qsTr("Vehicle reboot required after change")
            }
            Label {
                visible: !!dialog.fact && dialog.fact.vyrRebootRequired
                text: qsTr("Application restart required after change")
            }
            Label {
                Layout.fillWidth: true
                visible: !!dialog.fact && dialog.fact.componentId !== -1
                wrapMode: Text.WordWrap
                color: vyrPal.warningText
                text: qsTr("Warning: Modifying values while vehicle is in flight can lead to vehicle instability and possible vehicle loss. ")
                      + qsTr("Make sure you know what you are doing and double-check your values before Save!")
            }

            CheckBox {
                id: advancedSettings
                objectName: "parameterAdvancedSettings"
                text: qsTr("Advanced settings")
            }
            CheckBox {
                id: manualEntry
                objectName: "parameterManualEntry"
                visible: advancedSettings.checked && dialog._choices
                text: qsTr("Manual Entry")
                onCheckedChanged: if (checked && dialog.fact) valueField.text = dialog.fact.valueString
            }
            Button {
                visible: advancedSettings.checked && !!dialog._vehicle && dialog._vehicle.px4Firmware
                text: qsTr("Set RC to Param")
                onClicked: {
                    rcToParamDialog.tuningFact = dialog.fact
                    dialog.close()
                    rcToParamDialog.open()
                }
            }
        }
    }

    RCToParamDialog {
        id: rcToParamDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
    }
}
