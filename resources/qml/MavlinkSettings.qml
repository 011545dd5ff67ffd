import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// MAVLink: the ground station's identity and heartbeat, forwarding, the ArduPilot stream
// rates, and the active vehicle's link statistics.
Flickable {
    id: page

    signal messageRequested(string title, string text)

    readonly property var _settings: Tarvelin.settingsManager
    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _logManager: Tarvelin.mavlinkLogManager
    readonly property bool _showLogOptions: Tarvelin.corePlugin.options.showMavlinkLogOptions
    readonly property bool _noPersistence: page._settings.appSettings.disableAllPersistence.rawValue
    readonly property bool _listActions: !page._logManager.uploading && !page._logManager.logRunning
    // The address last refused as not https; empty when none.
    property string _uploadUrlRefused: ""
    // Files whose upload failed since the last series started.
    property int _uploadsFailed: 0

    VyrPalette { id: vyrPal }

    Connections {
        target: page._logManager
        function onUploadURLRefused(url) {
            page._uploadUrlRefused = url
            uploadUrlField.text = page._logManager.uploadURL
        }
        function onFailed() { page._uploadsFailed++ }
    }

    function _selectAll(checked) {
        for (var i = 0; i < page._logManager.logFiles.count; i++) {
            var log = page._logManager.logFiles.get(i)
            if (log && !log.writing && !log.uploading) {
                log.selected = checked
            }
        }
    }

    function _uploadedSelected() {
        for (var i = 0; i < page._logManager.logFiles.count; i++) {
            var log = page._logManager.logFiles.get(i)
            if (log && log.selected && log.uploaded) {
                return true
            }
        }
        return false
    }

    clip: true
    contentHeight: column.implicitHeight + 16
    ScrollBar.vertical: ScrollBar { }

    ColumnLayout {
        id: column
        width: page.width - 16
        x: 8
        spacing: 8

        SectionHeader { text: qsTr("Ground Station") }
        RowLayout {
            Label { text: qsTr("MAVLink System ID:"); Layout.preferredWidth: 260 }
            TextField {
                objectName: "mavlinkSystemIdField"
                text: Tarvelin.mavlinkSystemID
                validator: IntValidator { bottom: 1; top: 255 }
                selectByMouse: true
                onEditingFinished: Tarvelin.mavlinkSystemID = parseInt(text)
            }
        }
        CheckBox {
            objectName: "versionCheckBox"
            text: qsTr("Only accept MAVs with same protocol version")
            checked: Tarvelin.isVersionCheckEnabled
            onClicked: Tarvelin.isVersionCheckEnabled = checked
        }
        CheckBox {
            text: qsTr("Emit heartbeat")
            checked: Tarvelin.multiVehicleManager.gcsHeartBeatEnabled
            onClicked: Tarvelin.multiVehicleManager.gcsHeartBeatEnabled = checked
        }

        SettingsGroupPanel {
            title: qsTr("MAVLink Forwarding")
            settingsGroup: page._settings.appSettings
            factNames: ["forwardMavlink", "forwardMavlinkHostName"]
        }

        // What ArduPilot is asked to send. With the box ticked the ground station asks for nothing
        // and the vehicle's own stream settings hold, so the rates are not used.
        ColumnLayout {
            id: streamRates
            objectName: "streamRatesSection"

            readonly property var _rates: page._settings.apmMavlinkStreamRateSettings
            readonly property var _startStreams: page._settings.appSettings.apmStartMavlinkStreams
            readonly property bool _vehicleControlled: !!_startStreams && !_startStreams.rawValue

            visible: !!_rates && _rates.visible
            spacing: 4
            Layout.fillWidth: true

            SectionHeader { text: qsTr("Telemetry Stream Rates (ArduPilot Only)") }
            CheckBox {
                objectName: "streamsControlledByVehicle"
                text: qsTr("All Streams Controlled By Vehicle Settings")
                checked: streamRates._vehicleControlled
                onClicked: streamRates._startStreams.rawValue = !checked
            }
            GridLayout {
                columns: 2
                columnSpacing: 16
                Repeater {
                    id: rateLabels
                    model: [
                        { label: qsTr("Raw Sensors"),     fact: "streamRateRawSensors" },
                        { label: qsTr("Extended Status"), fact: "streamRateExtendedStatus" },
                        { label: qsTr("RC Channel"),      fact: "streamRateRCChannels" },
                        { label: qsTr("Position"),        fact: "streamRatePosition" },
                        { label: qsTr("Extra 1"),         fact: "streamRateExtra1" },
                        { label: qsTr("Extra 2"),         fact: "streamRateExtra2" },
                        { label: qsTr("Extra 3"),         fact: "streamRateExtra3" }
                    ]
                    delegate: Label {
                        Layout.row: index
                        Layout.column: 0
                        text: modelData.label
                        enabled: !streamRates._vehicleControlled
                    }
                }
                Repeater {
                    model: rateLabels.model
                    delegate: FactComboBox {
                        objectName: modelData.fact + "Combo"
                        Layout.row: index
                        Layout.column: 1
                        Layout.preferredWidth: 220
                        fact: streamRates._rates ? streamRates._rates[modelData.fact] : null
                        enabled: !!fact && !fact.readOnly && !streamRates._vehicleControlled
                    }
                }
            }
        }

        SectionHeader { text: qsTr("MAVLink 2 Logging (PX4 only)"); visible: page._showLogOptions }
        RowLayout {
            visible: page._showLogOptions
            Button {
                objectName: "startLoggingButton"
                text: qsTr("Start Logging")
                enabled: !page._noPersistence && !page._logManager.logRunning && page._logManager.canStartLog
                onClicked: page._logManager.startLogging()
            }
            Button {
                objectName: "stopLoggingButton"
                text: qsTr("Stop Logging")
                enabled: !page._noPersistence && page._logManager.logRunning
                onClicked: page._logManager.stopLogging()
            }
        }
        CheckBox {
            visible: page._showLogOptions
            text: qsTr("Enable automatic logging")
            enabled: !page._noPersistence
            checked: page._logManager.enableAutoStart
            onClicked: page._logManager.enableAutoStart = checked
        }

        SectionHeader { text: qsTr("MAVLink 2 Log Uploads (PX4 only)"); visible: page._showLogOptions }
        GridLayout {
            visible: page._showLogOptions
            columns: 2
            columnSpacing: 16
            Label { text: qsTr("Email address for Log Upload:") }
            TextField {
                objectName: "logEmailField"
                Layout.preferredWidth: 320
                text: page._logManager.emailAddress
                selectByMouse: true
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onEditingFinished: page._logManager.emailAddress = text
            }
            Label { text: qsTr("Default Description:") }
            TextField {
                Layout.preferredWidth: 320
                text: page._logManager.description
                selectByMouse: true
                onEditingFinished: page._logManager.description = text
            }
            Label { text: qsTr("Default Upload URL (https only):") }
            TextField {
                id: uploadUrlField
                objectName: "logUploadUrlField"
                Layout.preferredWidth: 320
                text: page._logManager.uploadURL
                placeholderText: qsTr("Uploads are off until an address is entered")
                selectByMouse: true
                inputMethodHints: Qt.ImhUrlCharactersOnly
                onEditingFinished: {
                    page._uploadUrlRefused = ""
                    page._logManager.uploadURL = text
                }
            }
            Label {
                objectName: "logUploadUrlRefused"
                Layout.columnSpan: 2
                visible: page._uploadUrlRefused !== ""
                text: qsTr("Refused: %1 is not an https address. Logs are only uploaded over https.").arg(page._uploadUrlRefused)
                color: vyrPal.warningText
            }
            Label { text: qsTr("Video URL:") }
            TextField {
                Layout.preferredWidth: 320
                text: page._logManager.videoURL
                selectByMouse: true
                inputMethodHints: Qt.ImhUrlCharactersOnly
                onEditingFinished: page._logManager.videoURL = text
            }
            Label { text: qsTr("Wind Speed:") }
            ComboBox {
                Layout.preferredWidth: 320
                textRole: "text"
                model: [ { text: qsTr("Please Select"), value: -1 }, { text: qsTr("Calm"), value: 0 },
                         { text: qsTr("Breeze"), value: 5 }, { text: qsTr("Gale"), value: 8 }, { text: qsTr("Storm"), value: 10 } ]
                currentIndex: {
                    for (var i = 0; i < model.length; i++) {
                        if (model[i].value === page._logManager.windSpeed) {
                            return i
                        }
                    }
                    return 0
                }
                onActivated: page._logManager.windSpeed = model[index].value
            }
            Label { text: qsTr("Flight Rating:") }
            ComboBox {
                Layout.preferredWidth: 320
                textRole: "text"
                model: [ { text: qsTr("Please Select"), value: "notset" },
                         { text: qsTr("Crashed (Pilot Error)"), value: "crash_pilot" },
                         { text: qsTr("Crashed (Software or Hardware issue)"), value: "crash_sw_hw" },
                         { text: qsTr("Unsatisfactory"), value: "unsatisfactory" },
                         { text: qsTr("Good"), value: "good" }, { text: qsTr("Great"), value: "great" } ]
                currentIndex: {
                    for (var i = 0; i < model.length; i++) {
                        if (model[i].value === page._logManager.rating) {
                            return i
                        }
                    }
                    return 0
                }
                onActivated: page._logManager.rating = model[index].value
            }
            Label { text: qsTr("Additional Feedback:") }
            TextArea {
                Layout.preferredWidth: 320
                Layout.preferredHeight: 60
                text: page._logManager.feedback
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                background: Rectangle { color: "transparent"; border.color: vyrPal.colorGrey }
                onEditingFinished: page._logManager.feedback = text
            }
        }
        CheckBox {
            visible: page._showLogOptions
            text: qsTr("Make this log publicly available")
            checked: page._logManager.publicLog
            onClicked: page._logManager.publicLog = checked
        }
        CheckBox {
            visible: page._showLogOptions
            text: qsTr("Enable automatic log uploads")
            checked: page._logManager.enableAutoUpload
            onClicked: {
                page._logManager.enableAutoUpload = checked
                if (checked && page._logManager.emailAddress === "") {
                    page.messageRequested(qsTr("MAVLink Logging"), qsTr("Please enter an email address before uploading MAVLink log files."))
                }
            }
        }
        CheckBox {
            visible: page._showLogOptions
            text: qsTr("Delete log file after uploading")
            checked: page._logManager.deleteAfterUpload
            onClicked: page._logManager.deleteAfterUpload = checked
        }

        SectionHeader { text: qsTr("Saved Log Files"); visible: page._showLogOptions }
        Rectangle {
            visible: page._showLogOptions
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(240, Math.max(40, logList.contentHeight + 8))
            color: "transparent"
            border.color: vyrPal.colorGrey
            ListView {
                id: logList
                objectName: "mavlinkLogList"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                model: page._logManager.logFiles
                delegate: RowLayout {
                    width: logList.width
                    CheckBox {
                        objectName: "mavlinkLogCheck_" + index
                        text: object.name
                        checked: object.selected
                        enabled: !object.writing && !object.uploading
                        onClicked: object.selected = checked
                    }
                    Label { text: object.size }
                    Label {
                        text: object.writing ? qsTr("Logging") : (object.uploaded ? qsTr("Uploaded") : "")
                    }
                    ProgressBar {
                        visible: object.uploading
                        value: object.progress
                        Layout.preferredWidth: 120
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
        Label {
            objectName: "logUploadFailed"
            visible: page._showLogOptions && page._uploadsFailed > 0
            text: qsTr("%n log upload(s) failed. Check the upload URL and the network connection, then upload again.", "", page._uploadsFailed)
            color: vyrPal.warningText
        }
        RowLayout {
            visible: page._showLogOptions
            Button {
                text: qsTr("Check All")
                enabled: page._listActions
                onClicked: page._selectAll(true)
            }
            Button {
                text: qsTr("Check None")
                enabled: page._listActions
                onClicked: page._selectAll(false)
            }
            Button {
                text: qsTr("Delete Selected")
                enabled: page._listActions
                onClicked: {
                    logConfirmDialog.action = "delete"
                    logConfirmDialog.text = qsTr("Confirm deleting selected log files?")
                    logConfirmDialog.open()
                }
            }
            Button {
                objectName: "uploadSelectedButton"
                text: qsTr("Upload Selected")
                enabled: page._listActions
                onClicked: {
                    if (page._uploadedSelected()) {
                        page.messageRequested(qsTr("Upload Logs"), qsTr("One or more of the selected log files were already uploaded."))
                    } else if (page._logManager.emailAddress === "") {
                        page.messageRequested(qsTr("Upload Logs"), qsTr("Please enter an email address before uploading MAVLink log files."))
                    } else if (page._logManager.uploadURL === "") {
                        page.messageRequested(qsTr("Upload Logs"), qsTr("Please enter an upload URL (https) before uploading MAVLink log files."))
                    } else {
                        page._uploadsFailed = 0
                        logConfirmDialog.action = "upload"
                        logConfirmDialog.text = qsTr("Confirm uploading selected log files?")
                        logConfirmDialog.open()
                    }
                }
            }
            Button {
                text: qsTr("Cancel")
                enabled: page._logManager.uploading && !page._logManager.logRunning
                onClicked: {
                    logConfirmDialog.action = "cancel"
                    logConfirmDialog.text = qsTr("Confirm canceling the upload process?")
                    logConfirmDialog.open()
                }
            }
        }

        SectionHeader { text: qsTr("Link Status (Current Vehicle)") }
        GridLayout {
            columns: 2
            columnSpacing: 16
            Label { text: qsTr("Total messages sent (computed):") }
            Label { text: page._vehicle ? page._vehicle.messagesSent : "--" }
            Label { text: qsTr("Total messages received:") }
            Label { text: page._vehicle ? page._vehicle.messagesReceived : "--" }
            Label { text: qsTr("Total message loss:") }
            Label { text: page._vehicle ? page._vehicle.messagesLost : "--" }
        }
    }

    Dialog {
        id: logConfirmDialog
        objectName: "logConfirmDialog"
        property string action: ""
        property alias text: logConfirmLabel.text
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        modal: true
        title: qsTr("MAVLink Logging")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            id: logConfirmLabel
            width: logConfirmDialog.availableWidth
            wrapMode: Text.WordWrap
        }
        onAccepted: {
            if (action === "delete") {
                page._logManager.deleteLog()
            } else if (action === "upload") {
                page._logManager.uploadLog()
            } else if (action === "cancel") {
                page._logManager.cancelUpload()
            }
            action = ""
        }
    }
}
