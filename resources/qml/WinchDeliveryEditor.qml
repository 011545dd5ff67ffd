import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of a winch delivery item: the "Script Time" section (collapsed at first) with the
// script's timeout and the winch's maximum descend height. Shown while the item is the current
// item, never when the plan shows a simple mission start.
Rectangle {
    id: root
    implicitWidth:  300
    implicitHeight: visible ? editorColumn.implicitHeight + (_margin * 2) : 0
    width:          implicitWidth
    height:         implicitHeight
    color:          Tarvelin.globalPalette.windowShade
    visible:        !!missionItem && missionItem.isCurrentItem && !_simpleMissionStart

    // The WinchDeliveryComplexItem being edited.
    property var missionItem: null

    readonly property real _margin:             6
    readonly property bool _simpleMissionStart: Tarvelin.corePlugin ? Tarvelin.corePlugin.options.showSimpleMissionStart : false
    property bool          scriptTimeExpanded:  false

    ColumnLayout {
        id:         editorColumn
        x:          root._margin
        y:          root._margin
        width:      root.width - (root._margin * 2)
        spacing:    4

        Button {
            objectName:         "scriptTimeHeader"
            Layout.fillWidth:   true
            flat:               true
            text:               (root.scriptTimeExpanded ? "\u25BE " : "\u25B8 ") + qsTr("Script Time")
            onClicked:          root.scriptTimeExpanded = !root.scriptTimeExpanded
        }

        GridLayout {
            objectName:         "scriptTimeSection"
            Layout.fillWidth:   true
            visible:            root.scriptTimeExpanded
            columns:            2

            Label { text: qsTr("Timeout"); color: Tarvelin.globalPalette.text }
            FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.scriptTimeTimout : null }

            Label { text: qsTr("Max Descend\nHeight"); color: Tarvelin.globalPalette.text }
            FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.maxDescendHeight : null }
        }
    }
}
