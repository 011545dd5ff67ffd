import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The editor shared by the transect-style items (survey, corridor scan). The concrete editor
// says whether its area is defined, the help shown until it is, and supplies its own values as
// components. Each values component is loaded with `forPresets` in scope (false on the grid
// page, true on the presets page): values that presets do not keep are hidden for presets.
Rectangle {
    id: root
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    implicitWidth:  300
    implicitHeight: (areaDefined ? editorColumn.implicitHeight : areaDefinitionHelp.implicitHeight) + (_margin * 2)
    width:          implicitWidth
    height:         implicitHeight
    color:          vyrPal.windowShade

    // The TransectStyleComplexItem being edited.
    property var        missionItem:                    null
    property bool       transectAreaDefinitionComplete: true
    property string     transectAreaDefinitionHelp:     qsTr("Internal Error")
    property string     transectValuesHeaderName:       qsTr("Internal Error")
    property Component  transectValuesComponent:        null
    property Component  presetsTransectValuesComponent: null

    readonly property alias currentTab: tabBar.currentIndex
    readonly property bool  areaDefined: !!missionItem && transectAreaDefinitionComplete && !missionItem.wizardMode

    readonly property real  _margin:        6
    readonly property var   _cameraCalc:    missionItem ? missionItem.cameraCalc : null
    readonly property var   _planViewSettings: Tarvelin.settingsManager ? Tarvelin.settingsManager.planViewSettings : null
    readonly property bool  _presetsTabFirst: _planViewSettings ? !!_planViewSettings.displayPresetsTabFirst.rawValue : false
    readonly property var   _presetNames:   missionItem ? missionItem.presetNames : []
    readonly property bool  _havePresets:   _presetNames.length > 0

    readonly property bool  _minIntervalWarning: {
        if (!missionItem || !_cameraCalc) {
            return false
        }
        var minInterval = _cameraCalc.minTriggerInterval.rawValue
        return missionItem.cameraShots > 0 && minInterval !== 0 && minInterval > missionItem.timeBetweenShots
    }

    // Why a preset name cannot be saved; empty when it can.
    function presetNameError(name) {
        if (name.trim() === "") {
            return qsTr("Preset name cannot be blank.")
        }
        if (name.indexOf("/") !== -1) {
            return qsTr("Preset name cannot include the \"/\" character.")
        }
        return ""
    }

    // Outside the layout: a wrapped text whose width a layout sets feeds its height back.
    Label {
        id:         areaDefinitionHelp
        objectName: "areaDefinitionHelp"
        x:          root._margin
        y:          root._margin
        width:      root.width - (root._margin * 2)
        visible:    !root.areaDefined
        wrapMode:   Text.WordWrap
        color:      vyrPal.text
        text:       root.transectAreaDefinitionHelp
    }

    ColumnLayout {
        id:         editorColumn
        x:          root._margin
        y:          root._margin
        width:      root.width - (root._margin * 2)
        visible:    root.areaDefined
        spacing:    4

        TransectStyleComplexItemTabBar {
            id:                 tabBar
            objectName:         "transectTabBar"
            Layout.fillWidth:   true
            Component.onCompleted: currentIndex = root._presetsTabFirst ? presetsTab : gridTab
        }

        StackLayout {
            objectName:         "transectPages"
            Layout.fillWidth:   true
            currentIndex:       tabBar.currentIndex

            // Grid
            ColumnLayout {
                spacing: 4

                Label {
                    objectName:         "minIntervalWarning"
                    Layout.preferredWidth: editorColumn.width
                    visible:            root._minIntervalWarning
                    wrapMode:           Text.WordWrap
                    color:              vyrPal.warningText
                    text:               root._cameraCalc
                                        ? qsTr("WARNING: Photo interval is below minimum interval (%1 secs) supported by camera.")
                                              .arg(Number(root._cameraCalc.minTriggerInterval.rawValue).toFixed(1))
                                        : ""
                }

                CameraCalcGrid {
                    Layout.fillWidth:       true
                    cameraCalc:             root._cameraCalc
                    distanceToSurfaceLabel: qsTr("Altitude")
                    frontalDistanceLabel:   qsTr("Trigger Dist")
                    sideDistanceLabel:      qsTr("Spacing")
                }

                Button {
                    id:                 gridValuesHeader
                    objectName:         "gridValuesHeader"
                    Layout.fillWidth:   true
                    flat:               true
                    checkable:          true
                    checked:            true
                    text:               (checked ? "\u25BE " : "\u25B8 ") + root.transectValuesHeaderName
                }
                Loader {
                    property bool forPresets: false
                    objectName:         "gridValuesLoader"
                    Layout.fillWidth:   true
                    visible:            gridValuesHeader.checked && status === Loader.Ready
                    sourceComponent:    root.transectValuesComponent
                }
                Button {
                    objectName:         "rotateEntryPointButton"
                    visible:            gridValuesHeader.checked
                    text:               qsTr("Rotate Entry Point")
                    onClicked:          root.missionItem.rotateEntryPoint()
                }

                Button {
                    id:                 gridStatsHeader
                    Layout.fillWidth:   true
                    flat:               true
                    checkable:          true
                    checked:            true
                    text:               (checked ? "\u25BE " : "\u25B8 ") + qsTr("Statistics")
                }
                TransectStyleComplexItemStats {
                    Layout.fillWidth:   true
                    visible:            gridStatsHeader.checked
                    missionItem:        root.missionItem
                }
            }

            // Camera
            CameraCalcCamera {
                cameraCalc: root._cameraCalc
            }

            // Terrain
            TransectStyleComplexItemTerrainFollow {
                objectName:     "terrainFollow"
                missionItem:    root.missionItem
            }

            // Presets
            ColumnLayout {
                spacing: 4

                Label { text: qsTr("Presets"); color: vyrPal.text }

                ComboBox {
                    id:                 presetCombo
                    objectName:         "presetCombo"
                    Layout.fillWidth:   true
                    model:              root._presetNames
                }

                RowLayout {
                    Layout.fillWidth: true

                    Button {
                        objectName: "applyPresetButton"
                        text:       qsTr("Apply Preset")
                        enabled:    root._havePresets && presetCombo.currentIndex >= 0
                        onClicked:  root.missionItem.loadPreset(presetCombo.currentText)
                    }
                    Button {
                        objectName: "deletePresetButton"
                        text:       qsTr("Delete Preset")
                        enabled:    root._havePresets && presetCombo.currentIndex >= 0
                        onClicked: {
                            deletePresetDialog.presetName = presetCombo.currentText
                            deletePresetDialog.open()
                        }
                    }
                }

                Button {
                    objectName: "savePresetButton"
                    text:       qsTr("Save Settings As New Preset")
                    enabled:    !!root.missionItem
                    onClicked: {
                        presetNameField.text = ""
                        savePresetDialog.open()
                    }
                }

                Button {
                    id:                 presetsValuesHeader
                    Layout.fillWidth:   true
                    flat:               true
                    checkable:          true
                    checked:            true
                    visible:            !!root.presetsTransectValuesComponent
                    text:               (checked ? "\u25BE " : "\u25B8 ") + root.transectValuesHeaderName
                }
                Loader {
                    property bool forPresets: true
                    objectName:         "presetsValuesLoader"
                    Layout.fillWidth:   true
                    visible:            presetsValuesHeader.checked && status === Loader.Ready
                    sourceComponent:    root.presetsTransectValuesComponent
                }

                Button {
                    id:                 presetsStatsHeader
                    Layout.fillWidth:   true
                    flat:               true
                    checkable:          true
                    checked:            true
                    text:               (checked ? "\u25BE " : "\u25B8 ") + qsTr("Statistics")
                }
                TransectStyleComplexItemStats {
                    Layout.fillWidth:   true
                    visible:            presetsStatsHeader.checked
                    missionItem:        root.missionItem
                }
            }
        }
    }

    Dialog {
        id:             savePresetDialog
        objectName:     "savePresetDialog"
        title:          qsTr("Save Preset")
        modal:          true

        readonly property string nameError: root.presetNameError(presetNameField.text)

        onAccepted: {
            if (nameError === "" && root.missionItem) {
                root.missionItem.savePreset(presetNameField.text.trim())
            }
        }

        ColumnLayout {
            spacing: 4

            Label {
                Layout.fillWidth:   true
                wrapMode:           Text.WordWrap
                text:               qsTr("Save the current settings as a named preset.")
            }
            Label { text: qsTr("Preset Name") }
            TextField {
                id:                 presetNameField
                objectName:         "presetNameField"
                Layout.fillWidth:   true
                placeholderText:    qsTr("Enter preset name")
                selectByMouse:      true
            }
            Label {
                objectName:         "presetNameError"
                Layout.fillWidth:   true
                visible:            savePresetDialog.nameError !== ""
                wrapMode:           Text.WordWrap
                color:              vyrPal.warningText
                text:               savePresetDialog.nameError
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName:                 "savePresetSaveButton"
                text:                       qsTr("Save")
                enabled:                    savePresetDialog.nameError === ""
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text:                       qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id:             deletePresetDialog
        objectName:     "deletePresetDialog"
        title:          qsTr("Delete Preset")
        modal:          true

        property string presetName: ""

        onAccepted: {
            if (root.missionItem && presetName !== "") {
                root.missionItem.deletePreset(presetName)
            }
        }

        Label {
            objectName: "deletePresetQuestion"
            text:       qsTr("Are you sure you want to delete '%1' preset?").arg(deletePresetDialog.presetName)
        }

        footer: DialogButtonBox {
            Button {
                objectName:                 "deletePresetYesButton"
                text:                       qsTr("Yes")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName:                 "deletePresetNoButton"
                text:                       qsTr("No")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
