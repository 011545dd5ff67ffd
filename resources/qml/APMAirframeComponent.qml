import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// ArduPilot frame selection: one tile per frame class; the selected tile offers the frame
// types of its class. A click writes FRAME_TYPE (multirotors) and FRAME_CLASS, nothing else.
SetupPage {
    id: framePage
    VyrPalette { id: vyrPal; colorGroupEnabled: framePage.enabled }
    pageComponent: pageComponent

    APMAirframeComponentController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _multiRotor: !!_vehicle && _vehicle.multiRotor
    readonly property var  _frameClass: controller.getParameterFact(-1, "FRAME_CLASS", false)
    readonly property var  _frameType: controller.getParameterFact(-1, "FRAME_TYPE", false)

    function _select(frame) {
        if (!_frameClass) {
            return
        }
        if (_multiRotor && _frameType && frame.defaultFrameType !== -1) {
            _frameType.rawValue = frame.defaultFrameType
        }
        _frameClass.rawValue = frame.frameClass
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: framePage.width
            spacing: ScreenTools.defaultFontPixelHeight

            Label {
                objectName: "frameHeader"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: {
                    var header
                    if (!framePage._frameClass || framePage._frameClass.rawValue === 0) {
                        header = qsTr("Airframe is currently not set.")
                    } else {
                        header = qsTr("Currently set to frame class '%1'").arg(framePage._frameClass.enumStringValue)
                        if (framePage._multiRotor && framePage._frameType) {
                            header += qsTr(" and frame type '%2'").arg(framePage._frameType.enumStringValue)
                        }
                        header += "."
                    }
                    return header + qsTr(" To change this configuration, select the desired frame class below and then reboot the vehicle.")
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: ScreenTools.defaultFontPixelWidth

                Repeater {
                    model: controller.frameClassModel

                    Rectangle {
                        id: tile
                        objectName: "frameTile" + object.frameClass
                        readonly property var  frame: object
                        readonly property bool selected: !!framePage._frameClass && framePage._frameClass.rawValue === frame.frameClass
                        readonly property int  typeIndex: framePage._frameType ? frame.frameTypeEnumValues.indexOf(framePage._frameType.rawValue) : -1
                        readonly property bool typeInvalid: selected && frame.frameTypeSupported && typeIndex === -1

                        width: ScreenTools.defaultFontPixelWidth * 26
                        // Follows the column's height through its change handler: a binding
                        // read the column while it was laying itself out (a binding loop).
                        height: ScreenTools.defaultFontPixelHeight * 14
                        function _fitColumn() { height = tileColumn.implicitHeight + ScreenTools.defaultFontPixelHeight }
                        Component.onCompleted: _fitColumn()
                        radius: 4
                        color: selected ? vyrPal.buttonHighlight : vyrPal.windowShade

                        ColumnLayout {
                            id: tileColumn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: ScreenTools.defaultFontPixelHeight / 2
                            spacing: ScreenTools.defaultFontPixelHeight / 4
                            onImplicitHeightChanged: tile._fitColumn()

                            Label { text: tile.frame.name; font.bold: true; color: tile.selected ? vyrPal.buttonHighlightText : vyrPal.text }
                            Image {
                                Layout.alignment: Qt.AlignHCenter
                                Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18
                                Layout.preferredHeight: Layout.preferredWidth
                                fillMode: Image.PreserveAspectFit
                                sourceSize.width: width
                                objectName: "frameImage" + tile.frame.frameClass
                                source: "qrc:" + (tile.selected ? tile.frame.imageResource : tile.frame.imageResourceDefault)
                            }
                            Label {
                                visible: tile.typeInvalid
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                // Only the selected tile warns: bold in its highlight's text
                                // colour, which reads on the highlight in every scheme.
                                color: vyrPal.buttonHighlightText
                                font.bold: true
                                text: qsTr("Invalid setting for FRAME_TYPE. Click to Reset.")
                            }
                            Label {
                                visible: tile.selected && tile.frame.frameTypeSupported
                                color: vyrPal.buttonHighlightText
                                text: qsTr("Frame Type")
                            }
                            ComboBox {
                                objectName: "frameTypeCombo"
                                visible: tile.selected && tile.frame.frameTypeSupported
                                Layout.fillWidth: true
                                model: tile.frame.frameTypeEnumStrings
                                currentIndex: tile.typeIndex
                                onActivated: if (framePage._frameType) framePage._frameType.rawValue = tile.frame.frameTypeEnumValues[index]
                            }
                        }

                        MouseArea {
                            anchors.fill: parent
                            z: -1
                            onClicked: {
                                if (!tile.selected || tile.typeInvalid) {
                                    framePage._select(tile.frame)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
