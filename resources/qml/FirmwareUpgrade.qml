import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// The Firmware page of the setup view: finds the board (asking for an unplug and replug),
// offers the firmware choices once its bootloader answered and shows the upgrade's progress.
SetupPage {
    id: firmwarePage
    objectName: "firmwarePage"
    pageName: qsTr("Firmware")
    pageComponent: firmwarePageComponent

    readonly property var _activeVehicle: Tarvelin.multiVehicleManager.activeVehicle
    // An ArduPilot vehicle offers the bootloader flash behind the advanced switch, until the
    // firmware dialog has been opened once.
    property bool _dialogShown: false
    showAdvanced: !!_activeVehicle && _activeVehicle.apmFirmware && !_dialogShown

    Component {
        id: firmwarePageComponent

        Item {
            id: pageItem
            objectName: "firmwarePageContent"
            width: parent ? parent.width : 0
            // The status log below the bar scrolls by itself and takes the panel's height.
            readonly property bool fillsPanel: true

            VyrPalette { id: vyrPal; colorGroupEnabled: true }

            readonly property var    _firmwareSettings: Tarvelin.settingsManager.firmwareUpgradeSettings
            readonly property string _appName: Tarvelin.appName
            readonly property bool   _singleFirmwareMode: controller.singleFirmwareMode
            readonly property bool   _apmSupported: Tarvelin.apmFirmwareSupported !== 0
            readonly property int    _px4Stack: 12
            readonly property int    _apmStack: 3
            property bool   initialBoardSearch: true
            property bool   _defaultStackPX4: true
            property string firmwareWarningMessage: ""
            property bool   firmwareWarningMessageVisible: false

            readonly property string _separator: "------------------------------------------"

            function highlight(text) {
                return "<font color=\"" + vyrPal.warningText + "\">" + text + "</font>"
            }
            function largeText(text) {
                return "<font size=\"+2\">" + text + "</font>"
            }
            readonly property string welcomeText: _singleFirmwareMode
                                                  ? qsTr("Update the autopilot firmware to the latest version")
                                                  : qsTr("%1 can upgrade the firmware on Pixhawk devices, SiK Radios and PX4 Flow Smart Cameras.").arg(_appName)
            readonly property string plugInText: largeText(highlight(qsTr("Plug in your device")) + qsTr(" via USB to ")
                                                           + highlight(qsTr("start")) + qsTr(" firmware upgrade."))
            readonly property string adviceText: qsTr("If upgrade failed, make sure to connect ") + highlight(qsTr("directly"))
                                                 + qsTr(" to a powered USB port on your computer, not through a USB hub. ")
                                                 + qsTr("Also make sure you are only powered via USB ") + highlight(qsTr("not battery")) + "."
            readonly property string disconnectText: qsTr("All %1 connections to vehicles must be ").arg(_appName)
                                                     + highlight(qsTr(" disconnected ")) + qsTr("prior to firmware upgrade.")
            readonly property string unplugText: largeText(highlight(qsTr("Please unplug your Pixhawk and/or Radio from USB.")))

            function appendStatus(line) {
                statusTextArea.append(line)
            }

            function cancelFlash() {
                appendStatus(highlight(qsTr("Upgrade cancelled")))
                appendStatus(_separator)
                controller.cancel()
            }

            FirmwareUpgradeController {
                id: controller
                objectName: "firmwareUpgradeController"

                onStatusLogAppended: pageItem.appendStatus(line)
                onNoBoardFound: pageItem._boardMissing()
                onBoardGone: pageItem._boardMissing()
                onBoardFound: {
                    if (pageItem.initialBoardSearch) {
                        // The board was there before the search: it must come back with its bootloader.
                        pageItem.appendStatus(pageItem.disconnectText)
                        pageItem.appendStatus(pageItem.unplugText)
                        var availableDevices = controller.availableBoardsName()
                        if (availableDevices.length > 1) {
                            pageItem.appendStatus(pageItem.highlight(qsTr("Multiple devices detected! Remove all detected devices to perform the firmware upgrade.")))
                            pageItem.appendStatus(qsTr("Detected [%1]: ").arg(availableDevices.length) + availableDevices.join(", "))
                        }
                        if (firmwarePage._activeVehicle) {
                            firmwarePage._activeVehicle.vehicleLinkManager.autoDisconnect = true
                        }
                    } else {
                        pageItem.appendStatus(pageItem.highlight(qsTr("Found device")) + ": " + controller.boardType)
                    }
                }
                onShowFirmwareSelectDlg: pageItem.openFirmwareDialog()
                onError: {
                    pageItem.appendStatus(pageItem.adviceText)
                    if (firmwareDialog.visible) {
                        firmwareDialog.close()
                        pageItem.cancelFlash()
                    }
                }
                onConfirmFirmwareLocationRequested: {
                    confirmDialog.location = location
                    confirmDialog.open()
                }
            }

            // While a board is flashed the user stays on this page: leaving it would unload
            // the controller in the middle of the flash, and its result would never show.
            readonly property var _mainWindow: ApplicationWindow.window
            property bool _lockedViews: false
            function _lockViews(lock) {
                if (_mainWindow && _mainWindow.viewSwitchLocked !== undefined && lock !== _lockedViews) {
                    _mainWindow.viewSwitchLocked = lock
                    _lockedViews = lock
                }
            }
            Connections {
                target: controller
                function onFlashInProgressChanged(flashInProgress) { pageItem._lockViews(flashInProgress) }
            }
            Component.onDestruction: _lockViews(false)

            function _boardMissing() {
                initialBoardSearch = false
                if (!firmwarePage._activeVehicle) {
                    appendStatus(plugInText)
                }
            }

            Connections {
                target: Tarvelin.multiVehicleManager
                function onActiveVehicleChanged(activeVehicle) {
                    if (!activeVehicle) {
                        pageItem.appendStatus(pageItem.plugInText)
                    }
                }
            }

            Component.onCompleted: {
                appendStatus(welcomeText)
                controller.startBoardSearch()
                _defaultStackPX4 = _firmwareSettings.defaultFirmwareType.rawValue === _px4Stack
                if (!_apmSupported) {
                    _firmwareSettings.defaultFirmwareType.rawValue = _px4Stack
                    _defaultStackPX4 = true
                }
            }

            function openFirmwareDialog() {
                firmwarePage.advanced = false
                firmwarePage._dialogShown = true
                advancedCheckBox.checked = px4FlowStack.visible
                buildTypeCombo.currentIndex = 0
                firmwareWarningMessageVisible = false
                firmwareDialog.open()
            }

            function _buildTypeList() {
                if (_singleFirmwareMode) {
                    return [ { text: qsTr("Standard Version"), type: FirmwareUpgradeController.StableFirmware },
                             { text: qsTr("Custom firmware file..."), type: FirmwareUpgradeController.CustomFirmware } ]
                }
                if (controller.px4FlowBoard) {
                    return [ { text: qsTr("Standard Version (stable)"), type: FirmwareUpgradeController.StableFirmware },
                             { text: qsTr("Custom firmware file..."), type: FirmwareUpgradeController.CustomFirmware } ]
                }
                return [ { text: qsTr("Standard Version (stable)"), type: FirmwareUpgradeController.StableFirmware },
                         { text: qsTr("Beta Testing (beta)"), type: FirmwareUpgradeController.BetaFirmware },
                         { text: qsTr("Developer Build (master)"), type: FirmwareUpgradeController.DeveloperFirmware },
                         { text: qsTr("Custom firmware file..."), type: FirmwareUpgradeController.CustomFirmware } ]
            }

            readonly property bool _apmChosen: !controller.px4FlowBoard && !_singleFirmwareMode && _apmSupported && apmStackButton.checked
            readonly property int  _chosenBuildType: advancedCheckBox.checked && buildTypeCombo.currentIndex >= 0
                                                     ? buildTypeCombo.model[buildTypeCombo.currentIndex].type
                                                     : FirmwareUpgradeController.StableFirmware
            readonly property string _px4VersionText: advancedCheckBox.checked && _chosenBuildType === FirmwareUpgradeController.BetaFirmware
                                                      ? controller.px4BetaVersion : controller.px4StableVersion

            function _setBuildType(type) {
                controller.selectedFirmwareBuildType = type
                if (type === FirmwareUpgradeController.BetaFirmware) {
                    firmwareWarningMessage = qsTr("WARNING: BETA FIRMWARE. ")
                            + qsTr("This firmware version is ONLY intended for beta testers. ")
                            + qsTr("Although it has received FLIGHT TESTING, it represents actively changed code. ")
                            + qsTr("Do NOT use for normal operation.")
                    firmwareWarningMessageVisible = true
                } else if (type === FirmwareUpgradeController.DeveloperFirmware) {
                    firmwareWarningMessage = qsTr("WARNING: CONTINUOUS BUILD FIRMWARE. ")
                            + qsTr("This firmware has NOT BEEN FLIGHT TESTED. ")
                            + qsTr("It is only intended for DEVELOPERS. ")
                            + qsTr("Run bench tests without props first. ")
                            + qsTr("Do NOT fly this without additional safety precautions. ")
                            + qsTr("Follow the forums actively when using it.")
                    firmwareWarningMessageVisible = true
                } else {
                    firmwareWarningMessageVisible = false
                }
            }

            // True when the dialog may close.
            function acceptFirmware() {
                if (_singleFirmwareMode) {
                    controller.flashSingleFirmwareMode(controller.selectedFirmwareBuildType)
                    return true
                }
                var buildType = _chosenBuildType
                var vehicleType = FirmwareUpgradeController.DefaultVehicleFirmware
                var stack
                if (controller.px4FlowBoard) {
                    stack = px4FlowApmButton.checked ? FirmwareUpgradeController.PX4FlowAPM : FirmwareUpgradeController.PX4FlowPX4
                } else {
                    stack = _apmChosen ? FirmwareUpgradeController.AutoPilotStackAPM : FirmwareUpgradeController.AutoPilotStackPX4
                }
                if (_apmChosen && buildType !== FirmwareUpgradeController.CustomFirmware) {
                    var index = apmFirmwareCombo.currentIndex
                    if (controller.apmFirmwareNames.length === 0 || index < 0 || controller.apmFirmwareUrls[index] === "") {
                        return false
                    }
                    controller.flashFirmwareUrl(controller.apmFirmwareUrls[index])
                    return true
                }
                if (_apmChosen) {
                    vehicleType = _firmwareSettings.apmVehicleType.rawValue
                }
                if (buildType === FirmwareUpgradeController.CustomFirmware) {
                    customFileDialog.open()
                } else {
                    controller.flash(stack, buildType, vehicleType)
                }
                return true
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: ScreenTools.margins

                Item {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(progressBar.implicitHeight, bootloaderButton.implicitHeight)

                    ProgressBar {
                        id: progressBar
                        objectName: "firmwareProgressBar"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        visible: !bootloaderButton.visible
                        from: 0
                        to: 1
                        value: Math.min(1, controller.progress)
                    }
                    Button {
                        id: bootloaderButton
                        objectName: "flashBootloaderButton"
                        visible: firmwarePage.advanced && firmwarePage.showAdvanced
                        text: qsTr("Flash ChibiOS Bootloader")
                        onClicked: firmwarePage._activeVehicle.flashBootloader()
                    }
                }

                ScrollView {
                    objectName: "firmwareStatusLogView"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: ScreenTools.defaultFontPixelHeight * 8
                    clip: true
                    TextArea {
                        id: statusTextArea
                        objectName: "firmwareStatusLog"
                        readOnly: true
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.WordWrap
                        color: vyrPal.text
                        background: Rectangle { color: vyrPal.windowShade }
                    }
                }
            }

            Dialog {
                id: firmwareDialog
                objectName: "firmwareSelectDialog"
                title: qsTr("Firmware Setup")
                modal: true
                anchors.centerIn: parent
                width: Math.min(parent.width, ScreenTools.defaultFontPixelWidth * 70)
                footer: DialogButtonBox {
                    Button {
                        objectName: "firmwareDialogOk"
                        text: qsTr("Ok")
                        DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    }
                    Button {
                        objectName: "firmwareDialogCancel"
                        text: qsTr("Cancel")
                        DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    }
                }

                onAccepted: {
                    if (!pageItem.acceptFirmware()) {
                        // Nothing chosen yet: the dialog stays.
                        firmwareDialog.open()
                    }
                }
                onRejected: pageItem.cancelFlash()

                ColumnLayout {
                    width: parent.width
                    spacing: ScreenTools.margins / 2

                    Label {
                        objectName: "firmwareDialogHeading"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: (pageItem._singleFirmwareMode || !pageItem._apmSupported)
                              ? qsTr("Press Ok to upgrade your vehicle.")
                              : (controller.px4FlowBoard
                                 ? qsTr("Detected PX4 Flow board. The firmware you use on the PX4 Flow must match the AutoPilot firmware type you are using on the vehicle:")
                                 : qsTr("Detected Pixhawk board. You can select from the following flight stacks:"))
                    }

                    ColumnLayout {
                        visible: !controller.px4FlowBoard && !pageItem._singleFirmwareMode && pageItem._apmSupported
                        Label { text: qsTr("Flight Stack") }
                        RadioButton {
                            id: px4StackButton
                            objectName: "px4StackButton"
                            checked: pageItem._defaultStackPX4
                            font.bold: pageItem._defaultStackPX4
                            text: qsTr("PX4 Pro ") + pageItem._px4VersionText
                            onClicked: {
                                pageItem._firmwareSettings.defaultFirmwareType.rawValue = pageItem._px4Stack
                                buildTypeCombo.currentIndex = 0
                                pageItem._setBuildType(FirmwareUpgradeController.StableFirmware)
                            }
                        }
                        RadioButton {
                            id: apmStackButton
                            objectName: "apmStackButton"
                            checked: !pageItem._defaultStackPX4
                            font.bold: !pageItem._defaultStackPX4
                            text: qsTr("ArduPilot")
                            onClicked: {
                                pageItem._firmwareSettings.defaultFirmwareType.rawValue = pageItem._apmStack
                                buildTypeCombo.currentIndex = 0
                                pageItem._setBuildType(FirmwareUpgradeController.StableFirmware)
                            }
                        }
                    }

                    ColumnLayout {
                        visible: pageItem._apmChosen
                        Layout.fillWidth: true
                        FactComboBox {
                            Layout.fillWidth: true
                            fact: pageItem._firmwareSettings.apmChibiOS
                        }
                        FactComboBox {
                            Layout.fillWidth: true
                            fact: pageItem._firmwareSettings.apmVehicleType
                        }
                        ComboBox {
                            id: apmFirmwareCombo
                            objectName: "apmFirmwareCombo"
                            Layout.fillWidth: true
                            visible: !controller.downloadingFirmwareList && controller.apmFirmwareNames.length !== 0
                            model: controller.apmFirmwareNames
                            Connections {
                                target: controller
                                function onApmFirmwareNamesChanged() { apmFirmwareCombo.currentIndex = controller.apmFirmwareNamesBestIndex }
                            }
                        }
                        Label {
                            visible: controller.downloadingFirmwareList
                            text: qsTr("Downloading list of available firmwares...")
                        }
                        Label {
                            visible: !controller.downloadingFirmwareList && controller.apmFirmwareNames.length === 0
                            text: qsTr("No Firmware Available")
                        }
                    }

                    ColumnLayout {
                        id: px4FlowStack
                        visible: controller.px4FlowBoard
                        RadioButton {
                            id: px4FlowPX4Button
                            checked: pageItem._defaultStackPX4
                            text: qsTr("PX4 Pro")
                        }
                        RadioButton {
                            id: px4FlowApmButton
                            checked: !pageItem._defaultStackPX4
                            text: qsTr("ArduPilot")
                        }
                    }

                    CheckBox {
                        id: advancedCheckBox
                        objectName: "firmwareAdvancedCheckBox"
                        text: qsTr("Advanced settings")
                        onClicked: {
                            buildTypeCombo.currentIndex = 0
                            pageItem.firmwareWarningMessageVisible = false
                            pageItem._setBuildType(FirmwareUpgradeController.StableFirmware)
                        }
                    }

                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        visible: advancedCheckBox.checked
                        text: pageItem._singleFirmwareMode
                              ? qsTr("Select the standard version or one from the file system (previously downloaded):")
                              : (controller.px4FlowBoard
                                 ? qsTr("Select which version of the firmware you would like to install:")
                                 : qsTr("Select which version of the above flight stack you would like to install:"))
                    }
                    ComboBox {
                        id: buildTypeCombo
                        objectName: "buildTypeCombo"
                        Layout.fillWidth: true
                        visible: advancedCheckBox.checked
                        textRole: "text"
                        model: pageItem._buildTypeList()
                        onActivated: pageItem._setBuildType(model[index].type)
                    }
                    Label {
                        objectName: "firmwareWarning"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        visible: pageItem.firmwareWarningMessageVisible
                        color: vyrPal.warningText
                        text: pageItem.firmwareWarningMessage
                    }
                }
            }

            Dialog {
                id: confirmDialog
                objectName: "firmwareConfirmDialog"
                property string location: ""
                title: qsTr("Flash Firmware File")
                modal: true
                anchors.centerIn: parent
                width: Math.min(parent.width, ScreenTools.defaultFontPixelWidth * 70)
                standardButtons: Dialog.Yes | Dialog.No
                onAccepted: controller.confirmFirmwareLocation(true)
                onRejected: controller.confirmFirmwareLocation(false)
                Label {
                    width: parent.width
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                    text: qsTr("Flash this firmware onto the board?\n%1").arg(confirmDialog.location)
                }
            }

            VyrFileDialog {
                id: customFileDialog
                title: qsTr("Select Firmware File")
                nameFilters: [ qsTr("Firmware Files (*.px4 *.apj *.bin *.ihx)"), qsTr("All Files (*)") ]
                folder: Tarvelin.settingsManager.appSettings.logSavePath
                selectExisting: true
                onAcceptedForLoad: {
                    controller.flashFirmwareUrl(file)
                    customFileDialog.close()
                }
                onRejected: pageItem.cancelFlash()
            }
        }
    }
}
