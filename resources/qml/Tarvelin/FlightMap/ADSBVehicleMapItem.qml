import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// One ADS-B aircraft on the map: its icon turned to its track, with its altitude in the
// user's vertical distance unit and its callsign below.
MapQuickItem {
    id: item

    property var  adsbVehicle: null
    property real size: ScreenTools.defaultFontPixelHeight * 2.5

    readonly property real _heading: adsbVehicle && !isNaN(adsbVehicle.heading) ? adsbVehicle.heading : 0
    readonly property var  _units: Tarvelin.unitsConversion
    readonly property string labelText: {
        if (!adsbVehicle || isNaN(adsbVehicle.altitude)) {
            return ""
        }
        var altitude = Number(_units.metersToAppSettingsVerticalDistanceUnits(adsbVehicle.altitude)).toFixed(0)
        return altitude + " " + _units.appSettingsVerticalDistanceUnitsString + "\n" + adsbVehicle.callsign
    }

    coordinate: adsbVehicle ? adsbVehicle.coordinate : QtPositioning.coordinate()
    visible: !!adsbVehicle && coordinate.isValid
    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: item.size / 2

    sourceItem: Item {
        width: Math.max(item.size, label.visible ? label.implicitWidth : 0)
        height: item.size + (label.visible ? label.implicitHeight : 0)

        Image {
            objectName: "adsbIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: item.size
            height: item.size
            source: item.adsbVehicle && item.adsbVehicle.alert ? "qrc:/qmlimages/AlertAircraft.svg"
                                                               : "qrc:/qmlimages/AwarenessAircraft.svg"
            sourceSize.width: width
            sourceSize.height: height
            rotation: item._heading
            smooth: true
        }
        Label {
            id: label
            objectName: "adsbLabel"
            visible: text !== ""
            anchors.top: parent.top
            anchors.topMargin: item.size
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: item.labelText
            color: VyrColors.adsbLabel
            // A raised text stays readable on any map and draws at little cost with the
            // software renderer (an outline costs a third more with hundreds of aircraft).
            style: Text.Raised
            styleColor: VyrColors.adsbLabelShadow
            font.bold: true
        }
    }
}
