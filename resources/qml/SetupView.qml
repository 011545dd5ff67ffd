import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Vehicle setup: a column of buttons (summary, firmware, joystick, one per setup page of the
// active vehicle's autopilot plugin, parameters) and the panel that shows the chosen one.
Rectangle {
    id: setupView
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    objectName: "setupView"
    color: vyrPal.window

    readonly property var    _mainWindow:    ApplicationWindow.window
    readonly property bool   _advancedConfig: !!(_mainWindow && _mainWindow._advancedConfig)
    readonly property var    _corePlugin:    Tarvelin.corePlugin
    readonly property var    _vehicleManager: Tarvelin.multiVehicleManager
    readonly property var    _activeVehicle: _vehicleManager.activeVehicle
    readonly property bool   _parameterReady: _vehicleManager.parameterReadyVehicleAvailable
    readonly property bool   _fullParameterVehicle: !!_activeVehicle && _parameterReady
                                                    && !_activeVehicle.parameterManager.missingParameters
    readonly property var    _components: _fullParameterVehicle && _activeVehicle.autopilot
                                          ? _activeVehicle.autopilot.vehicleComponents : []
    readonly property bool   _mobile: ScreenTools.isMobile
    readonly property bool   _showFirmware: _advancedConfig && !_mobile && _corePlugin.options.showFirmwareUpgrade
    readonly property var    _joysticks: typeof joystickManager !== "undefined" && joystickManager
                                         ? joystickManager.joysticks : []
    readonly property var    _activeJoystick: typeof joystickManager !== "undefined" && joystickManager
                                              ? joystickManager.activeJoystick : null
    readonly property var    advancedOnlyNames: ["Firmware", "Frame", "Radio", "Flight Modes", "Power", "Tuning", "Camera"]

    // The page shown in the panel; set before its source so the page sees it while loading.
    property var vehicleComponent: null
    // The text shown in place of a page whose prerequisite is not set up.
    property string prerequisiteText: ""

    // Advanced mode: eleven clicks on Summary within 10 s of the first one toggle it.
    property int _summaryClickCount: 0

    // Later pages replace these sources.
    readonly property url firmwarePageSource:   "qrc:/qml/FirmwareUpgrade.qml"
    readonly property url px4FlowPageSource:    "qrc:/qml/PX4FlowSensor.qml"
    readonly property url joystickPageSource:   "qrc:/qml/JoystickConfig.qml"
    readonly property url parametersPageSource: "qrc:/qml/SetupParameterEditor.qml"
    readonly property url summaryPageSource:    "qrc:/qml/VehicleSummary.qml"

    function isAdvancedOnly(name) {
        return advancedOnlyNames.indexOf(name) !== -1
    }

    function _preventViewSwitch() {
        return !!(_mainWindow && _mainWindow.preventViewSwitch && _mainWindow.preventViewSwitch())
    }

    function _setPanel(source, component) {
        prerequisiteText = ""
        vehicleComponent = component
        panelLoader.setSource(source, { "vehicleComponent": component })
    }

    function showSummaryPanel() {
        if (_preventViewSwitch()) {
            return
        }
        summaryButton.checked = true
        if (_fullParameterVehicle && _components.length > 0) {
            _setPanel(summaryPageSource, null)
        } else {
            _setPanel("", null)
        }
    }

    function showPanel(button, source) {
        if (_preventViewSwitch()) {
            return
        }
        button.checked = true
        _setPanel(source, null)
    }

    function showVehicleComponentPanel(component) {
        if (_preventViewSwitch() || !component) {
            return
        }
        if (isAdvancedOnly(component.name) && !_advancedConfig) {
            return
        }
        var prerequisite = _activeVehicle && _activeVehicle.autopilot ? _activeVehicle.autopilot.prerequisiteSetup(component) : ""
        if (prerequisite !== "") {
            _setPanel("", null)
            prerequisiteText = qsTr("%1 setup must be completed prior to %2 setup.").arg(prerequisite).arg(component.name)
            return
        }
        _setPanel(component.setupSource, component)
        for (var i = 0; i < componentRepeater.count; i++) {
            var button = componentRepeater.itemAt(i)
            if (button && button.text === component.name) {
                button.checked = true
                break
            }
        }
    }

    // Counted on every press: the second press of a quick pair is a double click, which the
    // button reports without a click.
    function _summaryPressed() {
        if (_summaryClickCount === 0 && !advancedTimer.running) {
            advancedTimer.start()
        }
        _summaryClickCount++
        if (_summaryClickCount > 10) {
            _summaryClickCount = 0
            advancedTimer.stop()
            if (_mainWindow && _mainWindow._advancedConfig !== undefined) {
                _mainWindow._advancedConfig = !_mainWindow._advancedConfig
            }
        }
    }

    Timer {
        id: advancedTimer
        interval: 10000
        repeat: false
        onTriggered: setupView._summaryClickCount = 0
    }

    Component.onCompleted: showSummaryPanel()

    Connections {
        target: setupView._corePlugin
        function onShowAdvancedUIChanged(showAdvancedUI) {
            if (!showAdvancedUI) {
                setupView.showSummaryPanel()
            }
        }
    }
    Connections {
        target: setupView._vehicleManager
        function onParameterReadyVehicleAvailableChanged(available) {
            if (!Tarvelin.skipSetupPage && (available || summaryButton.checked || !firmwareButton.checked)) {
                setupView.showSummaryPanel()
            }
        }
    }

    ButtonGroup { id: menuGroup }

    ScrollView {
        id: buttonScroll
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.margins: ScreenTools.margins
        width: ScreenTools.defaultFontPixelWidth * 22
        clip: true
        contentWidth: availableWidth

        ColumnLayout {
            id: buttonColumn
            width: buttonScroll.availableWidth
            spacing: ScreenTools.margins / 2

            Repeater {
                model: setupView._corePlugin.options.combineSettingsAndSetup ? setupView._corePlugin.settingsPages : []
                delegate: SetupMenuButton {
                    id: settingsPageButton
                    Layout.fillWidth: true
                    ButtonGroup.group: menuGroup
                    text: modelData.title
                    iconSource: modelData.icon
                    onClicked: setupView.showPanel(settingsPageButton, modelData.url)
                }
            }

            SetupMenuButton {
                id: summaryButton
                objectName: "summaryButton"
                Layout.fillWidth: true
                ButtonGroup.group: menuGroup
                checked: true
                text: qsTr("Summary")
                iconSource: "/qmlimages/VehicleSummaryIcon.png"
                onPressed: setupView._summaryPressed()
                onClicked: setupView.showSummaryPanel()
                onDoubleClicked: setupView.showSummaryPanel()
            }

            SetupMenuButton {
                id: firmwareButton
                objectName: "firmwareButton"
                Layout.fillWidth: true
                ButtonGroup.group: menuGroup
                visible: setupView._showFirmware
                text: qsTr("Firmware")
                iconSource: "/qmlimages/FirmwareUpgradeIcon.png"
                onClicked: setupView.showPanel(firmwareButton, setupView.firmwarePageSource)
            }

            SetupMenuButton {
                id: px4FlowButton
                objectName: "px4FlowButton"
                Layout.fillWidth: true
                ButtonGroup.group: menuGroup
                visible: !!setupView._activeVehicle && setupView._activeVehicle.vehicleLinkManager
                         && setupView._activeVehicle.vehicleLinkManager.primaryLinkIsPX4Flow
                text: qsTr("PX4Flow")
                onClicked: setupView.showPanel(px4FlowButton, setupView.px4FlowPageSource)
            }

            SetupMenuButton {
                id: joystickButton
                objectName: "joystickButton"
                Layout.fillWidth: true
                ButtonGroup.group: menuGroup
                visible: setupView._fullParameterVehicle && setupView._joysticks.length > 0
                text: qsTr("Joystick")
                iconSource: "/qmlimages/Joystick.png"
                setupIndicator: true
                setupComplete: !!setupView._activeJoystick && setupView._activeJoystick.calibrated
                onClicked: setupView.showPanel(joystickButton, setupView.joystickPageSource)
            }

            Repeater {
                id: componentRepeater
                model: setupView._components
                delegate: SetupMenuButton {
                    objectName: "componentButton_" + modelData.name
                    Layout.fillWidth: true
                    ButtonGroup.group: menuGroup
                    visible: modelData.setupSource.toString() !== ""
                             && (!setupView.isAdvancedOnly(modelData.name) || setupView._advancedConfig)
                    text: modelData.name
                    iconSource: modelData.iconResource
                    setupIndicator: modelData.requiresSetup
                    setupComplete: modelData.setupComplete
                    onClicked: setupView.showVehicleComponentPanel(modelData)
                }
            }

            SetupMenuButton {
                id: parametersButton
                objectName: "parametersButton"
                Layout.fillWidth: true
                ButtonGroup.group: menuGroup
                visible: setupView._parameterReady && setupView._corePlugin.showAdvancedUI
                text: qsTr("Parameters")
                onClicked: setupView.showPanel(parametersButton, setupView.parametersPageSource)
            }
        }
    }

    Item {
        id: panel
        objectName: "setupPanel"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: buttonScroll.right
        anchors.right: parent.right
        anchors.margins: ScreenTools.margins

        Loader {
            id: panelLoader
            objectName: "setupPanelLoader"
            anchors.fill: parent
        }

        Label {
            id: messageLabel
            objectName: "setupMessage"
            anchors.centerIn: parent
            width: parent.width * 0.8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pointSize: ScreenTools.mediumFontPointSize
            visible: panelLoader.source.toString() === ""
            text: {
                if (setupView.prerequisiteText !== "") {
                    return setupView.prerequisiteText
                }
                if (setupView._fullParameterVehicle) {
                    return setupView._components.length === 0
                           ? qsTr("%1 does not currently support setup of your vehicle type. ").arg(Tarvelin.appName)
                             + qsTr("If your vehicle is already configured you can still Fly.")
                           : ""
                }
                if (setupView._parameterReady) {
                    return qsTr("You are currently connected to a vehicle but it did not return the full parameter list. ")
                           + qsTr("As a result, the full set of vehicle setup options are not available.")
                }
                var text = qsTr("Vehicle settings and info will display after connecting your vehicle.")
                // Only while the Firmware button is shown (it needs advanced mode).
                if (setupView._showFirmware) {
                    text += qsTr(" Click Firmware on the left to upgrade your vehicle.")
                }
                return text
            }
        }
    }
}
