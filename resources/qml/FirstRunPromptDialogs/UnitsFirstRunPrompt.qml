import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// First start: the units the values are shown in.
Dialog {
    id: dialog

    property int promptId: Tarvelin.corePlugin.unitsFirstRunPromptId
    property bool markAsShownOnClose: true

    title: qsTr("Measurement Units")
    modal: true
    standardButtons: Dialog.Ok
    closePolicy: Popup.NoAutoClose

    onClosed: {
        if (markAsShownOnClose) {
            Tarvelin.settingsManager.appSettings.firstRunPromptIdsMarkIdAsShown(promptId)
        }
    }

    // The rows are made after the dialog first sizes itself: the dialog's height follows the
    // column as they come, and its width is fixed so that the text wraps inside it.
    // Wide enough for a settings row: a 260 pixel label and a 260 pixel choice with spacing.
    width: Math.min(560 + leftPadding + rightPadding, parent ? parent.width - ScreenTools.margins * 2 : 10000)
    contentHeight: content.implicitHeight

    ColumnLayout {
        id: content
        objectName: "unitsPromptContent"
        width: dialog.availableWidth
        Label {
            Layout.fillWidth: true
            Layout.maximumWidth: dialog.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("Choose the measurement units you want to use in the application. You can change them later in General settings.")
        }
        SettingsGroupPanel {
            settingsGroup: Tarvelin.settingsManager.unitsSettings
            factNames: ["horizontalDistanceUnits", "verticalDistanceUnits", "areaUnits", "speedUnits",
                        "temperatureUnits", "weightUnits"]
        }
    }
}
