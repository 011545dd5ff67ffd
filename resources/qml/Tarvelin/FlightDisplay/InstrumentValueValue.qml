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

    /// The fact's name for the pointer, as on the cell's label.
    readonly property string toolTipText: _fact ? (_fact.shortDescription !== "" ? _fact.shortDescription : _fact.name) : ""

    /// The pointer is seen by the grid's own hover handler (on hoverItem): a handler here would
    /// take the hover from the grid, whose edit button shows on it.
    property var    hoverHandler: null
    property Item   hoverItem: null
    readonly property bool _pointerOver: !!hoverHandler && !!hoverItem && hoverHandler.hovered
                                         && contains(mapFromItem(hoverItem, hoverHandler.point.position.x, hoverHandler.point.position.y))

    ToolTip.visible: _pointerOver && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 500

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
