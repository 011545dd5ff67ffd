import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarvelin.Controls 1.0
import QtQuick.Layouts 1.15

// A numeric fact as its name, a text field and a slider: for a fact with an increment the strip
// of its values around the current one, spaced by the increment; otherwise a slider over the
// fact's range, hidden when the fact has no range of its own (a move writes only when
// released).
ColumnLayout {
    id: control

    property var    fact: null
    property string label: fact ? fact.name : ""

    readonly property bool _ranged: !!fact && !fact.minIsDefaultForType && !fact.maxIsDefaultForType
                                    && Number(fact.max) > Number(fact.min)
    readonly property bool _stepped: !!fact && fact.increment > 0 && isFinite(fact.increment)

    spacing: ScreenTools.defaultFontPixelHeight / 4
    enabled: !!fact && !fact.readOnly

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: control.label + (control.fact && control.fact.shortDescription !== "" ? " - " + control.fact.shortDescription : "")
            elide: Text.ElideRight
        }
        FactTextField {
            objectName: "factTextField_" + control.label
            fact: control.fact
            Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 14
        }
    }
    FactValueSlider {
        objectName: "factValueSlider_" + control.label
        Layout.fillWidth: true
        visible: control._stepped
        fact: control._stepped ? control.fact : null
    }
    Slider {
        objectName: "factSlider_" + control.label
        Layout.fillWidth: true
        visible: control._ranged && !control._stepped
        from: control._ranged ? Number(control.fact.min) : 0
        to: control._ranged ? Number(control.fact.max) : 1
        stepSize: control.fact && control.fact.increment > 0 ? control.fact.increment : 0
        value: control.fact ? Number(control.fact.value) : 0
        live: false
        onMoved: {
            if (control.fact && control._ranged && isFinite(value)) {
                control.fact.value = value
            }
        }
    }
}
