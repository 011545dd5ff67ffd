import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Browses, searches and edits the active vehicle's parameters; saves them to a file, loads a
// file as differences, resets them, binds one to an RC tuning channel.
Item {
    id: editor
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    objectName: "parameterEditor"

    readonly property var  _mainWindow: ApplicationWindow.window
    readonly property bool _advancedConfig: !!(_mainWindow && _mainWindow._advancedConfig)
    readonly property var  _vehicle: controller.vehicle
    readonly property bool _px4: !!_vehicle && _vehicle.px4Firmware
    readonly property bool _apm: !!_vehicle && _vehicle.apmFirmware
    readonly property bool _searchMode: controller.searchText.trim() !== "" || controller.showModifiedOnly
    readonly property var  _appSettings: Tarvelin.settingsManager.appSettings
    readonly property alias controller: controller

    ParameterEditorController { id: controller }

    Timer {
        id: clearTimer
        interval: 100
        onTriggered: {
            searchField.text = ""
            controller.searchText = ""
        }
    }

    RowLayout {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: ScreenTools.defaultFontPixelWidth

        Label { text: qsTr("Search:") }
        TextField {
            id: searchField
            objectName: "parameterSearchField"
            Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20
            text: controller.searchText
            onTextChanged: controller.searchText = text
            selectByMouse: true
        }
        Button {
            text: qsTr("Clear")
            onClicked: {
                Qt.inputMethod.hide()
                clearTimer.start()
            }
        }
        CheckBox {
            text: qsTr("Show modified only")
            visible: editor._px4
            checked: controller.showModifiedOnly
            onClicked: controller.showModifiedOnly = checked
        }
        Item { Layout.fillWidth: true }
        Button {
            id: toolsButton
            objectName: "parameterToolsButton"
            text: qsTr("Tools")
            visible: !editor._searchMode
            // Below the button, its right edge on the button's: the button sits at the right
            // of the page, and the menu stays inside the window.
            onClicked: toolsMenu.popup(toolsButton, toolsButton.width - toolsMenu.width, toolsButton.height)

            Menu {
                id: toolsMenu
                // As wide as its widest entry, so that no entry is cut.
                width: {
                    var widest = implicitWidth
                    for (var i = 0; i < count; i++) {
                        var entry = itemAt(i)
                        if (entry && entry.visible) {
                            widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding)
                        }
                    }
                    return widest
                }
                margins: 0
                MenuItem { text: qsTr("Refresh"); onTriggered: controller.refresh() }
                MenuItem {
                    text: qsTr("Reset all to firmware's defaults")
                    onTriggered: resetDefaultsDialog.open()
                }
                MenuItem {
                    text: qsTr("Reset to vehicle's configuration defaults")
                    visible: !editor._apm
                    height: visible ? implicitHeight : 0
                    onTriggered: resetConfigurationDialog.open()
                }
                MenuSeparator { }
                MenuItem {
                    text: qsTr("Load from file...")
                    onTriggered: {
                        fileDialog.title = qsTr("Load Parameters")
                        fileDialog.selectExisting = true
                        fileDialog.open()
                    }
                }
                MenuItem {
                    text: qsTr("Save to file...")
                    onTriggered: {
                        fileDialog.title = qsTr("Save Parameters")
                        fileDialog.selectExisting = false
                        fileDialog.open()
                    }
                }
                MenuSeparator { visible: editor._px4; height: visible ? implicitHeight : 0 }
                MenuItem {
                    text: qsTr("Clear all RC to Param")
                    visible: editor._px4
                    height: visible ? implicitHeight : 0
                    onTriggered: if (editor._vehicle) editor._vehicle.clearAllParamMapRC()
                }
                MenuSeparator { }
                MenuItem { text: qsTr("Reboot Vehicle"); onTriggered: rebootDialog.open() }
            }
        }
    }

    // Without advanced mode only the white-listed parameters show (often none at all): the page
    // says so, and how to see every parameter.
    Label {
        id: whiteListNotice
        objectName: "parameterWhiteListNotice"
        anchors.top: header.bottom
        anchors.topMargin: visible ? ScreenTools.margins : 0
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? implicitHeight : 0
        visible: !editor._advancedConfig
        wrapMode: Text.WordWrap
        color: vyrPal.warningText
        text: qsTr("Advanced mode is off: only the parameters of the white list are shown (%1 here). "
                   + "To see all parameters, turn advanced mode on by clicking \"Summary\" in the Vehicle Setup list eleven times within ten seconds. "
                   + "More names can be added to the white list, one per line, in %2.")
                  .arg(editor._whiteListedShown)
                  .arg((editor._appSettings && editor._appSettings.parameterSavePath !== "" ? editor._appSettings.parameterSavePath : "") + "/white_listed_params.txt")
    }
    // How many of the vehicle's parameters the white list lets through.
    readonly property int _whiteListedShown: {
        if (editor._advancedConfig) {
            return 0
        }
        var shown = 0
        var categories = controller.categories
        for (var c = 0; c < categories.count; c++) {
            var groups = categories.get(c).groups
            for (var g = 0; g < groups.count; g++) {
                var facts = groups.get(g).facts
                for (var f = 0; f < facts.count; f++) {
                    if (controller.isWhitelistedParam(facts.get(f).name)) {
                        shown++
                    }
                }
            }
        }
        return shown
    }

    // Categories and their groups.
    ScrollView {
        id: groupScroll
        anchors.top: whiteListNotice.bottom
        anchors.topMargin: ScreenTools.margins
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: ScreenTools.defaultFontPixelWidth * 22
        visible: !editor._searchMode
        clip: true
        contentWidth: availableWidth

        Column {
            width: groupScroll.availableWidth
            spacing: 2

            Repeater {
                model: controller.categories

                Column {
                    id: categoryColumn
                    width: parent.width
                    readonly property var category: object
                    readonly property bool _current: controller.currentCategory === category
                    visible: editor._advancedConfig || controller.areWhitelistedParamsFoundInParamCategory(category)

                    Button {
                        objectName: "parameterCategory_" + categoryColumn.category.name
                        width: parent.width
                        text: categoryColumn.category.name
                        checkable: true
                        checked: categoryColumn._current
                        font.bold: true
                        onClicked: controller.currentCategory = categoryColumn.category
                    }
                    Repeater {
                        model: categoryColumn._current ? categoryColumn.category.groups : null
                        Button {
                            readonly property var group: object
                            objectName: "parameterGroup_" + group.name
                            width: parent.width
                            leftPadding: ScreenTools.defaultFontPixelWidth * 2
                            text: group.name
                            flat: true
                            highlighted: controller.currentGroup === group
                            visible: editor._advancedConfig || controller.areWhitelistedParamsFoundInParamGrp(group)
                            height: visible ? implicitHeight : 0
                            onClicked: controller.currentGroup = group
                        }
                    }
                }
            }
        }
    }

    // The parameters of the current group, or of the search.
    ListView {
        id: parameterList
        objectName: "parameterList"
        anchors.top: whiteListNotice.bottom
        anchors.topMargin: ScreenTools.margins
        anchors.bottom: parent.bottom
        anchors.left: editor._searchMode ? parent.left : groupScroll.right
        anchors.leftMargin: editor._searchMode ? 0 : ScreenTools.margins
        anchors.right: parent.right
        clip: true
        model: controller.parameters
        ScrollBar.vertical: ScrollBar { }

        delegate: Rectangle {
            id: row
            readonly property var fact: object
            readonly property bool _shown: editor._advancedConfig || controller.isWhitelistedParam(fact.name)
            objectName: "parameterRow_" + fact.name
            width: parameterList.width
            height: _shown ? rowLayout.implicitHeight + ScreenTools.defaultFontPixelHeight / 2 : 0
            visible: _shown
            color: rowMouse.containsMouse ? vyrPal.windowShade : "transparent"

            RowLayout {
                id: rowLayout
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: ScreenTools.defaultFontPixelWidth * 2

                Label {
                    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20
                    text: row.fact.name
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "parameterValue_" + row.fact.name
                    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 20
                    elide: Text.ElideRight
                    color: row.fact.defaultValueAvailable && !row.fact.valueEqualsDefault ? vyrPal.warningText : vyrPal.text
                    // The enumeration text is looked up here: reading the fact's enumStringValue
                    // adds an "Unknown" choice for a value outside the list, which changes the
                    // choices this binding reads (a binding loop).
                    text: {
                        // A bitmask parameter has bit names and no choice list.
                        if (row.fact.bitmaskStrings.length !== 0) {
                            return row.fact.selectedBitmaskStrings.join(",")
                        }
                        var strings = row.fact.enumStrings
                        if (strings.length === 0) {
                            return row.fact.valueString + " " + row.fact.units
                        }
                        var values = row.fact.enumValues
                        var raw = row.fact.rawValue
                        for (var i = 0; i < values.length && i < strings.length; i++) {
                            if (values[i] == raw || Math.abs(Number(values[i]) - Number(raw)) < 0.000001) {
                                return strings[i]
                            }
                        }
                        return qsTr("Unknown: %1").arg(raw)
                    }
                }
                Label {
                    objectName: "parameterDescription_" + row.fact.name
                    Layout.fillWidth: true
                    // A parameter that no metadata describes says so rather than leaving a blank.
                    text: row.fact.shortDescription !== "" ? row.fact.shortDescription
                                                           : qsTr("No description: this parameter has no metadata")
                    font.italic: row.fact.shortDescription === ""
                    elide: Text.ElideRight
                }
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    valueDialog.fact = row.fact
                    valueDialog.open()
                }
            }
        }
    }

    ParameterEditorDialog {
        id: valueDialog
        objectName: "parameterValueDialog"
        anchors.centerIn: Overlay.overlay
    }

    VyrFileDialog {
        id: fileDialog
        folder: editor._appSettings ? editor._appSettings.parameterSavePath : ""
        nameFilters: [qsTr("Parameter Files (*.%1)").arg(editor._appSettings ? editor._appSettings.parameterFileExtension : "params"),
                      qsTr("All Files (*)")]
        onAcceptedForSave: {
            controller.saveToFile(file)
            close()
        }
        onAcceptedForLoad: {
            close()
            if (controller.buildDiffFromFile(file)) {
                diffDialogLoader.active = true
            }
        }
    }

    function _closeDiffDialog() {
        diffDialogLoader.active = false
    }

    Loader {
        id: diffDialogLoader
        active: false
        sourceComponent: Component {
            ParameterDiffDialog {
                parent: editor
                controller: editor.controller
                anchors.centerIn: parent
                // The dialog reports "closed" before "accepted": it is torn down (which clears
                // the differences) only after the accepted handler has sent them.
                onClosed: Qt.callLater(editor._closeDiffDialog)
                Component.onCompleted: open()
            }
        }
    }

    Dialog {
        id: resetDefaultsDialog
        modal: true
        anchors.centerIn: Overlay.overlay
        title: qsTr("Reset All")
        standardButtons: Dialog.Cancel | Dialog.Reset
        Label {
            wrapMode: Text.WordWrap
            text: qsTr("Select Reset to reset all parameters to their defaults.\n\nNote that this will also completely reset everything, including UAVCAN nodes, all vehicle settings, setup and calibrations.")
        }
        onReset: {
            controller.resetAllToDefaults()
            close()
        }
    }

    Dialog {
        id: resetConfigurationDialog
        modal: true
        anchors.centerIn: Overlay.overlay
        title: qsTr("Reset All")
        standardButtons: Dialog.Cancel | Dialog.Reset
        Label { text: qsTr("Select Reset to reset all parameters to the vehicle's configuration defaults.") }
        onReset: {
            controller.resetAllToVehicleConfiguration()
            close()
        }
    }

    Dialog {
        id: rebootDialog
        modal: true
        anchors.centerIn: Overlay.overlay
        title: qsTr("Reboot Vehicle")
        standardButtons: Dialog.Cancel | Dialog.Ok
        Label { text: qsTr("Select Ok to reboot vehicle.") }
        onAccepted: if (editor._vehicle) editor._vehicle.rebootVehicle()
    }
}
