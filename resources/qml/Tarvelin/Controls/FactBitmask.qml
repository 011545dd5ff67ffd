import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarvelin.Controls 1.0

// A bitmask fact as one check box per bit. With firstEntryIsAll the first entry stands for
// every bit at once: checking it leaves only that bit set, checking another clears it. A fact
// without any bits described (no metadata for it) shows its raw value rather than nothing.
Flow {
    id: control

    property var  fact: null
    property bool firstEntryIsAll: false

    spacing: ScreenTools.defaultFontPixelWidth
    enabled: !!fact && !fact.readOnly

    Label {
        objectName: "bitmaskRawValue"
        visible: !!control.fact && control.fact.bitmaskStrings.length === 0
        text: control.fact ? qsTr("%1 (no metadata)").arg(String(control.fact.rawValue)) : ""
    }

    Repeater {
        model: control.fact ? control.fact.bitmaskStrings : []

        CheckBox {
            objectName: "bitmaskEntry_" + index
            readonly property int bit: control.fact && index < control.fact.bitmaskValues.length ? control.fact.bitmaskValues[index] : 0
            readonly property int allBit: control.firstEntryIsAll && control.fact && control.fact.bitmaskValues.length > 0
                                          ? control.fact.bitmaskValues[0] : 0
            text: modelData
            checked: !!control.fact && (control.fact.rawValue & bit) !== 0
            onClicked: {
                if (!control.fact || bit === 0) {
                    return
                }
                var value = control.fact.rawValue
                if (checked) {
                    if (control.firstEntryIsAll && index === 0) {
                        value = bit
                    } else {
                        value = (value | bit) & ~allBit
                    }
                } else {
                    value = value & ~bit
                }
                control.fact.rawValue = value
                checked = Qt.binding(function() { return !!control.fact && (control.fact.rawValue & bit) !== 0 })
            }
        }
    }
}
