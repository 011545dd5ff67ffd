import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// "Select Icon": every instrument value icon in a grid of 10 columns; a click picks one.
Dialog {
    id: picker

    property var iconNames: []
    property string currentIcon: ""
    property var _onPicked: null

    function pick(current, onPicked) {
        currentIcon = current
        _onPicked = onPicked
        open()
    }

    title: qsTr("Select Icon")
    focus: true
    modal: true
    standardButtons: Dialog.Cancel
    anchors.centerIn: Overlay.overlay

    VyrPalette { id: vyrPal; colorGroupEnabled: true }

    contentItem: Flickable {
        implicitWidth: iconGrid.implicitWidth
        implicitHeight: Math.min(iconGrid.implicitHeight, ScreenTools.defaultFontPixelHeight * 20)
        contentHeight: iconGrid.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar { }

        GridLayout {
            id: iconGrid
            columns: 10
            Repeater {
                model: picker.iconNames
                delegate: Rectangle {
                    objectName: "iconChoice_" + modelData
                    width: ScreenTools.defaultFontPixelHeight * 2.5
                    height: width
                    radius: 4
                    color: modelData === picker.currentIcon ? vyrPal.buttonHighlight : "transparent"
                    Image {
                        anchors.centerIn: parent
                        width: parent.width * 0.7
                        height: width
                        sourceSize.width: width
                        sourceSize.height: height
                        source: "image://InstrumentValueIcons/" + String(vyrPal.text).replace("#", "") + "/" + encodeURIComponent(modelData)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            var callback = picker._onPicked
                            picker._onPicked = null
                            picker.close()
                            if (callback) {
                                callback(modelData)
                            }
                        }
                    }
                    ToolTip.visible: hover.hovered
                    ToolTip.text: modelData
                    HoverHandler { id: hover }
                }
            }
        }
    }
}
