import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The camera part of a mission item: one camera action (a photo, photos by time or distance,
// stop photos, start or stop video), an optional camera mode and optional gimbal angles. The
// section opens by itself when the item it belongs to already carries camera settings.
ColumnLayout {
    id: root

    // The item's CameraSection.
    property var  cameraSection: null
    property bool expanded:      false

    readonly property bool _available: !!cameraSection && cameraSection.available
    readonly property int  _action:    cameraSection ? cameraSection.cameraAction.rawValue : 0

    visible:    _available
    spacing:    4

    function _openIfSpecified() {
        if (cameraSection && cameraSection.settingsSpecified) {
            expanded = true
        }
    }
    onCameraSectionChanged: _openIfSpecified()
    Component.onCompleted:  _openIfSpecified()

    Button {
        objectName:         "cameraHeader"
        Layout.fillWidth:   true
        flat:               true
        text:               (root.expanded ? "\u25BE " : "\u25B8 ") + qsTr("Camera")
        onClicked:          root.expanded = !root.expanded
    }

    GridLayout {
        objectName:         "cameraSettings"
        Layout.fillWidth:   true
        visible:            root.expanded
        columns:            3
        columnSpacing:      8
        rowSpacing:         4

        FactComboBox {
            objectName:         "cameraActionCombo"
            Layout.columnSpan:  3
            Layout.fillWidth:   true
            fact:               root.cameraSection ? root.cameraSection.cameraAction : null
        }

        Label {
            text:       qsTr("Time")
            visible:    root._action === 1
        }
        FactTextField {
            objectName:         "photoIntervalTimeField"
            Layout.columnSpan:  2
            Layout.fillWidth:   true
            visible:            root._action === 1
            fact:               root.cameraSection ? root.cameraSection.cameraPhotoIntervalTime : null
        }

        Label {
            text:       qsTr("Distance")
            visible:    root._action === 2
        }
        FactTextField {
            objectName:         "photoIntervalDistanceField"
            Layout.columnSpan:  2
            Layout.fillWidth:   true
            visible:            root._action === 2
            fact:               root.cameraSection ? root.cameraSection.cameraPhotoIntervalDistance : null
        }

        CheckBox {
            objectName: "cameraModeCheckBox"
            text:       qsTr("Mode")
            visible:    !!root.cameraSection && root.cameraSection.cameraModeSupported
            checked:    !!root.cameraSection && root.cameraSection.specifyCameraMode
            onClicked:  root.cameraSection.specifyCameraMode = checked
        }
        FactComboBox {
            objectName:         "cameraModeCombo"
            Layout.columnSpan:  2
            Layout.fillWidth:   true
            visible:            !!root.cameraSection && root.cameraSection.cameraModeSupported
            enabled:            !!root.cameraSection && root.cameraSection.specifyCameraMode
            fact:               root.cameraSection ? root.cameraSection.cameraMode : null
        }

        CheckBox {
            objectName:         "gimbalCheckBox"
            Layout.columnSpan:  3
            text:               qsTr("Gimbal")
            checked:            !!root.cameraSection && root.cameraSection.specifyGimbal
            onClicked:          root.cameraSection.specifyGimbal = checked
        }

        Label { text: qsTr("Pitch") }
        FactTextField {
            objectName:         "gimbalPitchField"
            Layout.columnSpan:  2
            Layout.fillWidth:   true
            enabled:            !!root.cameraSection && root.cameraSection.specifyGimbal
            fact:               root.cameraSection ? root.cameraSection.gimbalPitch : null
        }

        Label { text: qsTr("Yaw") }
        FactTextField {
            objectName:         "gimbalYawField"
            Layout.columnSpan:  2
            Layout.fillWidth:   true
            enabled:            !!root.cameraSection && root.cameraSection.specifyGimbal
            fact:               root.cameraSection ? root.cameraSection.gimbalYaw : null
        }
    }
}
