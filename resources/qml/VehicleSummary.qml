import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The summary of the vehicle's setup: a heading that says whether setup is complete and one
// tile per page that has a summary.
Flickable {
    id: summary
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    objectName: "vehicleSummary"
    clip: true
    contentHeight: summaryColumn.height
    contentWidth: width

    // Set by the setup view when it loads the page (the summary itself has none).
    property var vehicleComponent: null

    readonly property var  _activeVehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var  _autopilot: _activeVehicle ? _activeVehicle.autopilot : null
    readonly property var  _components: _autopilot ? _autopilot.vehicleComponents : []
    readonly property bool _setupComplete: !!_autopilot && _autopilot.setupComplete
    readonly property real _minTileWidth: ScreenTools.defaultFontPixelWidth * (width < ScreenTools.defaultFontPixelWidth * 60 ? 28 : 36)
    readonly property int  _tilesPerRow: Math.floor(width / (_minTileWidth + ScreenTools.defaultFontPixelWidth))
    readonly property real _tileSpacing: _tilesPerRow > 1 ? ScreenTools.defaultFontPixelWidth * 2 : 0
    readonly property real _tileWidth: _tilesPerRow <= 1 ? width : (width - _tileSpacing * (_tilesPerRow - 1)) / _tilesPerRow

    function _capitalized(name) {
        return name.split(" ").map(function(word) {
            return word.length > 0 ? word.charAt(0).toUpperCase() + word.slice(1) : word
        }).join(" ")
    }

    // The setup view that holds this page opens a tile's page through it.
    function _openPage(component) {
        var view = summary.parent
        while (view && view.showVehicleComponentPanel === undefined) {
            view = view.parent
        }
        if (view) {
            view.showVehicleComponentPanel(component)
        }
    }

    Column {
        id: summaryColumn
        width: summary.width
        spacing: ScreenTools.defaultFontPixelHeight

        Label {
            objectName: "summaryHeading"
            width: parent.width
            wrapMode: Text.WordWrap
            color: summary._setupComplete ? vyrPal.text : vyrPal.warningText
            font.pointSize: summary._setupComplete ? ScreenTools.defaultFontPointSize : ScreenTools.largeFontPointSize
            text: summary._setupComplete
                  ? qsTr("Below you will find a summary of the settings for your vehicle. To the left are the setup menus for each component.")
                  : qsTr("WARNING: Your vehicle requires setup prior to flight. Please resolve the items marked in red using the menu on the left.")
        }

        Flow {
            width: parent.width
            spacing: summary._tileSpacing

            Repeater {
                model: summary._components
                delegate: Column {
                    visible: modelData.summaryQmlSource.toString() !== ""
                    width: summary._tileWidth
                    height: ScreenTools.defaultFontPixelHeight * 13
                    spacing: ScreenTools.defaultFontPixelHeight / 4

                    Button {
                        objectName: "summaryTile_" + modelData.name
                        width: parent.width
                        enabled: modelData.setupSource.toString() !== ""
                        onClicked: summary._openPage(modelData)
                        contentItem: RowLayout {
                            Label {
                                Layout.fillWidth: true
                                text: summary._capitalized(modelData.name)
                                elide: Text.ElideRight
                            }
                            Rectangle {
                                visible: modelData.requiresSetup && modelData.setupSource.toString() !== ""
                                Layout.preferredWidth: ScreenTools.defaultFontPixelHeight * 0.6
                                Layout.preferredHeight: Layout.preferredWidth
                                radius: width / 2
                                color: modelData.setupComplete ? "#00d932" : "red"
                            }
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: parent.height - y
                        color: vyrPal.windowShade
                        Loader {
                            anchors.fill: parent
                            anchors.margins: ScreenTools.defaultFontPixelWidth / 2
                            source: modelData.summaryQmlSource
                        }
                    }
                }
            }
        }
    }
}
