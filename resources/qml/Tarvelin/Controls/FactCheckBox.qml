import QtQuick 2.15
import QtQuick.Controls 2.15

// A boolean fact as a check box.
CheckBox {
    property var fact: null

    checked: fact ? !!fact.value : false
    enabled: !!fact && !fact.readOnly

    onClicked: {
        if (fact) {
            fact.value = checked
        }
    }
}
