import QtQuick 2.15
import QtQuick.Controls 2.15

// A page's summary button, made by VehicleComponent::addSummaryQmlComponent.
Button {
    property var vehicleComponent: null

    text: vehicleComponent ? vehicleComponent.name : ""
    enabled: !!vehicleComponent && vehicleComponent.setupSource.toString() !== ""
}
