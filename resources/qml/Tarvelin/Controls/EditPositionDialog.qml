import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0

// Types a position as latitude and longitude, UTM or MGRS, or takes the vehicle's. The caller
// sets `coordinate` to the edited object's position and opens the dialog; `positionSet` hands
// it the new position once one of the set buttons has converted it (the altitude stays as it
// was, apart from the vehicle's position, which comes with the vehicle's altitude).
Dialog {
    id: dialog
    objectName: "editPositionDialog"

    property alias coordinate: controller.coordinate

    /// Emitted with the converted position; the dialog closes after it.
    signal positionSet(var coordinate)

    // Placed over the whole window, whichever item opened it.
    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0

    title: qsTr("Edit Position")
    modal: true
    standardButtons: Dialog.Close

    readonly property var  _activeVehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _vehiclePositionValid: !!_activeVehicle && _activeVehicle.coordinate.isValid
    property bool   _converting: false
    property string _refusedText: ""

    EditPositionDialogController {
        id: controller
        Component.onCompleted: initValues()
        onCoordinateChanged: if (dialog._converting) dialog._converted = true
    }
    property bool _converted: false

    onAboutToShow: {
        _refusedText = ""
        controller.initValues()
    }

    // The fields' texts are taken first (a field still being typed in has not written its
    // fact yet); a text a field refuses stops the conversion and shows the field's reason.
    function _commit(fields) {
        for (var i = 0; i < fields.length; i++) {
            fields[i]._commit()
            if (fields[i].validationError !== "") {
                return false
            }
        }
        return true
    }

    function _convert(fields, conversion, refusedText) {
        if (!_commit(fields)) {
            return
        }
        _converted = false
        _converting = true
        conversion()
        _converting = false
        if (_converted) {
            _refusedText = ""
            var result = controller.coordinate
            dialog.close()
            dialog.positionSet(result)
        } else {
            // The controller has shown the unchanged position again.
            _refusedText = refusedText
        }
    }

    GridLayout {
        columns: 2
        rowSpacing: 4
        columnSpacing: 8

        Label { text: qsTr("Latitude") }
        FactTextField { id: latitudeField; objectName: "editPositionLatitude"; fact: controller.latitude; Layout.fillWidth: true }
        Label { text: qsTr("Longitude") }
        FactTextField { id: longitudeField; objectName: "editPositionLongitude"; fact: controller.longitude; Layout.fillWidth: true }
        Item { width: 1; height: 1 }
        Button {
            objectName: "setGeographicButton"
            text: qsTr("Set Geographic")
            onClicked: dialog._convert([latitudeField, longitudeField], function() { controller.setFromGeo() }, "")
        }

        Label { text: qsTr("Zone") }
        FactTextField { id: zoneField; objectName: "editPositionZone"; fact: controller.zone; Layout.fillWidth: true }
        Label { text: qsTr("Hemisphere") }
        FactComboBox { objectName: "editPositionHemisphere"; fact: controller.hemisphere; Layout.fillWidth: true }
        Label { text: qsTr("Easting") }
        FactTextField { id: eastingField; objectName: "editPositionEasting"; fact: controller.easting; Layout.fillWidth: true }
        Label { text: qsTr("Northing") }
        FactTextField { id: northingField; objectName: "editPositionNorthing"; fact: controller.northing; Layout.fillWidth: true }
        Item { width: 1; height: 1 }
        Button {
            objectName: "setUTMButton"
            text: qsTr("Set UTM")
            onClicked: dialog._convert([zoneField, eastingField, northingField], function() { controller.setFromUTM() },
                                       qsTr("Not a valid UTM position."))
        }

        Label { text: qsTr("MGRS") }
        FactTextField { id: mgrsField; objectName: "editPositionMGRS"; fact: controller.mgrs; Layout.fillWidth: true }
        Item { width: 1; height: 1 }
        Button {
            objectName: "setMGRSButton"
            text: qsTr("Set MGRS")
            onClicked: dialog._convert([mgrsField], function() { controller.setFromMGRS() }, qsTr("Not a valid MGRS position."))
        }

        Item { width: 1; height: 1 }
        Button {
            objectName: "setFromVehicleButton"
            text: qsTr("Set From Vehicle Position")
            visible: dialog._vehiclePositionValid
            onClicked: {
                if (dialog._vehiclePositionValid) {
                    dialog._convert([], function() { controller.setFromVehicle() }, "")
                }
            }
        }

        Label {
            objectName: "editPositionRefused"
            Layout.columnSpan: 2
            visible: dialog._refusedText !== ""
            text: dialog._refusedText
            color: Tarvelin.globalPalette.warningText
        }
    }
}
