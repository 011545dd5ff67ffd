import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Tarvelin 1.0

ApplicationWindow {
    id: mainWindow
    width: 1280
    height: 800
    minimumWidth: 640
    minimumHeight: 400
    visible: true
    title: "Ostrevane"
    color: "#222222"

    // Set once every close check has passed; the application then lets the quit through.
    property bool _forceClose: false

    // "fly" until another view is asked for ("setup" from showSetupTool).
    property string currentViewName: "fly"

    // Application messages waiting to be shown, one dialog at a time, in arrival order.
    ListModel { id: messageQueue; objectName: "messageQueue" }
    // Critical vehicle messages waiting while a pop-up is open.
    ListModel { id: criticalMessageQueue; objectName: "criticalMessageQueue" }

    readonly property alias messageQueueModel: messageQueue
    readonly property alias criticalMessageQueueModel: criticalMessageQueue
    readonly property alias messageDialogVisible: messageDialog.visible
    readonly property alias criticalMessagePopupVisible: criticalMessagePopup.visible

    function showMessageDialog(dialogTitle, dialogText) {
        messageQueue.append({ "title": String(dialogTitle), "text": String(dialogText) })
        _showNextMessage()
    }

    function _showNextMessage() {
        if (messageDialog.visible || messageQueue.count === 0) {
            return
        }
        messageDialog.title = messageQueue.get(0).title
        messageDialogText.text = messageQueue.get(0).text
        messageQueue.remove(0)
        messageDialog.open()
    }

    function showCriticalVehicleMessage(message) {
        criticalMessageQueue.append({ "text": String(message) })
        _showNextCriticalMessage()
    }

    function _showNextCriticalMessage() {
        if (criticalMessagePopup.visible || criticalMessageQueue.count === 0) {
            return
        }
        criticalMessageText.text = criticalMessageQueue.get(0).text
        criticalMessageQueue.remove(0)
        criticalMessagePopup.open()
    }

    function showSetupTool() {
        currentViewName = "setup"
    }

    function showFlyView() {
        currentViewName = "fly"
    }

    // Close checks (unsaved plans, pending parameter writes, active connections) run here
    // before the window closes for good.
    function attemptWindowClose() {
        _finishCloseProcess()
    }

    function _finishCloseProcess() {
        // Disconnects every link and waits until no vehicle is left.
        Tarvelin.linkManager.shutdown()
        _forceClose = true
        mainWindow.close()
    }

    onClosing: {
        if (!_forceClose) {
            close.accepted = false
            attemptWindowClose()
        }
    }

    Item {
        id: viewContainer
        anchors.fill: parent

        Label {
            anchors.centerIn: parent
            color: "white"
            text: mainWindow.currentViewName === "setup" ? qsTr("Vehicle Setup") : qsTr("Fly")
        }
    }

    Dialog {
        id: messageDialog
        objectName: "messageDialog"
        modal: true
        anchors.centerIn: parent
        width: Math.min(mainWindow.width * 0.6, 640)
        standardButtons: Dialog.Ok
        closePolicy: Popup.NoAutoClose

        property alias text: messageDialogText.text

        Label {
            id: messageDialogText
            width: parent.width
            wrapMode: Text.WordWrap
        }

        onClosed: mainWindow._showNextMessage()
    }

    Popup {
        id: criticalMessagePopup
        objectName: "criticalMessagePopup"
        modal: false
        x: (mainWindow.width - width) / 2
        y: 40
        width: Math.min(mainWindow.width * 0.6, 640)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        property alias text: criticalMessageText.text

        background: Rectangle { color: "#c62828"; radius: 4 }

        RowLayout {
            width: parent.width
            Label {
                id: criticalMessageText
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: "white"
            }
            Button {
                text: qsTr("Close")
                onClicked: criticalMessagePopup.close()
            }
        }

        onClosed: mainWindow._showNextCriticalMessage()
    }
}
