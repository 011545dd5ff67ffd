import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Submarine frame: a tile per frame configuration. Newer firmware takes a click as the new
// FRAME_CONFIG; older firmware asks first and may load the frame's default parameter set,
// whose differences are shown for confirmation before anything is written.
SetupPage {
    id: subFramePage
    VyrPalette { id: vyrPal; colorGroupEnabled: subFramePage.enabled }
    pageComponent: pageComponent

    APMAirframeComponentController { id: controller }

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _frameConfig: controller.getParameterFact(-1, "FRAME_CONFIG", !!_vehicle)

    readonly property var frames: [
        { name: "BlueROV1",          value: 0, image: "qrc:///qmlimages/Frames/BlueROV1.png",     paramFile: "" },
        { name: "BlueROV2/Vectored", value: 1, image: "qrc:///qmlimages/Frames/Vectored.png",     paramFile: "bluerov2" },
        { name: "Vectored-6DOF",     value: 2, image: "qrc:///qmlimages/Frames/Vectored6DOF.png", paramFile: "bluerov2-heavy" },
        { name: "SimpleROV-3",       value: 4, image: "qrc:///qmlimages/Frames/SimpleROV-3.png",  paramFile: "" },
        { name: "SimpleROV-4",       value: 5, image: "qrc:///qmlimages/Frames/SimpleROV-4.png",  paramFile: "" },
        { name: "SimpleROV-5",       value: 6, image: "qrc:///qmlimages/Frames/SimpleROV-5.png",  paramFile: "" }
    ]

    // "Sub/<file>-<version>.params" for the vehicle's firmware.
    function paramFileFor(file) {
        var version = "3_5"
        if (_vehicle) {
            if (_vehicle.versionCompare(4, 0, 0) >= 0) {
                version = "4_0_0"
            } else if (_vehicle.versionCompare(3, 5, 4) >= 0) {
                version = "3_5_4"
            } else if (_vehicle.versionCompare(3, 5, 2) >= 0) {
                version = "3_5_2"
            }
        }
        return "Sub/" + file + "-" + version + ".params"
    }

    function _setFrame(frame) {
        if (_frameConfig) {
            _frameConfig.rawValue = frame.value
        }
    }

    function choose(frame) {
        if (_vehicle && _vehicle.versionCompare(4, 1, 0) >= 0) {
            _setFrame(frame)
            return
        }
        selectionDialog.frame = frame
        selectionDialog.open()
    }

    Connections {
        target: controller
        function onParametersLoaded() { diffDialog.open() }
    }

    Component {
        id: pageComponent

        Flow {
            width: subFramePage.width
            spacing: ScreenTools.defaultFontPixelWidth

            Repeater {
                model: subFramePage.frames

                Rectangle {
                    id: tile
                    objectName: "subFrameTile_" + modelData.value
                    readonly property bool selected: !!subFramePage._frameConfig && subFramePage._frameConfig.rawValue === modelData.value
                    width: ScreenTools.defaultFontPixelWidth * 30
                    height: ScreenTools.defaultFontPixelHeight * 14
                    radius: 4
                    color: selected ? vyrPal.buttonHighlight : vyrPal.windowShade

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: ScreenTools.defaultFontPixelHeight / 2
                        Label {
                            text: modelData.name
                            font.bold: true
                            color: tile.selected ? vyrPal.buttonHighlightText : vyrPal.text
                        }
                        Image {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                            source: modelData.image
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: subFramePage.choose(modelData)
                    }
                }
            }
        }
    }

    Dialog {
        id: selectionDialog
        objectName: "frameSelectionDialog"
        property var frame: null
        readonly property bool hasParamFile: !!frame && frame.paramFile !== ""
        title: qsTr("Frame selection")
        modal: true
        anchors.centerIn: Overlay.overlay
        ColumnLayout {
            Label {
                text: selectionDialog.hasParamFile ? qsTr("Would you like to load the default parameters for the frame ?")
                                                   : qsTr("Would you like to set the desired frame ?")
            }
            Button {
                visible: selectionDialog.hasParamFile
                text: selectionDialog.frame ? qsTr("Yes, Load default parameter set for %1").arg(selectionDialog.frame.name) : ""
                onClicked: {
                    var frame = selectionDialog.frame
                    selectionDialog.close()
                    subFramePage._setFrame(frame)
                    controller.loadParameters(subFramePage.paramFileFor(frame.paramFile))
                }
            }
            Button {
                text: selectionDialog.hasParamFile ? qsTr("No, set frame only")
                                                   : (selectionDialog.frame ? qsTr("Confirm frame %1").arg(selectionDialog.frame.name) : "")
                onClicked: {
                    selectionDialog.close()
                    subFramePage._setFrame(selectionDialog.frame)
                }
            }
        }
    }

    ParameterDiffDialog {
        id: diffDialog
        controller: controller
        anchors.centerIn: Overlay.overlay
    }
}
