import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of a structure scan. Until the outline is drawn (or while the item is still in its
// wizard) only the drawing hint is shown; then the "Grid" tab holds the camera grid, the scan
// settings and the statistics, and the "Camera" tab the camera selection.
Rectangle {
    id: root
    implicitWidth:  300
    implicitHeight: content.height + (_margin * 2)    // the laid-out height: wrapped text re-flows without a binding loop
    width:          implicitWidth
    height:         implicitHeight
    color:          Tarvelin.globalPalette.windowShade

    // The StructureScanComplexItem being edited.
    property var missionItem: null

    readonly property real  _margin:        6
    readonly property var   _cameraCalc:    missionItem ? missionItem.cameraCalc : null
    readonly property bool  _polygonReady:  !!missionItem && missionItem.structurePolygon.isValid && !missionItem.wizardMode
    readonly property bool  _manualCamera:  !!_cameraCalc && _cameraCalc.isManualCamera
    readonly property real  _minTriggerInterval: _cameraCalc ? _cameraCalc.minTriggerInterval.rawValue : 0
    readonly property bool  _intervalTooShort: !!missionItem && missionItem.cameraShots > 0 && _minTriggerInterval !== 0
                                               && _minTriggerInterval > missionItem.timeBetweenShots

    function _number(value, decimals) {
        return (value === undefined || isNaN(value)) ? "-" : Number(value).toFixed(decimals)
    }

    // Light text on the dark panel, for the shared camera and statistics rows too.
    Control {
        id:                 content
        x:                  root._margin
        y:                  root._margin
        width:              root.width - (root._margin * 2)
        palette.windowText: Tarvelin.globalPalette.text

        contentItem: ColumnLayout {
            id:         editorColumn
            spacing:    4

            Label {
                objectName:         "drawHint"
                Layout.fillWidth:   true
                visible:            !root._polygonReady
                wrapMode:           Text.WordWrap
                color:              Tarvelin.globalPalette.text
                text:               qsTr("Use the Polygon Tools to create the polygon which outlines the structure.")
            }

            TabBar {
                id:                 tabBar
                objectName:         "tabBar"
                Layout.fillWidth:   true
                visible:            root._polygonReady
                palette.windowText: Tarvelin.globalPalette.buttonText   // the tabs show on the button colour
                TabButton { text: qsTr("Grid") }
                TabButton { text: qsTr("Camera") }
            }

            // Grid
            ColumnLayout {
                objectName:         "gridTab"
                Layout.fillWidth:   true
                visible:            root._polygonReady && tabBar.currentIndex === 0
                spacing:            4

                Label {
                    Layout.fillWidth:   true
                    wrapMode:           Text.WordWrap
                    color:              Tarvelin.globalPalette.text
                    font.pointSize:     ScreenTools.smallFontPointSize
                    text:               qsTr("Note: Polygon respresents structure surface not vehicle flight path.")
                }

                Label {
                    objectName:         "flightPolygonError"
                    Layout.fillWidth:   true
                    visible:            !!root.missionItem && root.missionItem.flightPolygonError !== ""
                    wrapMode:           Text.WordWrap
                    color:              Tarvelin.globalPalette.colorRed
                    text:               root.missionItem ? root.missionItem.flightPolygonError : ""
                }

                Label {
                    objectName:         "intervalWarning"
                    Layout.fillWidth:   true
                    visible:            root._intervalTooShort
                    wrapMode:           Text.WordWrap
                    color:              Tarvelin.globalPalette.colorOrange
                    text:               qsTr("WARNING: Photo interval is below minimum interval (%1 secs) supported by camera.").arg(Number(root._minTriggerInterval).toFixed(1))
                }

                CameraCalcGrid {
                    Layout.fillWidth:       true
                    cameraCalc:             root._cameraCalc
                    distanceToSurfaceLabel: qsTr("Scan Distance")
                    frontalDistanceLabel:   qsTr("Layer Height")
                    sideDistanceLabel:      qsTr("Trigger Distance")
                }

                SectionHeader { text: qsTr("Scan") }

                ComboBox {
                    objectName:         "startFromCombo"
                    Layout.fillWidth:   true
                    model:              [ qsTr("Start Scan From Bottom"), qsTr("Start Scan From Top") ]
                    currentIndex:       root.missionItem && root.missionItem.startFromTop.rawValue ? 1 : 0
                    onActivated:        if (root.missionItem) root.missionItem.startFromTop.rawValue = (index === 1)
                }

                GridLayout {
                    Layout.fillWidth:   true
                    columns:            2

                    Label { text: qsTr("Structure Height"); color: Tarvelin.globalPalette.text }
                    FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.structureHeight : null }

                    Label { text: qsTr("Scan Bottom Alt"); color: Tarvelin.globalPalette.text }
                    FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.scanBottomAlt : null }

                    Label { text: qsTr("Entrance/Exit Alt"); color: Tarvelin.globalPalette.text }
                    FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.entranceAlt : null }

                    Label { text: qsTr("Gimbal Pitch"); color: Tarvelin.globalPalette.text; visible: root._manualCamera }
                    FactTextField {
                        objectName:         "gimbalPitchField"
                        Layout.fillWidth:   true
                        visible:            root._manualCamera
                        fact:               root.missionItem ? root.missionItem.gimbalPitch : null
                    }
                }

                Button {
                    objectName:         "rotateEntryButton"
                    Layout.fillWidth:   true
                    text:               qsTr("Rotate entry point")
                    enabled:            !!root.missionItem
                    onClicked:          root.missionItem.rotateEntryPoint()
                }

                SectionHeader { text: qsTr("Statistics") }

                ValueRow { label: qsTr("Layers");           value: root.missionItem ? String(root.missionItem.layers.rawValue) : "-" }
                ValueRow { label: qsTr("Layer Height");     value: root._cameraCalc ? root._number(root._cameraCalc.adjustedFootprintFrontal.rawValue, 1) : "-" }
                ValueRow { label: qsTr("Top Layer Alt");    value: root.missionItem ? root._number(root.missionItem.topFlightAlt, 1) : "-" }
                ValueRow { label: qsTr("Bottom Layer Alt"); value: root.missionItem ? root._number(root.missionItem.bottomFlightAlt, 1) : "-" }
                ValueRow { label: qsTr("Photo Count");      value: root.missionItem ? String(root.missionItem.cameraShots) : "-" }
                ValueRow { label: qsTr("Photo Interval");   value: root.missionItem ? root._number(root.missionItem.timeBetweenShots, 1) + " " + qsTr("secs") : "-" }
                ValueRow { label: qsTr("Trigger Distance"); value: root._cameraCalc ? root._number(root._cameraCalc.adjustedFootprintSide.rawValue, 1) : "-" }
            }

            // Camera
            CameraCalcCamera {
                objectName:         "cameraTab"
                Layout.fillWidth:   true
                visible:            root._polygonReady && tabBar.currentIndex === 1
                cameraCalc:         root._cameraCalc
            }
        }
    }
}
