import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The driving values of a survey-style item's camera: overlaps and either the distance to the
// surface or the ground resolution; for the manual camera the distance and the spacings the
// operator enters directly.
GridLayout {
    id: root

    property var    cameraCalc: null
    property string distanceToSurfaceLabel: qsTr("Altitude")
    property string frontalDistanceLabel:   qsTr("Trigger Distance")
    property string sideDistanceLabel:      qsTr("Spacing")

    readonly property bool _manual: !cameraCalc || cameraCalc.isManualCamera
    readonly property bool _distanceDrives: !!cameraCalc && !!cameraCalc.valueSetIsDistance.value
    readonly property string _modeText: cameraCalc ? Tarvelin.altitudeModeShortDescription(cameraCalc.distanceMode) : ""

    columns: 3
    columnSpacing: 8
    rowSpacing: 4

    // Cameras with specifications: overlaps, then the value that drives the other.
    Item { width: 1; height: 1; visible: !root._manual }
    Label { text: qsTr("Front Lap"); visible: !root._manual }
    Label { text: qsTr("Side Lap"); visible: !root._manual }

    Label { text: qsTr("Overlap"); visible: !root._manual }
    FactTextField {
        objectName: "frontalOverlapField"
        visible: !root._manual
        fact: root.cameraCalc ? root.cameraCalc.frontalOverlap : null
        Layout.fillWidth: true
    }
    FactTextField {
        objectName: "sideOverlapField"
        visible: !root._manual
        fact: root.cameraCalc ? root.cameraCalc.sideOverlap : null
        Layout.fillWidth: true
    }

    Label {
        text: qsTr("Select one:")
        visible: !root._manual
        Layout.columnSpan: 3
    }

    RadioButton {
        objectName: "distanceRadio"
        visible: !root._manual
        text: root.distanceToSurfaceLabel
        checked: root._distanceDrives
        onClicked: if (root.cameraCalc) root.cameraCalc.valueSetIsDistance.value = 1
    }
    FactTextField {
        objectName: "distanceField"
        visible: !root._manual
        enabled: root._distanceDrives
        fact: root.cameraCalc ? root.cameraCalc.distanceToSurface : null
        Layout.fillWidth: true
    }
    Label { text: root._modeText; visible: !root._manual }

    RadioButton {
        objectName: "densityRadio"
        visible: !root._manual
        text: qsTr("Grnd Res")
        checked: !!root.cameraCalc && !root._distanceDrives
        onClicked: if (root.cameraCalc) root.cameraCalc.valueSetIsDistance.value = 0
    }
    FactTextField {
        objectName: "imageDensityField"
        visible: !root._manual
        enabled: !!root.cameraCalc && !root._distanceDrives
        fact: root.cameraCalc ? root.cameraCalc.imageDensity : null
        Layout.fillWidth: true
    }
    Item { width: 1; height: 1; visible: !root._manual }

    // Manual camera: the operator's own distance and spacings.
    Label { text: root.distanceToSurfaceLabel; visible: root._manual }
    FactTextField {
        objectName: "manualDistanceField"
        visible: root._manual
        fact: root.cameraCalc ? root.cameraCalc.distanceToSurface : null
        Layout.fillWidth: true
    }
    Label { text: root._modeText; visible: root._manual }

    Label { text: root.frontalDistanceLabel; visible: root._manual }
    FactTextField {
        objectName: "manualFrontalField"
        visible: root._manual
        fact: root.cameraCalc ? root.cameraCalc.adjustedFootprintFrontal : null
        Layout.fillWidth: true
    }
    Item { width: 1; height: 1; visible: root._manual }

    Label { text: root.sideDistanceLabel; visible: root._manual }
    FactTextField {
        objectName: "manualSideField"
        visible: root._manual
        fact: root.cameraCalc ? root.cameraCalc.adjustedFootprintSide : null
        Layout.fillWidth: true
    }
    Item { width: 1; height: 1; visible: root._manual }
}
