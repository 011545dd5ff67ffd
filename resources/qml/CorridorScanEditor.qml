import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of a corridor scan: the shared transect-style frame with the corridor's own values.
TransectStyleComplexItemEditor {
    id: root

    readonly property var _polyline: missionItem ? missionItem.corridorPolyline : null

    transectAreaDefinitionComplete: _polyline ? _polyline.isValid : false
    transectAreaDefinitionHelp:     qsTr("Use the Polyline Tools to create the polyline which defines the corridor.")
    transectValuesHeaderName:       qsTr("Corridor")
    transectValuesComponent:        corridorValues
    presetsTransectValuesComponent: corridorValues

    Component {
        id: corridorValues

        // `forPresets` comes from the loader: turnaround values are not part of a preset.
        GridLayout {
            id: values
            readonly property var _item: root.missionItem
            readonly property bool _hoverAndCapture: !!_item && _item.hoverAndCaptureAllowed && !!_item.hoverAndCapture.rawValue

            columns:        2
            columnSpacing:  8
            rowSpacing:     4

            Label { text: qsTr("Width"); color: Tarvelin.globalPalette.text }
            FactTextField {
                objectName:         "corridorWidthField"
                Layout.fillWidth:   true
                fact:               values._item ? values._item.corridorWidth : null
            }

            Label { text: qsTr("Turnaround dist"); color: Tarvelin.globalPalette.text; visible: !forPresets }
            FactTextField {
                objectName:         "turnaroundField"
                Layout.fillWidth:   true
                visible:            !forPresets
                fact:               values._item ? values._item.turnAroundDistance : null
            }

            FactCheckBox {
                objectName:         "imagesInTurnaroundsCheck"
                Layout.columnSpan:  2
                visible:            !forPresets
                text:               qsTr("Images in turnarounds")
                fact:               values._item ? values._item.cameraTriggerInTurnAround : null
                enabled:            !!fact && !values._hoverAndCapture
            }
        }
    }
}
