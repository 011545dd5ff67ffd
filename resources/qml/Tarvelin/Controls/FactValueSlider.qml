import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0

// A strip of a fact's values around its current one, spaced by the fact's increment (the fact's
// value slider model): scrolled sideways, the value that comes to rest in the middle is
// written to the fact; a click on a value writes that one. The strip is rebuilt around the
// fact's value whenever it is shown.
Rectangle {
    id: slider

    property var fact: null

    readonly property var  _model: fact ? fact.valueSliderModel() : null
    readonly property real _itemWidth: ScreenTools.defaultFontPixelWidth * 9
    readonly property int  _decimals: fact ? Math.max(0, fact.decimalPlaces) : 0
    property bool _resetting: false

    /// Rebuilds the strip around the fact's value and centres that value.
    function reset() {
        if (!_model) {
            return
        }
        _resetting = true
        var index = _model.resetInitialValue()
        list.currentIndex = index
        list.positionViewAtIndex(index, ListView.Center)
        _resetting = false
    }

    function _write(index) {
        if (!fact || !_model || index < 0 || index >= list.count) {
            return
        }
        var value = _model.valueAtModelIndex(index)
        if (isFinite(value) && value !== Number(fact.value)) {
            fact.value = value
        }
    }

    implicitHeight: ScreenTools.defaultFontPixelHeight * 2.2
    implicitWidth: _itemWidth * 7
    color: Tarvelin.globalPalette.windowShade
    radius: 3
    clip: true

    // Once the list has taken the fact's model.
    onVisibleChanged: if (visible) Qt.callLater(reset)
    onFactChanged: Qt.callLater(reset)
    Component.onCompleted: Qt.callLater(reset)

    ListView {
        id: list
        objectName: "factValueSliderList"
        anchors.fill: parent
        orientation: ListView.Horizontal
        model: slider._model
        snapMode: ListView.SnapToItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: (width - slider._itemWidth) / 2
        preferredHighlightEnd: (width + slider._itemWidth) / 2
        highlightMoveDuration: 0
        boundsBehavior: Flickable.StopAtBounds
        highlight: Rectangle {
            color: Tarvelin.globalPalette.buttonHighlight
            radius: 3
        }

        delegate: Item {
            objectName: "factValueSliderValue_" + index
            width: slider._itemWidth
            height: list.height
            Label {
                anchors.centerIn: parent
                text: isFinite(model.value) ? Number(model.value).toFixed(slider._decimals) : ""
                color: list.currentIndex === index ? Tarvelin.globalPalette.buttonHighlightText : Tarvelin.globalPalette.text
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    list.currentIndex = index
                    slider._write(index)
                }
            }
        }

        onMovementEnded: if (!slider._resetting) slider._write(currentIndex)
    }

    // The middle of the strip.
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: 2
        height: parent.height / 4
        color: Tarvelin.globalPalette.text
    }
}
