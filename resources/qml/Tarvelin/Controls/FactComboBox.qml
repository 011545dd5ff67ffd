import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin.Controls 1.0

// Chooses one of a fact's enumerated values (a value outside them is listed by the fact as
// "Unknown: value"). A fact without any choices, as one that no metadata describes, shows its
// raw number rather than an empty list.
ComboBox {
    id: combo

    property var fact: null
    /// The width that shows every choice in full.
    readonly property real fitWidth: ScreenTools.comboBoxFitWidth(combo)

    readonly property bool _hasChoices: !!fact && fact.enumStrings.length > 0

    model: !fact ? [] : (_hasChoices ? fact.enumStrings : [qsTr("%1 (no metadata)").arg(String(fact.rawValue))])
    currentIndex: !fact ? -1 : (_hasChoices ? fact.enumIndex : 0)
    enabled: _hasChoices && !fact.readOnly

    onActivated: {
        if (_hasChoices) {
            fact.enumIndex = index
        }
    }
}
