import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The value part of an instrument value: the fact's value and, if asked, its units; "--.--"
// without a fact. A colour range without an icon colours the value itself. The part is as wide
// as the widest value seen, narrowed again at most every 30 s so that it does not jitter.
Label {
    id: valueLabel

    property var    instrumentValueData: null
    property real   pointSize: 10
    property color  textColor: palette.windowText

    readonly property var _fact: instrumentValueData ? instrumentValueData.fact : null
    readonly property bool _colorValue: !!instrumentValueData && instrumentValueData.icon === ""
                                        && instrumentValueData.isValidColor(instrumentValueData.currentColor)
    property real _widestSeen: 0

    text: _fact ? _fact.enumOrValueString + (instrumentValueData.showUnits && _fact.units ? " " + _fact.units : "") : "--.--"
    color: _colorValue ? instrumentValueData.currentColor : textColor
    font.pointSize: pointSize
    Layout.minimumWidth: _widestSeen

    onImplicitWidthChanged: _widestSeen = Math.max(_widestSeen, implicitWidth)
    Component.onCompleted: _widestSeen = implicitWidth

    Timer {
        interval: 30000
        running: true
        repeat: true
        onTriggered: valueLabel._widestSeen = valueLabel.implicitWidth
    }
}
