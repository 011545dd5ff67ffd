import QtQuick 2.15
import QtQuick.Controls 2.15

// Chooses one of a fact's enumerated values. A value the list does not hold, or a fact without
// any list (no metadata for it), is shown as its raw number rather than as a blank.
ComboBox {
    property var fact: null

    readonly property var  _choices: fact ? fact.enumStrings : []
    readonly property bool _listed: !!fact && fact.enumIndex >= 0 && fact.enumIndex < _choices.length
    readonly property string _rawText: fact ? String(fact.rawValue) : ""

    model: {
        if (!fact) {
            return []
        }
        if (_choices.length === 0) {
            return [qsTr("%1 (no choices known)").arg(_rawText)]
        }
        return _listed ? _choices : _choices.concat([qsTr("%1 (not in the list)").arg(_rawText)])
    }
    currentIndex: !fact ? -1 : (_listed ? fact.enumIndex : model.length - 1)
    enabled: !!fact && !fact.readOnly && _choices.length > 0

    onActivated: {
        if (fact && index < _choices.length) {
            fact.enumIndex = index
        }
    }
}
