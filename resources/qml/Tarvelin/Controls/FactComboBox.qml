import QtQuick 2.15
import QtQuick.Controls 2.15

// Chooses one of a fact's enumerated values.
ComboBox {
    property var fact: null

    model: fact ? fact.enumStrings : []
    currentIndex: fact ? fact.enumIndex : -1
    enabled: !!fact && !fact.readOnly

    onActivated: {
        if (fact) {
            fact.enumIndex = index
        }
    }
}
