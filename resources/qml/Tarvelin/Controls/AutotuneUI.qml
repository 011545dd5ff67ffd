import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarvelin.Controls 1.0
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// Starts the active vehicle's automatic tuning after a confirmation and shows its progress.
ColumnLayout {
    id: autotuneUI

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _autotune: _vehicle ? _vehicle.autotune : null

    spacing: ScreenTools.defaultFontPixelHeight / 2

    RowLayout {
        Button {
            objectName: "autotuneButton"
            text: qsTr("Autotune")
            enabled: !!autotuneUI._autotune && autotuneUI._autotune.autotuneEnabled && !autotuneUI._autotune.autotuneInProgress
            onClicked: confirm.open()
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: autotuneUI._autotune ? autotuneUI._autotune.autotuneStatus : ""
        }
    }
    ProgressBar {
        Layout.fillWidth: true
        from: 0
        to: 100
        value: autotuneUI._autotune ? autotuneUI._autotune.autotuneProgress : 0
    }

    Dialog {
        id: confirm
        objectName: "autotuneConfirm"
        modal: true
        title: qsTr("Autotune")
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            text: qsTr("WARNING!\nThe vehicle will oscillate while it tunes itself. Make sure it has room to move.\nStart the automatic tuning?")
        }
        onAccepted: if (autotuneUI._autotune) autotuneUI._autotune.autotuneRequest()
    }
}
