import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0

// A tool strip: the column of square buttons at the side of a view, one per action of a
// ToolStripActionList (its model, in declaration order). A button shows the action's text and
// its icon (the alternate one while showAlternateIcon is set), follows the action's enabled and
// visible state, and is checkable when the action is or when the action has a drop panel. A
// click on an action without a drop panel emits the action's triggered signal with the button;
// one with a drop panel opens that panel beside the strip (closing it unchecks the action).
// Checking one button unchecks every other checked button of the strip.
// The strip's alert action (an emergency stop) is drawn last, white on red; it is a
// plain action: no drop panel, not checkable. A strip given a maximumHeight too small for all
// its buttons scrolls them, with a scroll bar beside them; the alert button stays below them,
// always in view.
Rectangle {
    id: strip

    /// The actions: a ToolStripActionList's model.
    property var  model: []
    property real buttonWidth: ScreenTools.defaultFontPixelWidth * 12
    /// The action of the model drawn as the alert button; null for none.
    property var  alertAction: null

    /// The most height the strip may take; its buttons scroll when they need more.
    property real maximumHeight: Number.POSITIVE_INFINITY
    /// The height the strip takes with every button shown.
    readonly property real naturalHeight: column.height + _alertSpace + 2 * _margin
    /// Whether the buttons are more than the strip shows at once.
    readonly property bool scrolling: naturalHeight > maximumHeight + 0.5

    readonly property alias dropPanel: dropPanel

    color: Qt.rgba(Tarvelin.globalPalette.window.r, Tarvelin.globalPalette.window.g, Tarvelin.globalPalette.window.b, 0.8)
    radius: 4
    width: column.width + 2 * _margin + (scrolling ? scrollBar.width + _margin : 0)
    height: Math.min(naturalHeight, Math.max(maximumHeight, 0))

    readonly property real _margin: ScreenTools.margins / 2
    readonly property real _alertSpace: alertButton.visible ? alertButton.height + _margin : 0
    property var _dropAction: null

    function _actionChecked(action) {
        for (var i = 0; i < model.length; i++) {
            if (model[i] !== action && model[i].checked) {
                model[i].checked = false
            }
        }
    }

    function _openDropPanel(action, button) {
        _dropAction = action
        dropPanel.y = button.mapToItem(strip, 0, 0).y
        dropLoader.sourceComponent = action.dropPanelComponent
        dropPanel.open()
    }

    /// Closes the open drop panel (an action of the panel calls it when it is done).
    function closeDropPanel() {
        dropPanel.close()
    }

    Flickable {
        id: buttonArea
        objectName: "toolStripButtonArea"
        x: strip._margin
        y: strip._margin
        width: column.width
        height: Math.max(0, strip.height - 2 * strip._margin - strip._alertSpace)
        contentWidth: column.width
        contentHeight: column.height
        clip: strip.scrolling
        interactive: strip.scrolling
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "toolStripScrollBar"
            parent: strip
            x: buttonArea.x + buttonArea.width + strip._margin / 2
            y: buttonArea.y
            height: buttonArea.height
            visible: strip.scrolling
            policy: ScrollBar.AlwaysOn
        }

        Column {
            id: column
            spacing: strip._margin

            Repeater {
                model: strip.model
                delegate: Button {
                    id: button
                    readonly property var stripAction: modelData
                    objectName: stripAction.objectName !== "" ? stripAction.objectName : "toolStripAction_" + index
                    width: strip.buttonWidth
                    // Square with an icon; as high as its text without one.
                    height: icon.source.toString() !== "" ? Math.max(implicitHeight, strip.buttonWidth) : implicitHeight
                    visible: stripAction.visible && stripAction !== strip.alertAction
                    // Disabled buttons take the palette's disabled colours, which stay readable
                    // over the map in both schemes.
                    enabled: stripAction.enabled
                    text: stripAction.text
                    icon.source: stripAction.showAlternateIcon ? stripAction.alternateIconSource : stripAction.iconSource
                    display: icon.source.toString() !== "" ? AbstractButton.TextUnderIcon : AbstractButton.TextOnly
                    checkable: stripAction.checkable || !!stripAction.dropPanelComponent
                    checked: stripAction.checked

                    onToggled: stripAction.checked = checked
                    onClicked: {
                        if (stripAction.dropPanelComponent) {
                            if (stripAction.checked) {
                                strip._openDropPanel(stripAction, button)
                            } else {
                                dropPanel.close()
                            }
                        } else {
                            stripAction.triggered(button)
                        }
                    }
                    Connections {
                        target: button.stripAction
                        function onCheckedChanged(checked) {
                            if (checked) {
                                strip._actionChecked(button.stripAction)
                            } else if (strip._dropAction === button.stripAction) {
                                dropPanel.close()
                            }
                        }
                    }
                }
            }
        }
    }

    // The alert action: white on red, below the other buttons and never scrolled away; while it
    // cannot be used its red is dimmed, its text still readable on it.
    Button {
        id: alertButton
        readonly property var stripAction: strip.alertAction
        objectName: !stripAction ? "" : stripAction.objectName !== "" ? stripAction.objectName : "toolStripAlertAction"
        x: strip._margin
        y: buttonArea.y + buttonArea.height + strip._margin
        width: strip.buttonWidth
        visible: !!stripAction && stripAction.visible
        enabled: !!stripAction && stripAction.enabled
        text: stripAction ? stripAction.text : ""
        font.bold: true
        palette.button: enabled ? "#c62828" : "#6b3b3b"
        palette.buttonText: enabled ? "#ffffff" : "#d0c4c4"
        onClicked: stripAction.triggered(alertButton)
    }

    Popup {
        id: dropPanel
        objectName: "toolStripDropPanel"
        x: strip.width + strip._margin
        padding: strip._margin
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: {
            var action = strip._dropAction
            strip._dropAction = null
            dropLoader.sourceComponent = undefined
            if (action && action.checked) {
                action.checked = false
            }
        }
        contentItem: Loader { id: dropLoader }
    }
}
