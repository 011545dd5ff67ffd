import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The instrument values of the active vehicle in the default layout: altitude and distance
// to home, climb rate and ground speed, air speed and throttle for fixed-wing kinds, then
// flight time and flight distance.
Rectangle {
    id: grid

    property var vehicle: null

    readonly property bool _fixedWingValues: !!vehicle && (vehicle.fixedWing || vehicle.vtol || vehicle.airship)
    readonly property var _columns: {
        var columns = [[{ fact: "altitudeRelative", label: "", units: true },
                        { fact: "distanceToHome",   label: "", units: true }],
                       [{ fact: "climbRate",        label: "", units: true },
                        { fact: "groundSpeed",      label: "", units: true }]]
        if (_fixedWingValues) {
            columns.push([{ fact: "airSpeed",    label: qsTr("AirSpd"), units: true },
                          { fact: "throttlePct", label: qsTr("Thr"),    units: true }])
        }
        columns.push([{ fact: "flightTime",     label: "", units: false },
                      { fact: "flightDistance", label: "", units: true }])
        return columns
    }

    color: "#cc222222"
    radius: 4
    implicitWidth: layout.implicitWidth + 16
    implicitHeight: layout.implicitHeight + 12

    RowLayout {
        id: layout
        anchors.centerIn: parent
        spacing: 16

        Repeater {
            model: grid._columns
            delegate: ColumnLayout {
                readonly property var cells: modelData
                spacing: 2
                Repeater {
                    model: cells
                    delegate: ColumnLayout {
                        readonly property var fact: grid.vehicle ? grid.vehicle.getFact(modelData.fact) : null
                        spacing: 0
                        Label {
                            text: modelData.label !== "" ? modelData.label : (fact ? fact.shortDescription : "")
                            color: "#bbbbbb"
                            font.pointSize: 8
                        }
                        Label {
                            objectName: "value_" + modelData.fact
                            text: fact ? fact.valueString + (modelData.units && fact.units ? " " + fact.units : "") : "--"
                            color: "white"
                            font.pointSize: 14
                        }
                    }
                }
            }
        }
    }
}
