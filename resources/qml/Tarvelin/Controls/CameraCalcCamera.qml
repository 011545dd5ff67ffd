import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controls 1.0

// The camera of a survey-style item: brand and model of a known camera, or the custom camera's
// sensor, image and lens; the orientation for every camera that has specifications.
ColumnLayout {
    id: root

    property var cameraCalc: null

    readonly property bool _manual: !!cameraCalc && cameraCalc.isManualCamera
    readonly property bool _custom: !!cameraCalc && cameraCalc.isCustomCamera
    readonly property bool _known:  !!cameraCalc && !_manual && !_custom

    spacing: 4

    ComboBox {
        id: brandCombo
        objectName: "cameraBrandCombo"
        Layout.fillWidth: true
        model: root.cameraCalc ? root.cameraCalc.cameraBrandList : []
        enabled: !!root.cameraCalc
        onActivated: if (root.cameraCalc) root.cameraCalc.cameraBrand = textAt(index)

        function selectBrand() {
            currentIndex = root.cameraCalc ? find(root.cameraCalc.cameraBrand) : -1
        }
        Component.onCompleted: selectBrand()
        Connections {
            target: root.cameraCalc
            ignoreUnknownSignals: true
            function onCameraBrandChanged() { brandCombo.selectBrand() }
        }
    }

    ComboBox {
        id: modelCombo
        objectName: "cameraModelCombo"
        Layout.fillWidth: true
        visible: root._known
        model: root.cameraCalc ? root.cameraCalc.cameraModelList : []
        currentIndex: root.cameraCalc ? find(root.cameraCalc.cameraModel) : -1
        onActivated: if (root.cameraCalc) root.cameraCalc.cameraModel = textAt(index)
        onModelChanged: currentIndex = root.cameraCalc ? find(root.cameraCalc.cameraModel) : -1
    }

    RowLayout {
        objectName: "orientationRow"
        visible: !!root.cameraCalc && !root._manual && !(root.cameraCalc.fixedOrientation && root.cameraCalc.fixedOrientation.value)
        spacing: 8

        RadioButton {
            objectName: "landscapeRadio"
            text: qsTr("Landscape")
            checked: !!root.cameraCalc && !!root.cameraCalc.landscape.value
            onClicked: if (root.cameraCalc) root.cameraCalc.landscape.value = 1
        }
        RadioButton {
            objectName: "portraitRadio"
            text: qsTr("Portrait")
            checked: !!root.cameraCalc && !root.cameraCalc.landscape.value
            onClicked: if (root.cameraCalc) root.cameraCalc.landscape.value = 0
        }
    }

    GridLayout {
        objectName: "cameraSpecGrid"
        visible: !!root.cameraCalc && !root._manual
        enabled: root._custom
        columns: 3
        columnSpacing: 8
        rowSpacing: 4

        Item { width: 1; height: 1 }
        Label { text: qsTr("Width") }
        Label { text: qsTr("Height") }

        Label { text: qsTr("Sensor") }
        FactTextField {
            objectName: "sensorWidthField"
            fact: root.cameraCalc ? root.cameraCalc.sensorWidth : null
            Layout.fillWidth: true
        }
        FactTextField {
            objectName: "sensorHeightField"
            fact: root.cameraCalc ? root.cameraCalc.sensorHeight : null
            Layout.fillWidth: true
        }

        Label { text: qsTr("Image") }
        FactTextField {
            objectName: "imageWidthField"
            fact: root.cameraCalc ? root.cameraCalc.imageWidth : null
            Layout.fillWidth: true
        }
        FactTextField {
            objectName: "imageHeightField"
            fact: root.cameraCalc ? root.cameraCalc.imageHeight : null
            Layout.fillWidth: true
        }

        Label { text: qsTr("Focal length") }
        FactTextField {
            objectName: "focalLengthField"
            fact: root.cameraCalc ? root.cameraCalc.focalLength : null
            Layout.fillWidth: true
        }
        Item { width: 1; height: 1 }
    }
}
