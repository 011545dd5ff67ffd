import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0

// The label part of an instrument value: its icon (or the icon its range picks), tinted by
// the range colour and faded by the range opacity, or else its text.
Item {
    id: label

    property var    instrumentValueData: null
    property real   pointSize: 10
    property color  textColor: Tarvelin.globalPalette.text

    readonly property bool   _iconRange: !!instrumentValueData && instrumentValueData.rangeType === InstrumentValueData.IconSelectRange
    readonly property string _iconName: !instrumentValueData ? "" : (_iconRange ? instrumentValueData.currentIcon : instrumentValueData.icon)
    readonly property bool   _showIcon: _iconRange || (!!instrumentValueData && instrumentValueData.icon !== "")
    readonly property color  _tint: !!instrumentValueData && instrumentValueData.isValidColor(instrumentValueData.currentColor)
                                    ? instrumentValueData.currentColor : textColor
    readonly property string iconSource: _showIcon && _iconName !== ""
                                         ? "image://InstrumentValueIcons/" + String(_tint).replace("#", "") + "/" + encodeURIComponent(_iconName)
                                         : ""

    /// What the cell shows, for the pointer: the fact's name (an icon alone does not say it).
    readonly property var    _fact: instrumentValueData ? instrumentValueData.fact : null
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

    implicitWidth: _showIcon ? iconImage.width : labelText.implicitWidth
    implicitHeight: _showIcon ? iconImage.height : labelText.implicitHeight

    Image {
        id: iconImage
        objectName: "instrumentValueIcon"
        visible: label._showIcon
        anchors.centerIn: parent
        width: valueMetrics.height
        height: width
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        source: label.iconSource
        opacity: label.instrumentValueData ? label.instrumentValueData.currentOpacity : 1
    }
    Label {
        id: labelText
        visible: !label._showIcon
        anchors.centerIn: parent
        text: label.instrumentValueData ? label.instrumentValueData.text : ""
        color: label.textColor
        font.pointSize: label.pointSize * 0.7
    }
    FontMetrics {
        id: valueMetrics
        font.pointSize: label.pointSize
    }
}
