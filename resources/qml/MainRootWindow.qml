import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightDisplay 1.0
import Tarvelin.Palette 1.0

ApplicationWindow {
    id: mainWindow
    VyrPalette { id: vyrPal }
    width: 1280
    height: 800
    minimumWidth: 640
    minimumHeight: 400
    visible: true
    title: "Ostrevane"
    color: vyrPal.window

    // Set once every close check has passed; the application then lets the quit through.
    property bool _forceClose: false
    // Set once the user chose to drop the plan's unsaved changes on close.
    property bool _planChangesDiscarded: false
    // The plan view stays loaded once shown, so that its plan survives a visit to other views.
    property bool _planViewUsed: false
    property bool _analyzeViewUsed: false

    // The view shown below the tool bar: "fly", "plan", "setup", "analyze" or "settings".
    property string currentViewName: "fly"

    // Advanced mode of the setup pages and the parameter editor (toggled from the setup view),
    // copied into the active vehicle.
    property bool _advancedConfig: false
    // Set by a view while it must not be left (a firmware flash, for one).
    property bool viewSwitchLocked: false

    // Why the view stays while it is locked, told to the operator at a refused switch.
    property string viewSwitchLockedReason: qsTr("The view stays while the firmware is being flashed: leaving it now would interrupt the flash. Wait until the flash has finished.")

    function preventViewSwitch() {
        if (viewSwitchLocked) {
            _tellViewSwitchLocked()
        }
        return viewSwitchLocked
    }

    // In the notice that does not hold the window (the flash goes on showing its progress),
    // once while it shows or waits to be shown, however often the operator clicks.
    function _tellViewSwitchLocked() {
        if (criticalMessagePopup.visible && criticalMessageText.text === viewSwitchLockedReason) {
            return
        }
        for (var i = 0; i < criticalMessageQueue.count; i++) {
            if (criticalMessageQueue.get(i).text === viewSwitchLockedReason) {
                return
            }
        }
        showCriticalVehicleMessage(viewSwitchLockedReason)
    }

    function _copyAdvancedConfig() {
        var vehicle = Tarvelin.multiVehicleManager.activeVehicle
        if (vehicle) {
            vehicle.advancedConfig = _advancedConfig
        }
    }

    on_AdvancedConfigChanged: _copyAdvancedConfig()

    Connections {
        target: Tarvelin.multiVehicleManager
        function onActiveVehicleChanged(activeVehicle) { mainWindow._copyAdvancedConfig() }
    }

    readonly property alias flyView: flyView

    // The interface palette's colours for enabled controls and, in a colour group of their
    // own, for disabled ones; made again when the palette changes (a new theme).
    palette: {
        vyrPal.window
        return Tarvelin.windowPalette()
    }

    // Notices (application messages and vehicles' critical texts) never hold the window: each
    // kind shows one at a time in a panel that leaves the rest of the window usable, below the
    // fly view's value panel and beside its tool strip. Waiting notices are bounded, repeats
    // fold into the one shown or waiting, and one action dismisses all that wait.
    readonly property int maximumWaitingNotices: 20

    // Application messages waiting to be shown, in arrival order.
    ListModel { id: messageQueue; objectName: "messageQueue" }
    // Critical vehicle messages waiting while one is shown.
    ListModel { id: criticalMessageQueue; objectName: "criticalMessageQueue" }

    readonly property alias messageQueueModel: messageQueue
    readonly property alias criticalMessageQueueModel: criticalMessageQueue
    readonly property alias messageDialogVisible: messageDialog.visible
    readonly property alias criticalMessagePopupVisible: criticalMessagePopup.visible

    readonly property real _noticeWidth: Math.min(640, Math.max(320, mainWindow.width * 0.45))
    readonly property real _noticeX: Math.max(0, flyView._centredBesideStrip(_noticeWidth))
    readonly property real _noticeTop: flyView.topPanelsBottom

    // Adds the notice to the queue, or counts it on the one shown or waiting that has the same
    // title and text. When the queue is full the oldest waiting notice gives way (counted as
    // dropped on the panel). True when the notice was queued.
    function _queueNotice(panel, queue, title, text) {
        if (panel.visible && panel.title === title && panel.text === text) {
            panel.repeats++
            return false
        }
        for (var i = 0; i < queue.count; i++) {
            var entry = queue.get(i)
            if (entry.title === title && entry.text === text) {
                queue.setProperty(i, "repeats", entry.repeats + 1)
                return false
            }
        }
        while (queue.count >= maximumWaitingNotices) {
            queue.remove(0)
            panel.dropped++
        }
        queue.append({ "title": title, "text": text, "repeats": 1 })
        return true
    }

    // Shows the first waiting notice when the panel is free.
    function _showNextNotice(panel, queue) {
        if (panel.visible || queue.count === 0) {
            if (queue.count === 0 && !panel.visible) {
                panel.dropped = 0
            }
            return
        }
        var entry = queue.get(0)
        panel.title = entry.title
        panel.text = entry.text
        panel.repeats = entry.repeats
        queue.remove(0)
        panel.open()
    }

    function _dismissAllNotices(panel, queue) {
        queue.clear()
        panel.dropped = 0
        panel.close()
    }

    function showMessageDialog(dialogTitle, dialogText) {
        _queueNotice(messageDialog, messageQueue, String(dialogTitle), String(dialogText))
        _showNextMessage()
    }

    function _showNextMessage() {
        _showNextNotice(messageDialog, messageQueue)
    }

    function showCriticalVehicleMessage(message) {
        _queueNotice(criticalMessagePopup, criticalMessageQueue, "", String(message))
        _showNextCriticalMessage()
    }

    function _showNextCriticalMessage() {
        _showNextNotice(criticalMessagePopup, criticalMessageQueue)
    }

    function showSetupTool() {
        showView("setup")
    }

    function showFlyView() {
        showView("fly")
    }

    function showView(viewName) {
        if (viewName !== currentViewName && preventViewSwitch()) {
            return
        }
        currentViewName = viewName
        if (viewName === "fly") {
            flyView.showPreFlightChecklistIfNeeded()
        }
    }

    // Close checks run here before the window closes for good: with vehicles still
    // connected the user is asked first.
    function attemptWindowClose() {
        // Unsaved plan changes are asked about first; the check then starts over.
        var planView = planViewLoader.item
        if (planView && planView.dirty && !_planChangesDiscarded) {
            planView.confirmDiscardChanges(function() {
                mainWindow._planChangesDiscarded = true
                mainWindow.attemptWindowClose()
            })
            return
        }
        if (Tarvelin.multiVehicleManager.activeVehicle) {
            closeConfirmDialog.open()
            return
        }
        _finishCloseProcess()
    }

    // The first-run prompts, one after another; each marks itself as shown when it closes.
    property var _firstRunPrompts: []

    function _showNextFirstRunPrompt() {
        if (_firstRunPrompts.length === 0) {
            firstRunPromptLoader.source = ""
            flyView.showPreFlightChecklistIfNeeded()
            return
        }
        var id = _firstRunPrompts[0]
        _firstRunPrompts = _firstRunPrompts.slice(1)
        var resource = Tarvelin.corePlugin.firstRunPromptResource(id)
        if (resource === "") {
            _showNextFirstRunPrompt()
            return
        }
        firstRunPromptLoader.source = "qrc:/qml" + resource
    }

    Component.onCompleted: {
        _firstRunPrompts = Tarvelin.corePlugin.firstRunPromptsToShow()
        _showNextFirstRunPrompt()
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

    header: MainToolBar {
        id: mainToolBar
        objectName: "mainToolBar"
        currentViewName: mainWindow.currentViewName
        onViewRequested: mainWindow.showView(viewName)
    }

    Item {
        id: viewContainer
        anchors.fill: parent

        // The fly view stays loaded so that the map keeps its state while other views show.
        FlyView {
            id: flyView
            objectName: "flyView"
            anchors.fill: parent
            visible: mainWindow.currentViewName === "fly"
            onMessageRequested: mainWindow.showMessageDialog(title, text)
            onPlanViewRequested: mainWindow.showView("plan")
        }

        Loader {
            id: planViewLoader
            objectName: "planViewLoader"
            anchors.fill: parent
            active: mainWindow.currentViewName === "plan" || mainWindow._planViewUsed
            visible: mainWindow.currentViewName === "plan"
            source: "qrc:/qml/PlanView.qml"
            onLoaded: mainWindow._planViewUsed = true
        }
        Connections {
            target: planViewLoader.item
            function onMessageRequested(title, text) { mainWindow.showMessageDialog(title, text) }
        }
        Loader {
            objectName: "setupViewLoader"
            anchors.fill: parent
            active: mainWindow.currentViewName === "setup"
            visible: active
            source: "qrc:/qml/SetupView.qml"
        }
        // The analyze view stays loaded once shown, so that its tools (a log download, for
        // one) go on while other views show.
        Loader {
            objectName: "analyzeViewLoader"
            anchors.fill: parent
            active: mainWindow.currentViewName === "analyze" || mainWindow._analyzeViewUsed
            visible: mainWindow.currentViewName === "analyze"
            source: "qrc:/qml/AnalyzeView.qml"
            onLoaded: mainWindow._analyzeViewUsed = true
        }
        Loader {
            id: settingsViewLoader
            objectName: "settingsViewLoader"
            anchors.fill: parent
            active: mainWindow.currentViewName === "settings"
            visible: active
            source: "qrc:/qml/AppSettingsView.qml"
        }
        Connections {
            target: settingsViewLoader.item
            function onMessageRequested(title, text) { mainWindow.showMessageDialog(title, text) }
        }
    }

    Loader {
        id: firstRunPromptLoader
        objectName: "firstRunPromptLoader"
        onLoaded: {
            item.parent = Overlay.overlay
            item.anchors.centerIn = Overlay.overlay
            item.open()
        }
    }
    Connections {
        target: firstRunPromptLoader.item
        function onClosed() { Qt.callLater(mainWindow._showNextFirstRunPrompt) }
    }

    Dialog {
        id: closeConfirmDialog
        objectName: "closeConfirmDialog"
        modal: true
        anchors.centerIn: parent
        title: qsTr("Close")
        standardButtons: Dialog.Yes | Dialog.No
        width: Math.min(mainWindow.width * 0.6, 640)

        // The ids of the vehicles with parameter changes not yet confirmed by the vehicle,
        // followed as writes end while the question shows.
        readonly property var pendingWriteVehicleIds: {
            var ids = []
            var vehicles = Tarvelin.multiVehicleManager.vehicles
            for (var i = 0; i < vehicles.count; i++) {
                var vehicle = vehicles.get(i)
                if (vehicle && vehicle.parameterManager && vehicle.parameterManager.pendingWrites) {
                    ids.push(vehicle.id)
                }
            }
            return ids
        }

        ColumnLayout {
            width: closeConfirmDialog.availableWidth
            spacing: 8
            Label {
                objectName: "closePendingWritesText"
                visible: closeConfirmDialog.pendingWriteVehicleIds.length > 0
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Tarvelin.globalPalette.warningText
                text: Tarvelin.multiVehicleManager.vehicles.count > 1
                      ? qsTr("Parameter changes are still being written to vehicle %1. If you exit now, the vehicle may not receive them.").arg(closeConfirmDialog.pendingWriteVehicleIds.join(", "))
                      : qsTr("Parameter changes are still being written to the vehicle. If you exit now, the vehicle may not receive them.")
            }
            Label {
                objectName: "closeConfirmText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("There are still active connections to vehicles. Are you sure you want to exit?")
            }
        }
        onAccepted: mainWindow._finishCloseProcess()
        // Staying open: the next close asks about the plan again.
        onRejected: mainWindow._planChangesDiscarded = false
    }

    // What the notice panels show below the notice's text: how often it came, how many wait
    // behind it, and the button that dismisses them all.
    component NoticeFooter: ColumnLayout {
        property var panel
        property var queue
        property color textColor
        signal dismissAllRequested()
        spacing: 4
        Label {
            objectName: "noticeRepeats"
            visible: panel.repeats > 1
            Layout.fillWidth: true
            color: textColor
            text: qsTr("Repeated %1 times").arg(panel.repeats)
        }
        RowLayout {
            Layout.fillWidth: true
            visible: queue.count > 0 || panel.dropped > 0
            Label {
                objectName: "noticeMore"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: textColor
                text: panel.dropped > 0 ? qsTr("and %1 more (%2 older not kept)").arg(queue.count).arg(panel.dropped)
                                        : qsTr("and %1 more").arg(queue.count)
            }
            Button {
                objectName: "noticeDismissAll"
                visible: queue.count > 0
                text: qsTr("Dismiss All")
                onClicked: dismissAllRequested()
            }
        }
    }

    Dialog {
        id: messageDialog
        objectName: "messageDialog"
        // Never holds the window: the fly view's strip and its emergency stop stay usable.
        modal: false
        x: mainWindow._noticeX
        y: mainWindow._noticeTop + (criticalMessagePopup.visible ? criticalMessagePopup.height + 8 : 0)
        width: mainWindow._noticeWidth
        standardButtons: Dialog.Ok
        closePolicy: Popup.NoAutoClose

        property alias text: messageDialogText.text
        property int repeats: 1
        property int dropped: 0

        ColumnLayout {
            width: messageDialog.availableWidth
            spacing: 8
            // A long text (a list of missing parameters, for one) scrolls inside the panel, so
            // that its buttons stay in the window.
            Flickable {
                id: messageTextArea
                objectName: "messageTextArea"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(messageDialogText.implicitHeight, mainWindow.height * 0.35)
                contentHeight: messageDialogText.implicitHeight
                clip: true
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: messageTextArea.interactive ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                Label {
                    id: messageDialogText
                    width: messageTextArea.width
                    wrapMode: Text.Wrap
                }
            }
            NoticeFooter {
                Layout.fillWidth: true
                panel: messageDialog
                queue: messageQueue
                textColor: vyrPal.text
                onDismissAllRequested: mainWindow._dismissAllNotices(messageDialog, messageQueue)
            }
        }

        onClosed: mainWindow._showNextMessage()
    }

    Popup {
        id: criticalMessagePopup
        objectName: "criticalMessagePopup"
        modal: false
        x: mainWindow._noticeX
        y: mainWindow._noticeTop
        width: mainWindow._noticeWidth
        closePolicy: Popup.CloseOnEscape

        property alias text: criticalMessageText.text
        property string title: ""
        property int repeats: 1
        property int dropped: 0

        background: Rectangle { color: vyrPal.alertBackground; radius: 4 }

        ColumnLayout {
            width: criticalMessagePopup.availableWidth
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                Label {
                    id: criticalMessageText
                    Layout.fillWidth: true
                    // The vehicle's own words: shown as they are, never read as markup.
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: vyrPal.alertText
                }
                Button {
                    objectName: "criticalMessageClose"
                    text: qsTr("Close")
                    onClicked: criticalMessagePopup.close()
                }
            }
            NoticeFooter {
                Layout.fillWidth: true
                panel: criticalMessagePopup
                queue: criticalMessageQueue
                textColor: vyrPal.alertText
                onDismissAllRequested: mainWindow._dismissAllNotices(criticalMessagePopup, criticalMessageQueue)
            }
        }

        onClosed: mainWindow._showNextCriticalMessage()
    }
}
