import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Palette 1.0

// The command buttons of one container of a definition file, row by row: each button with its
// input fields before it. A press sends the button's "btn_press" commands, a release its
// "btn_release" ones; the confirmed events ask first. Every text from the file is shown as
// plain text.
ColumnLayout {
    id: root

    property var    controller:    null
    property string containerName: ""
    /// Colour of the heading and labels: the palette's text by default (the fly view's dark
    /// widgets); a dialog passes its own.
    property color  textColor:     vyrPal.text

    readonly property var _layout: controller ? controller.getButtonLayout(containerName) : null

    // The button a confirmation is open for.
    property int  _pendingIndex:  -1
    property var  _pendingButton: null
    property bool _pressDialogAnswered: false

    spacing: ScreenTools.margins / 2

    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    function closeDialogs() {
        pressDialog.close()
        releaseDialog.close()
    }

    function _send(index, eventName) {
        if (controller) {
            controller.sendCommands(index, eventName)
        }
    }

    function _pressed(index) {
        _send(index, "btn_press")
    }

    function _released(index, button) {
        _pendingIndex = index
        _pendingButton = button
        if (button.confirmedPressAvailable) {
            _pressDialogAnswered = false
            pressDialog.open()
            return
        }
        _send(index, "btn_release")
        if (button.confirmedReleaseAvailable) {
            releaseDialog.open()
        }
    }

    function _pressAnswered(yes) {
        _pressDialogAnswered = true
        if (yes) {
            _send(_pendingIndex, "confirmed_press")
        }
        _send(_pendingIndex, "btn_release")
        if (_pendingButton && _pendingButton.confirmedReleaseAvailable) {
            releaseDialog.open()
        }
    }

    onVisibleChanged: if (!visible) closeDialogs()
    Component.onDestruction: closeDialogs()

    // The heading: a section header that shows and hides the buttons.
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: heading.implicitHeight + ScreenTools.margins
        implicitWidth: heading.implicitWidth + ScreenTools.margins * 2
        color: "transparent"
        Label {
            id: heading
            objectName: "containerHeading"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: (grid.visible ? "\u25be " : "\u25b8 ") + (root._layout ? root._layout.title : qsTr("commands"))
            font.bold: true
            color: root.textColor
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: root.textColor
            opacity: 0.4
        }
        MouseArea {
            objectName: "containerHeadingArea"
            anchors.fill: parent
            onClicked: grid.visible = !grid.visible
        }
    }

    ColumnLayout {
        id: grid
        objectName: "commandGrid"
        visible: true
        spacing: ScreenTools.margins / 2

        Repeater {
            model: root._layout ? root._layout.rowIndices : []
            delegate: RowLayout {
                readonly property string rowIndex: modelData
                spacing: ScreenTools.margins

                Repeater {
                    model: root._layout ? root._layout.buttonIndicesOfRow(rowIndex) : []
                    delegate: RowLayout {
                        id: buttonCell
                        readonly property var commandButton: root.controller ? root.controller.getCommandButtonFromIndex(modelData) : null
                        readonly property int buttonIndex: commandButton ? commandButton.index : -1
                        spacing: ScreenTools.margins / 2

                        Repeater {
                            model: buttonCell.commandButton ? buttonCell.commandButton.inputs : []
                            delegate: RowLayout {
                                readonly property var input: buttonCell.commandButton ? buttonCell.commandButton.getXMLInput(modelData) : null
                                readonly property var fact: input ? input.fact : null
                                readonly property bool isBool: !!fact && fact.typeIsBool
                                readonly property bool isEnum: !!fact && !isBool && fact.enumStrings.length > 0
                                spacing: 4

                                Label {
                                    textFormat: Text.PlainText
                                    text: parent.input ? parent.input.inputLabel : ""
                                    color: root.textColor
                                }
                                CheckBox {
                                    objectName: "commandInputCheck"
                                    visible: parent.isBool
                                    checked: !!parent.fact && !!parent.fact.rawValue
                                    onClicked: if (parent.fact) parent.fact.rawValue = checked ? 1 : 0
                                }
                                ComboBox {
                                    id: combo
                                    objectName: "commandInputCombo"
                                    visible: parent.isEnum
                                    model: parent.isEnum ? parent.fact.enumStrings : []
                                    currentIndex: parent.isEnum ? parent.fact.enumValues.indexOf(parent.fact.rawValue) : -1
                                    onActivated: if (parent.fact) parent.fact.rawValue = parent.fact.enumValues[index]
                                    contentItem: Label {
                                        leftPadding: 6
                                        rightPadding: combo.indicator ? combo.indicator.width : 0
                                        verticalAlignment: Text.AlignVCenter
                                        textFormat: Text.PlainText
                                        text: combo.displayText
                                        elide: Text.ElideRight
                                    }
                                    delegate: ItemDelegate {
                                        width: combo.width
                                        highlighted: combo.highlightedIndex === index
                                        contentItem: Label {
                                            textFormat: Text.PlainText
                                            text: modelData
                                        }
                                    }
                                }
                                FactTextField {
                                    objectName: "commandInputField"
                                    visible: !!parent.fact && !parent.isBool && !parent.isEnum
                                    fact: parent.fact
                                    showUnits: false
                                    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 8
                                }
                            }
                        }

                        Button {
                            id: pushButton
                            objectName: "commandButton_" + buttonCell.buttonIndex
                            text: buttonCell.commandButton ? buttonCell.commandButton.buttonText : ""
                            contentItem: Label {
                                textFormat: Text.PlainText
                                text: pushButton.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: pushButton.palette.buttonText
                            }
                            onPressed: root._pressed(buttonCell.buttonIndex)
                            onReleased: root._released(buttonCell.buttonIndex, buttonCell.commandButton)
                            // A press taken away (the grab lost) still ends with the release
                            // commands, so that nothing is left running.
                            onCanceled: root._released(buttonCell.buttonIndex, buttonCell.commandButton)
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: pressDialog
        objectName: "confirmPressDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // A fixed width: the title and the button box would otherwise size each other.
        width: ScreenTools.defaultFontPixelWidth * 56
        title: qsTr("Confirm sending command on Button Press Event")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: parent ? parent.width : 0
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root._pendingButton ? root._pendingButton.confirmedPressConfirmationText : ""
        }
        closePolicy: Popup.CloseOnEscape
        onAccepted: root._pressAnswered(true)
        onRejected: root._pressAnswered(false)
        // Closed without an answer (the widget went away): the press still gets its release.
        onClosed: if (!root._pressDialogAnswered) { root._pressDialogAnswered = true; root._send(root._pendingIndex, "btn_release") }
    }

    Dialog {
        id: releaseDialog
        objectName: "confirmReleaseDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: ScreenTools.defaultFontPixelWidth * 56
        title: qsTr("Confirm sending command on Button Release event")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: parent ? parent.width : 0
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: root._pendingButton ? root._pendingButton.confirmedReleaseConfirmationText : ""
        }
        closePolicy: Popup.CloseOnEscape
        onAccepted: root._send(root._pendingIndex, "confirmed_release")
    }
}
