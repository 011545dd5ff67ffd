import QtQuick 2.15
import QtQuick.Controls 2.15

// The four pages of a transect-style item's editor as icon tabs: grid, camera, terrain, presets.
TabBar {
    id: root

    readonly property int gridTab:      0
    readonly property int cameraTab:    1
    readonly property int terrainTab:   2
    readonly property int presetsTab:   3

    Repeater {
        model: [
            { icon: "/qmlimages/PatternGrid.png",       name: qsTr("Grid") },
            { icon: "/qmlimages/PatternCamera.png",     name: qsTr("Camera") },
            { icon: "/qmlimages/PatternTerrain.png",    name: qsTr("Terrain") },
            { icon: "/qmlimages/PatternPresets.png",    name: qsTr("Presets") }
        ]
        TabButton {
            icon.source:    modelData.icon
            icon.width:     24
            icon.height:    24
            display:        AbstractButton.IconOnly
            text:           modelData.name
            ToolTip.text:   modelData.name
            ToolTip.visible: hovered
        }
    }
}
