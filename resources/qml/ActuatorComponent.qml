import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// PX4 actuators: output tabs with their channels and parameters, the geometry tables and the
// airframe image (motor identification by clicking it), actuator actions and test sliders.
SetupPage {
    id: actuatorPage
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    pageComponent: pageComponent
    showAdvanced: true

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var  _actuators: _vehicle ? _vehicle.actuators : null
    readonly property var  _test: _actuators ? _actuators.actuatorTest : null
    readonly property var  _mixer: _actuators ? _actuators.mixer : null
    readonly property bool _assignmentActive: _actuators ? _actuators.motorAssignmentActive : false
    readonly property bool _showAdvanced: actuatorPage.advanced

    Component {
        id: pageComponent

        ColumnLayout {
            id: content
            spacing: ScreenTools.defaultFontPixelHeight
            readonly property bool slidersEnabled: safetySwitch.checked

            function stopAllSliders() {
                for (var i = 0; i < sliderRepeater.count; i++) {
                    sliderRepeater.itemAt(i).stop()
                }
                if (allMotorsSlider.visible) {
                    allMotorsSlider.stop()
                }
            }

            Connections {
                target: actuatorPage._test
                function onHadFailureChanged() {
                    if (actuatorPage._test.hadFailure && safetySwitch.checked) {
                        safetySwitch.checked = false
                    }
                }
            }

            // ---- Outputs -------------------------------------------------------------------
            Label { text: qsTr("Actuator Outputs"); font.bold: true }
            TabBar {
                id: outputTabs
                objectName: "actuatorOutputTabs"
                Layout.fillWidth: true
                enabled: !actuatorPage._assignmentActive

                readonly property var _outputs: actuatorPage._actuators ? actuatorPage._actuators.actuatorOutputs : null
                // The output the model shows; the highlighted tab follows it. Tabs come and go
                // one by one while the outputs are rebuilt, which moves the bar's own index:
                // it is set back to the model's once they are all in place.
                readonly property int _selectedIndex: {
                    if (!_outputs || !actuatorPage._actuators.selectedActuatorOutput) {
                        return -1
                    }
                    for (var i = 0; i < _outputs.count; i++) {
                        if (_outputs.get(i) === actuatorPage._actuators.selectedActuatorOutput) {
                            return i
                        }
                    }
                    return -1
                }
                function _followModel() {
                    if (_selectedIndex >= 0 && _selectedIndex < count && currentIndex !== _selectedIndex) {
                        currentIndex = _selectedIndex
                    }
                }
                on_SelectedIndexChanged: Qt.callLater(_followModel)

                Repeater {
                    model: outputTabs._outputs
                    TabButton {
                        id: outputTab
                        objectName: "actuatorOutputTab_" + object.label
                        text: object.label
                        width: implicitWidth
                        // The chosen output stands out in the highlight colour.
                        readonly property color fillColor: checked ? vyrPal.buttonHighlight : vyrPal.button
                        contentItem: Label {
                            text: outputTab.text
                            color: outputTab.checked ? vyrPal.buttonHighlightText : vyrPal.buttonText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle { color: outputTab.fillColor }
                    }
                    onItemAdded: Qt.callLater(outputTabs._followModel)
                    onItemRemoved: Qt.callLater(outputTabs._followModel)
                }
                onCurrentIndexChanged: {
                    // Only a tab the operator chose: not the bar's own moves while tabs are added.
                    if (actuatorPage._actuators && currentIndex >= 0 && _outputs && currentIndex < _outputs.count
                            && count === _outputs.count && currentIndex !== _selectedIndex) {
                        actuatorPage._actuators.selectActuatorOutput(currentIndex)
                    }
                }
            }

            ColumnLayout {
                id: outputPanel
                readonly property var output: actuatorPage._actuators ? actuatorPage._actuators.selectedActuatorOutput : null
                visible: !!output
                enabled: !actuatorPage._assignmentActive
                spacing: ScreenTools.defaultFontPixelHeight / 2

                RowLayout {
                    visible: !!outputPanel.output && !!outputPanel.output.enableParam
                    Label { text: outputPanel.output && outputPanel.output.enableParam ? outputPanel.output.enableParam.label : "" }
                    ActuatorFact { fact: outputPanel.output && outputPanel.output.enableParam ? outputPanel.output.enableParam.fact : null }
                }

                Repeater {
                    model: outputPanel.output && outputPanel.output.groupsVisible ? outputPanel.output.subgroups : []
                    ColumnLayout {
                        readonly property var subgroup: object
                        RowLayout {
                            visible: subgroup.label !== ""
                            Label { text: subgroup.label; font.bold: true }
                            ActuatorFact { visible: !!subgroup.primaryParam; fact: subgroup.primaryParam ? subgroup.primaryParam.fact : null }
                        }
                        ActuatorChannelTable {
                            objectName: "actuatorOutputTable"
                            configs: subgroup.channelConfigs
                            channels: subgroup.channels
                            showAdvanced: actuatorPage._showAdvanced
                        }
                        Repeater {
                            model: subgroup.configParams
                            RowLayout {
                                Label { text: object.label }
                                ActuatorFact { fact: object.fact }
                            }
                        }
                    }
                }
                Repeater {
                    model: outputPanel.output ? outputPanel.output.configParams : []
                    RowLayout {
                        Label { text: object.label }
                        ActuatorFact { fact: object.fact }
                    }
                }
                Repeater {
                    model: outputPanel.output ? outputPanel.output.notes : []
                    Label { text: modelData; color: vyrPal.warningText; wrapMode: Text.WordWrap }
                }
            }

            Label {
                objectName: "unsetFunctionsWarning"
                visible: !!actuatorPage._actuators && actuatorPage._actuators.hasUnsetRequiredFunctions
                text: qsTr("One or more actuator still needs to be assigned to an output.")
                color: vyrPal.warningText
            }

            // ---- Motor identification -------------------------------------------------------
            RowLayout {
                visible: !!actuatorPage._actuators && actuatorPage._actuators.isMultirotor
                enabled: !safetySwitch.checked
                Button {
                    objectName: "identifyMotorsButton"
                    // "&&": a single "&" would mark the next letter as the button's shortcut.
                    text: qsTr("Identify && Assign Motors")
                    visible: !actuatorPage._assignmentActive && !!outputPanel.output && outputPanel.output.groupsVisible
                    onClicked: {
                        if (actuatorPage._actuators.initMotorAssignment()) {
                            assignDialog.open()
                        } else {
                            errorDialog.open()
                        }
                    }
                }
                Button {
                    objectName: "spinMotorAgainButton"
                    text: qsTr("Spin Motor Again")
                    visible: actuatorPage._assignmentActive
                    onClicked: actuatorPage._actuators.spinCurrentMotor()
                }
                Button {
                    objectName: "abortAssignmentButton"
                    text: qsTr("Abort")
                    visible: actuatorPage._assignmentActive
                    onClicked: actuatorPage._actuators.abortMotorAssignment()
                }
            }
            Dialog {
                id: assignDialog
                objectName: "motorAssignmentDialog"
                parent: Overlay.overlay
                anchors.centerIn: parent
                width: ScreenTools.defaultFontPixelWidth * 70
                title: qsTr("Motor Order Identification and Assignment")
                modal: true
                standardButtons: Dialog.Yes | Dialog.No
                Label {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.RichText
                    text: actuatorPage._actuators ? actuatorPage._actuators.motorAssignmentMessage : ""
                }
                onAccepted: actuatorPage._actuators.startMotorAssignment()
            }
            Dialog {
                id: errorDialog
                objectName: "motorAssignmentError"
                parent: Overlay.overlay
                anchors.centerIn: parent
                width: ScreenTools.defaultFontPixelWidth * 70
                title: qsTr("Error")
                modal: true
                standardButtons: Dialog.Ok
                Label {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.RichText
                    text: actuatorPage._actuators ? actuatorPage._actuators.motorAssignmentMessage : ""
                }
            }

            // ---- Geometry -------------------------------------------------------------------
            Label {
                text: qsTr("Geometry")
                font.bold: true
                visible: !!actuatorPage._mixer && actuatorPage._mixer.groups.count > 0
            }
            ColumnLayout {
                visible: !!actuatorPage._mixer && actuatorPage._mixer.groups.count > 0
                enabled: !safetySwitch.checked && !actuatorPage._assignmentActive
                Repeater {
                    model: actuatorPage._mixer ? actuatorPage._mixer.groups : []
                    ColumnLayout {
                        readonly property var group: object
                        RowLayout {
                            Label { text: group.label; font.bold: true }
                            ActuatorFact { visible: !!group.countParam; fact: group.countParam ? group.countParam.fact : null }
                        }
                        ActuatorChannelTable {
                            objectName: "actuatorGeometryTable"
                            configs: group.channelConfigs
                            channels: group.channels
                            showAdvanced: actuatorPage._showAdvanced
                            labelSuffix: ":"
                            labelMinimumWidth: ScreenTools.defaultFontPixelWidth * 16
                        }
                        Repeater {
                            model: group.configParams
                            RowLayout {
                                visible: actuatorPage._showAdvanced || !object.advanced
                                Label { text: object.label + ":" }
                                ActuatorFact { fact: object.fact }
                            }
                        }
                    }
                }
            }

            Image {
                id: geometryImage
                objectName: "geometryImage"
                visible: !!actuatorPage._actuators && actuatorPage._actuators.isMultirotor
                source: actuatorPage._actuators ? actuatorPage._actuators.imageSource : ""
                cache: false
                readonly property real _side: ScreenTools.defaultFontPixelHeight * 9
                sourceSize.width: Math.max(content.width, _side)
                sourceSize.height: _side
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    onClicked: actuatorPage._actuators.imageClicked(mouse.x, mouse.y)
                }
            }

            // ---- Actions --------------------------------------------------------------------
            RowLayout {
                enabled: !safetySwitch.checked && !actuatorPage._assignmentActive
                Repeater {
                    model: actuatorPage._actuators ? actuatorPage._actuators.actuatorActions : []
                    Button {
                        readonly property var group: object
                        text: group.label
                        onClicked: actionMenu.open()
                        Menu {
                            id: actionMenu
                            Repeater {
                                model: group.actions
                                MenuItem { text: object.label; onTriggered: object.trigger() }
                            }
                        }
                    }
                }
            }

            // ---- Testing --------------------------------------------------------------------
            Label { text: qsTr("Actuator Testing"); font.bold: true }
            Label {
                visible: !actuatorPage._test || actuatorPage._test.actuators.count === 0
                text: qsTr("Configure some outputs in order to test them.")
            }
            ColumnLayout {
                visible: !!actuatorPage._test && actuatorPage._test.actuators.count > 0
                RowLayout {
                    Switch {
                        id: safetySwitch
                        objectName: "actuatorSafetySwitch"
                        enabled: !actuatorPage._assignmentActive && !!actuatorPage._test && !actuatorPage._test.hadFailure
                        onCheckedChanged: {
                            if (!checked) {
                                content.stopAllSliders()
                            }
                            if (actuatorPage._test) {
                                actuatorPage._test.setActive(checked)
                            }
                        }
                    }
                    Label {
                        color: vyrPal.warningText
                        text: safetySwitch.checked ? qsTr("Careful: Actuator sliders are enabled")
                                                   : qsTr("Propellers are removed - Enable sliders")
                    }
                }
                RowLayout {
                    enabled: safetySwitch.checked
                    ActuatorSlider {
                        id: allMotorsSlider
                        visible: !!actuatorPage._test && !!actuatorPage._test.allMotorsActuator
                        channel: actuatorPage._test ? actuatorPage._test.allMotorsActuator : null
                        actuatorTest: actuatorPage._test
                        commandsItself: false
                        onMoved: {
                            for (var i = 0; i < sliderRepeater.count; i++) {
                                if (sliderRepeater.itemAt(i).channel.isMotor) {
                                    sliderRepeater.itemAt(i).setPosition(position)
                                }
                            }
                        }
                    }
                    Repeater {
                        id: sliderRepeater
                        model: actuatorPage._test ? actuatorPage._test.actuators : []
                        ActuatorSlider {
                            channel: object
                            index: model.index
                            actuatorTest: actuatorPage._test
                        }
                    }
                }
            }
        }
    }
}
