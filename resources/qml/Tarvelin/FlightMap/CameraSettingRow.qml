import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controls 1.0

// One setting of a camera definition in the camera settings dialog: its short description and
// the editor its Fact calls for: a switch for a boolean, a combo box of its options, a slider
// from its minimum to its maximum when it has a step, else a text field.
RowLayout {
    id: root

    property var fact: null

    readonly property string editor: !fact ? ""
                                     : fact.typeIsBool ? "switch"
                                     : fact.enumStrings.length > 0 ? "combo"
                                     : isFinite(fact.increment) && fact.increment > 0 ? "slider"
                                     : "text"

    Label {
        objectName: "cameraSettingLabel"
        text: root.fact ? root.fact.shortDescription : ""
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
    }
    Switch {
        objectName: "cameraSettingSwitch"
        visible: root.editor === "switch"
        enabled: !!root.fact && !root.fact.readOnly
        checked: !!root.fact && !!root.fact.rawValue
        onClicked: if (root.fact) root.fact.rawValue = checked ? 1 : 0
    }
    FactComboBox {
        objectName: "cameraSettingCombo"
        visible: root.editor === "combo"
        fact: root.editor === "combo" ? root.fact : null
    }
    Slider {
        id: slider
        objectName: "cameraSettingSlider"
        visible: root.editor === "slider"
        enabled: !!root.fact && !root.fact.readOnly
        readonly property bool _used: root.editor === "slider"
        from: _used ? root.fact.min : 0
        to: _used ? root.fact.max : 1
        stepSize: _used ? root.fact.increment : 0
        // Written only once the slider shows the Fact's value, so that opening the dialog never
        // sends the slider's starting position.
        property bool _synced: false
        function _sync() {
            _synced = false
            if (_used) {
                value = root.fact.value
                _synced = true
            }
        }
        Component.onCompleted: _sync()
        on_UsedChanged: _sync()
        onMoved: if (_synced && root.fact) root.fact.value = value
        Connections {
            target: slider._used ? root.fact : null
            function onValueChanged() { slider._sync() }
        }
    }
    Label {
        visible: root.editor === "slider"
        text: root.fact ? root.fact.valueString + (root.fact.units ? " " + root.fact.units : "") : ""
    }
    FactTextField {
        objectName: "cameraSettingText"
        visible: root.editor === "text"
        fact: root.editor === "text" ? root.fact : null
    }
}
