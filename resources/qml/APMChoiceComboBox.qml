import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin.Controls 1.0

// A parameter's choices on an ArduPilot page. The vehicle's parameter metadata decides them
// when it lists any (each entry writes its own code; a value outside them shows as
// "Unknown: <value>"); only without metadata the page's own list is offered, each entry with
// the code it writes, and a value outside that list shows as its number.
ComboBox {
    id: combo

    property var fact: null
    /// The page's own choices, used without metadata: [{ value: code, text: label }, ...].
    property var fallback: []
    /// The width that shows every choice in full.
    readonly property real fitWidth: ScreenTools.comboBoxFitWidth(combo)

    readonly property bool _metaChoices: !!fact && fact.enumStrings.length > 0
    readonly property var  _rawValue: fact ? fact.rawValue : undefined

    function _fallbackIndex() {
        for (var i = 0; i < fallback.length; i++) {
            if (Number(fallback[i].value) === Number(_rawValue)) {
                return i
            }
        }
        return -1
    }
    readonly property int  _fallbackCurrent: _metaChoices || !fact ? -1 : _fallbackIndex()
    readonly property var  _fallbackTexts: {
        var texts = []
        for (var i = 0; i < fallback.length; i++) {
            texts.push(fallback[i].text)
        }
        if (fact && !_metaChoices && _fallbackCurrent < 0) {
            texts.push(String(_rawValue))
        }
        return texts
    }

    model: !fact ? [] : (_metaChoices ? fact.enumStrings : _fallbackTexts)
    currentIndex: !fact ? -1 : (_metaChoices ? fact.enumIndex : (_fallbackCurrent >= 0 ? _fallbackCurrent : fallback.length))
    enabled: !!fact && !fact.readOnly

    onActivated: {
        if (!fact) {
            return
        }
        if (_metaChoices) {
            fact.enumIndex = index
        } else if (index < fallback.length) {
            fact.rawValue = fallback[index].value
        }
    }
}
