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
                Repeater {
                    model: actuatorPage._actuators ? actuatorPage._actuators.actuatorOutputs : []
                    TabButton { text: object.label; width: implicitWidth }
                }
                onCurrentIndexChanged: if (actuatorPage._actuators) actuatorPage._actuators.selectActuatorOutput(currentIndex)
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
                        RowLayout {
                            Label { text: ""; Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 10 }
                            Repeater {
                                model: subgroup.channelConfigs
                                Label {
                                    text: object.label
                                    visible: object.visible && (actuatorPage._showAdvanced || !object.advanced)
                                    Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 9
                                }
                            }
                        }
                        Repeater {
                            model: subgroup.channels
                            RowLayout {
                                readonly property var channel: object
                                Label { text: channel.label; Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 10 }
                                Repeater {
                                    model: channel.configInstances
                                    ActuatorFact {
                                        fact: object.fact
                                        visible: object.config.visible && (actuatorPage._showAdvanced || !object.config.advanced)
                                        Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 9
                                    }
                                }
                            }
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
                    text: qsTr("Identify & Assign Motors")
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
                        RowLayout {
                            Label { text: ""; Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 16 }
                            Repeater {
                                model: group.channelConfigs
                                Label {
                                    text: object.label
                                    visible: object.visible && (actuatorPage._showAdvanced || !object.advanced)
                                    Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 9
                                }
                            }
                        }
                        Repeater {
                            model: group.channels
                            RowLayout {
                                readonly property var channel: object
                                Label { text: channel.label + ":"; Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 16 }
                                Repeater {
                                    model: channel.configInstances
                                    ActuatorFact {
                                        fact: object.fact
                                        visible: object.visible && object.config.visible
                                                 && (actuatorPage._showAdvanced || !object.config.advanced)
                                        enabled: object.enabled
                                        Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 9
                                    }
                                }
                            }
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
