import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controls 1.0

// A table of actuator channels: one header per channel setting, one row per channel with its
// label and one value per setting. Headers and values share one grid, each at its own row and
// column, so that a header stands over its values however wide a value's control is and
// whichever cells are hidden.
GridLayout {
    id: table

    property var    configs: null       // the settings (label, visible, advanced)
    property var    channels: null      // the channels (label, configInstances in settings order)
    property bool   showAdvanced: false
    property string labelSuffix: ""
    property real   labelMinimumWidth: ScreenTools.defaultFontPixelWidth * 10

    columnSpacing: ScreenTools.defaultFontPixelWidth
    rowSpacing: ScreenTools.defaultFontPixelHeight / 4

    function _configShown(config) {
        return config.visible && (table.showAdvanced || !config.advanced)
    }

    Item {
        Layout.row: 0
        Layout.column: 0
        Layout.minimumWidth: table.labelMinimumWidth
        implicitHeight: 1
    }
    Repeater {
        model: table.configs
        Label {
            objectName: "actuatorTableHeader_" + object.label
            Layout.row: 0
            Layout.column: index + 1
            Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 9
            text: object.label
            visible: table._configShown(object)
        }
    }
    Repeater {
        model: table.channels
        Label {
            Layout.row: index + 1
            Layout.column: 0
            Layout.minimumWidth: table.labelMinimumWidth
            text: object.label + table.labelSuffix
        }
    }
    // One row of values per channel; the inner repeaters' controls are cells of this grid.
    Repeater {
        model: table.channels
        Repeater {
            id: channelRow
            readonly property int row: index + 1
            readonly property string channelLabel: object.label
            model: object.configInstances
            ActuatorFact {
                objectName: "actuatorTableValue_" + channelRow.channelLabel + "_" + object.config.label
                Layout.row: channelRow.row
                Layout.column: index + 1
                Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 9
                fact: object.fact
                // Geometry values carry rules of their own; output values do not.
                visible: object.visible !== false && table._configShown(object.config)
                enabled: object.enabled !== false
            }
        }
    }
}
