import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0

// The widgets the vehicle's components bring along, in a column under the guided-actions tool
// strip: one command widget for each component of the vehicle's component manager.
Item {
    id: layer

    property var vehicle: null

    readonly property var _components: vehicle && vehicle.componentManager ? vehicle.componentManager.components : null

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        objectName: "componentWidgetColumn"
        spacing: ScreenTools.margins / 2

        Repeater {
            model: layer._components
            delegate: ComponentControl {
                objectName: "componentControl_" + index
                componentControl: object
            }
        }
    }
}
