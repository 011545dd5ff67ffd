import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// First start: the kind of vehicle that plans are made for without a connected vehicle.
Dialog {
    id: dialog

    property int promptId: Tarvelin.corePlugin.offlineVehicleFirstRunPromptId
    property bool markAsShownOnClose: true

    title: qsTr("Vehicle Information")
    modal: true
    standardButtons: Dialog.Ok
    closePolicy: Popup.NoAutoClose

    onClosed: {
        if (markAsShownOnClose) {
            Tarvelin.settingsManager.appSettings.firstRunPromptIdsMarkIdAsShown(promptId)
        }
    }

    ColumnLayout {
        Label { text: qsTr("Specify information about the vehicle you plan to fly. You can change this later in General settings.") }
        SettingsGroupPanel {
            settingsGroup: Tarvelin.settingsManager.appSettings
            factNames: ["offlineEditingFirmwareClass", "offlineEditingVehicleClass"]
        }
    }
}
