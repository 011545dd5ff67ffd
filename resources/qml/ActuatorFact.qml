import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin.Controls 1.0

// One actuator parameter: a combo box for enumerated values, the value for a read-only fact,
// a check box for a Bool, otherwise a text field eight characters wide.
Loader {
    id: control
    property var fact: null

    sourceComponent: !fact ? missing
                           : fact.enumStrings.length > 0 ? combo
                           : fact.readOnly ? valueText
                           : fact.typeIsBool ? check
                           : field

    Component { id: missing; Label { text: qsTr("(Param not available)") } }
    Component { id: combo; FactComboBox { fact: control.fact } }
    Component { id: valueText; Label { text: control.fact.valueString } }
    Component { id: check; FactCheckBox { fact: control.fact } }
    Component {
        id: field
        FactTextField {
            fact: control.fact
            showUnits: false
            implicitWidth: ScreenTools.defaultFontPixelWidth * 8
        }
    }
}
