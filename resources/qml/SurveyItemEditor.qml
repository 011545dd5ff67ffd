import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of a survey: the shared transect-style frame with the survey's own values (angle,
// turnaround, every-Nth transects, the options and the survey speed), and a file dialog that
// takes the area from a KML or shape file.
TransectStyleComplexItemEditor {
    id: root

    readonly property var   _polygon:   missionItem ? missionItem.surveyAreaPolygon : null
    readonly property var   _mvm:       Tarvelin.multiVehicleManager
    // The vehicle the options are for: the active one, else the offline editing vehicle.
    readonly property var   _optionsVehicle: _mvm ? (_mvm.activeVehicle ? _mvm.activeVehicle : _mvm.offlineEditingVehicle) : null
    readonly property bool  _optionsVehicleFixedWingOrVtol: !!_optionsVehicle && (_optionsVehicle.fixedWing || _optionsVehicle.vtol)
    readonly property var   _planVehicle: missionItem && missionItem.masterController ? missionItem.masterController.controllerVehicle : null
    readonly property bool  _planVehicleFixedWingOrVtol: !!_planVehicle && (_planVehicle.fixedWing || _planVehicle.vtol)

    transectAreaDefinitionComplete: _polygon ? _polygon.isValid : false
    transectAreaDefinitionHelp:     qsTr("Use the Polygon Tools to create the polygon which outlines your survey area.")
    transectValuesHeaderName:       qsTr("Transects")
    transectValuesComponent:        surveyValues
    presetsTransectValuesComponent: surveyValues

    Component {
        id: surveyValues

        // `forPresets` comes from the loader: turnaround and options are not part of a preset.
        ColumnLayout {
            id: values
            readonly property var   _item: root.missionItem
            readonly property var   _calc: _item ? _item.cameraCalc : null
            readonly property bool  _hoverAndCaptureOn: !!_item && _item.hoverAndCaptureAllowed && !!_item.hoverAndCapture.rawValue
            readonly property int   _speedType: _item ? _item.surveySpeedType.rawValue : 0

            spacing: 4

            // The area's centre, typed by hand: the whole area moves there.
            RowLayout {
                objectName:         "itemPositionRow"
                Layout.fillWidth:   true
                visible:            !forPresets

                Label {
                    objectName:         "itemPositionText"
                    Layout.fillWidth:   true
                    elide:              Text.ElideRight
                    color:              Tarvelin.globalPalette.text
                    text:               values._item && values._item.centerCoordinate.isValid
                                        ? qsTr("Position %1, %2").arg(values._item.centerCoordinate.latitude.toFixed(7))
                                                                 .arg(values._item.centerCoordinate.longitude.toFixed(7))
                                        : qsTr("Position not set")
                }
                Button {
                    objectName: "editPositionButton"
                    text:       qsTr("Edit Position...")
                    enabled:    !!values._item && values._item.centerCoordinate.isValid
                    onClicked: {
                        positionDialog.coordinate = values._item.centerCoordinate
                        positionDialog.open()
                    }
                }
            }

            GridLayout {
                Layout.fillWidth:   true
                columns:            2
                columnSpacing:      8
                rowSpacing:         4

                Label { text: qsTr("Angle"); color: Tarvelin.globalPalette.text }
                FactTextField {
                    id:                 angleField
                    objectName:         "angleField"
                    Layout.fillWidth:   true
                    fact:               values._item ? values._item.gridAngle : null
                    onEditingFinished:  angleSlider.value = values._item ? values._item.gridAngle.rawValue : 0
                }

                Slider {
                    id:                 angleSlider
                    objectName:         "angleSlider"
                    Layout.columnSpan:  2
                    Layout.fillWidth:   true
                    from:               0
                    to:                 359
                    stepSize:           1
                    Component.onCompleted: value = values._item ? values._item.gridAngle.rawValue : 0
                    onMoved:            if (values._item) values._item.gridAngle.rawValue = value
                }

                Label { text: qsTr("Turnaround dist"); color: Tarvelin.globalPalette.text; visible: !forPresets }
                FactTextField {
                    objectName:         "turnaroundField"
                    Layout.fillWidth:   true
                    visible:            !forPresets
                    fact:               values._item ? values._item.turnAroundDistance : null
                }

                Label { text: qsTr("Fly Nth Transects"); color: Tarvelin.globalPalette.text }
                FactTextField {
                    objectName:         "flyNthField"
                    Layout.fillWidth:   true
                    fact:               values._item ? values._item.flyNthTransects : null
                }
            }

            ColumnLayout {
                objectName:         "surveyOptions"
                Layout.fillWidth:   true
                visible:            !forPresets
                spacing:            2

                FactCheckBox {
                    objectName: "hoverAndCaptureCheck"
                    text:       qsTr("Hover and capture image")
                    visible:    false
                    fact:       values._item ? values._item.hoverAndCapture : null
                }
                FactCheckBox {
                    objectName: "reflyCheck"
                    text:       qsTr("Refly at 90 deg offset")
                    fact:       values._item ? values._item.refly90Degrees : null
                    enabled:    !!values._calc && values._calc.distanceMode !== Tarvelin.AltitudeModeCalcAboveTerrain
                }
                FactCheckBox {
                    objectName: "imagesInTurnaroundsCheck"
                    text:       qsTr("Images in turnarounds")
                    fact:       values._item ? values._item.cameraTriggerInTurnAround : null
                    enabled:    !values._hoverAndCaptureOn
                }
                FactCheckBox {
                    objectName: "flyAlternateCheck"
                    text:       qsTr("Fly alternate transects")
                    fact:       values._item ? values._item.flyAlternateTransects : null
                    visible:    root._optionsVehicleFixedWingOrVtol
                }
            }

            ColumnLayout {
                objectName:         "surveySpeedGroup"
                Layout.fillWidth:   true
                visible:            !root._planVehicleFixedWingOrVtol
                spacing:            2

                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Survey Speed"); color: Tarvelin.globalPalette.text }
                    FactTextField {
                        objectName:         "surveySpeedField"
                        Layout.fillWidth:   true
                        fact:               values._item ? values._item.surveySpeed : null
                        enabled:            values._speedType === 2
                    }
                }
                RowLayout {
                    RadioButton {
                        objectName: "speedAutoRadio"
                        text:       qsTr("Auto")
                        checked:    values._speedType === 1
                        onClicked:  values._item.surveySpeedType.rawValue = 1
                    }
                    RadioButton {
                        objectName: "speedManualRadio"
                        text:       qsTr("Manual")
                        checked:    values._speedType === 2
                        onClicked:  values._item.surveySpeedType.rawValue = 2
                    }
                    RadioButton {
                        objectName: "speedDisabledRadio"
                        text:       qsTr("Disabled")
                        checked:    values._speedType === 0
                        onClicked:  values._item.surveySpeedType.rawValue = 0
                    }
                }
            }

            FactCheckBox {
                objectName: "cameraAngleSetCheck"
                text:       qsTr("Set camera pointing")
                fact:       values._item ? values._item.cameraAngleSet : null
            }
            RowLayout {
                Layout.fillWidth:   true
                visible:            !!values._item && !!values._item.cameraAngleSet.rawValue
                Label { text: qsTr("Camera Angle"); color: Tarvelin.globalPalette.text }
                FactTextField {
                    objectName:         "cameraAngleField"
                    Layout.fillWidth:   true
                    fact:               values._item ? values._item.cameraAngle : null
                }
            }

            Button {
                objectName:         "loadPolygonButton"
                visible:            !forPresets
                text:               qsTr("Load KML/SHP...")
                onClicked:          polygonFileDialog.open()
            }
        }
    }

    EditPositionDialog {
        id: positionDialog
        onPositionSet: {
            if (root.missionItem) {
                root.missionItem.centerCoordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude)
            }
        }
    }

    VyrFileDialog {
        id:             polygonFileDialog
        objectName:     "polygonFileDialog"
        title:          qsTr("Select Polygon File")
        nameFilters:    [ qsTr("KML or SHP files (*.kml *.shp)"), qsTr("All Files (*)") ]
        onAcceptedForLoad: {
            if (root._polygon) {
                root._polygon.loadKMLOrSHPFile(file)
            }
            close()
        }
    }
}
