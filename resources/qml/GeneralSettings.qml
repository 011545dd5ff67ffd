import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The general settings: every settings group's visible settings, each edited through its
// metadata (enumerations as combo boxes, values in the chosen units).
Flickable {
    id: page
    objectName: "settingsPageFlickable"

    signal messageRequested(string title, string text)

    readonly property var _settings: Tarvelin.settingsManager

    clip: true
    contentHeight: column.implicitHeight + 16

    // A font size never chosen (0) or out of range shows as the size in use, and is stored so.
    Component.onCompleted: {
        var fontSize = _settings.appSettings.appFontPointSize
        if (fontSize && (fontSize.rawValue < 6 || fontSize.rawValue > 48)) {
            fontSize.rawValue = Math.max(6, Math.min(48, Math.round(ScreenTools.defaultFontPointSize)))
        }
    }
    ScrollBar.vertical: ScrollBar { }

    ColumnLayout {
        id: column
        width: page.width - 16
        x: 8
        spacing: 8

        SettingsGroupPanel {
            title: qsTr("Units")
            settingsGroup: page._settings.unitsSettings
            factNames: ["horizontalDistanceUnits", "verticalDistanceUnits", "areaUnits", "speedUnits",
                        "temperatureUnits", "weightUnits"]
        }

        SettingsGroupPanel {
            title: qsTr("General")
            settingsGroup: page._settings.appSettings
            factNames: ["qLocaleLanguage", "indoorPalette", "appFontPointSize", "audioMuted", "checkInternet",
                        "batteryPercentRemainingAnnounce",
                        "virtualJoystick", "virtualJoystickAutoCenterThrottle", "showLargeCompass",
                        "followTarget", "gstDebugLevel", "disableAllPersistence", "usePairing"]
                       // Radio modules this build cannot drive are not offered.
                       .concat(Tarvelin.taisyncSupported ? ["enableTaisync", "enableTaisyncVideo"] : [])
                       .concat(Tarvelin.microhardSupported ? ["enableMicrohard"] : [])
        }

        // The pre-flight checklist, offered only when the core plugin names its page.
        ColumnLayout {
            objectName: "checklistSettings"
            Layout.fillWidth: true
            visible: String(Tarvelin.corePlugin.options.preFlightChecklistUrl) !== ""
            FactCheckBox {
                objectName: "useChecklistCheckBox"
                text: page._settings.appSettings.useChecklist.shortDescription
                fact: page._settings.appSettings.useChecklist
            }
            FactCheckBox {
                objectName: "enforceChecklistCheckBox"
                text: page._settings.appSettings.enforceChecklist.shortDescription
                fact: page._settings.appSettings.enforceChecklist
                enabled: !!page._settings.appSettings.useChecklist.value
            }
        }

        // The folder every file of the application is saved under.
        ColumnLayout {
            Layout.fillWidth: true
            SectionHeader { text: qsTr("Application Load/Save Path") }
            RowLayout {
                Layout.fillWidth: true
                FactTextField {
                    id: savePathField
                    objectName: "savePathField"
                    fact: page._settings.appSettings.savePath
                    Layout.fillWidth: true
                }
                Button {
                    text: qsTr("Browse")
                    onClicked: savePathDialog.open()
                }
            }
            VyrFileDialog {
                id: savePathDialog
                title: qsTr("Choose the location to save/load files")
                folder: page._settings.appSettings.savePath.rawValue
                selectFolder: true
                onAcceptedForLoad: page._settings.appSettings.savePath.rawValue = file
            }
        }

        SettingsGroupPanel {
            title: qsTr("Telemetry Logs from Vehicle")
            settingsGroup: page._settings.appSettings
            factNames: ["telemetrySave", "telemetrySaveNotArmed", "saveCsvTelemetry"]
        }

        SettingsGroupPanel {
            title: qsTr("Fly View")
            settingsGroup: page._settings.flyViewSettings
            factNames: ["guidedMinimumAltitude", "guidedMaximumAltitude", "maxGoToLocationDistance",
                        "keepMapCenteredOnVehicle", "showLogReplayStatusBar", "alternateInstrumentPanel",
                        "showAdditionalIndicatorsCompass", "lockNoseUpCompass", "showSimpleCameraControl",
                        "showObstacleDistanceOverlay"]
        }

        SettingsGroupPanel {
            title: qsTr("Plan View")
            settingsGroup: page._settings.planViewSettings
            factNames: ["displayPresetsTabFirst", "showMissionItemStatus", "useConditionGate",
                        "takeoffItemNotRequired", "showGimbalOnlyWhenSet", "vtolTransitionDistance"]
        }
        SettingsGroupPanel {
            settingsGroup: page._settings.appSettings
            factNames: ["defaultMissionItemAltitude"]
        }

        MapProviderChoice { }
        // Map service keys are secrets: never shown in the clear. Only the keys of map services
        // the program has providers for are offered (there is no Esri provider).
        ColumnLayout {
            Layout.fillWidth: true
            Repeater {
                model: ["mapboxToken", "mapboxAccount", "mapboxStyle", "vworldToken", "linzToken"]
                delegate: FactEditRow {
                    objectName: "setting_" + modelData
                    fact: page._settings.appSettings[modelData]
                    secret: modelData.indexOf("Token") >= 0
                }
            }
            FactEditRow { fact: page._settings.appSettings.customURL }
        }

        SettingsGroupPanel {
            title: qsTr("Map Provider Servers")
            settingsGroup: page._settings.mapProviderSettings
            factNames: ["googleTileHost", "googleMapsHost", "googleSiteHost", "bingTileHost", "bingSiteHost",
                        "statkartTileHost", "statkartSiteHost", "eniroTileHost", "eniroSiteHost", "mapboxApiHost",
                        "mapboxSiteHost", "vworldApiHost", "vworldSiteHost", "airmapApiHost", "gsiTileHost",
                        "linzTileHost", "internetCheckHost", "internetCheckPort"]
        }

        SettingsGroupPanel {
            title: qsTr("AutoConnect to the following devices")
            settingsGroup: page._settings.autoConnectSettings
            factNames: ["autoConnectPixhawk", "autoConnectSiKRadio", "autoConnectPX4Flow", "autoConnectLibrePilot",
                        "autoConnectUDP", "autoConnectRTKGPS", "autoConnectZeroConf", "udpListenPort",
                        "udpTargetHostIP", "udpTargetHostPort"]
        }
        NmeaGpsSettings {
            autoConnectSettings: page._settings.autoConnectSettings
        }

        SettingsGroupPanel {
            title: qsTr("Video")
            settingsGroup: page._settings.videoSettings
            factNames: ["videoSource", "udpPort", "tcpUrl", "rtspUrl", "aspectRatio", "videoFit", "gridLines",
                        "showRecControl", "recordingFormat", "maxVideoSize", "enableStorageLimit", "rtspTimeout",
                        "streamEnabled", "disableWhenDisarmed", "lowLatencyMode", "forceVideoDecoder"]
        }

        SettingsGroupPanel {
            title: qsTr("Plan View - Vehicle Configuration")
            settingsGroup: page._settings.appSettings
            factNames: ["offlineEditingFirmwareClass", "offlineEditingVehicleClass", "offlineEditingCruiseSpeed",
                        "offlineEditingHoverSpeed", "offlineEditingAscentSpeed", "offlineEditingDescentSpeed"]
        }

        SettingsGroupPanel {
            title: qsTr("RTK GPS")
            settingsGroup: page._settings.rtkSettings
            factNames: ["surveyInAccuracyLimit", "surveyInMinObservationDuration", "useFixedBasePosition",
                        "fixedBasePositionLatitude", "fixedBasePositionLongitude", "fixedBasePositionAltitude",
                        "fixedBasePositionAccuracy"]
        }

        // The surveyed base position becomes the fixed one (used from the next connection on).
        Button {
            objectName: "saveBasePositionButton"
            readonly property var _rtk: Tarvelin.gpsRtk
            text: qsTr("Save Current Base Position")
            enabled: !!_rtk && !!_rtk.valid.rawValue
            onClicked: {
                var rtk = page._settings.rtkSettings
                rtk.fixedBasePositionLatitude.rawValue = _rtk.currentLatitude.rawValue
                rtk.fixedBasePositionLongitude.rawValue = _rtk.currentLongitude.rawValue
                rtk.fixedBasePositionAltitude.rawValue = _rtk.currentAltitude.rawValue
                rtk.fixedBasePositionAccuracy.rawValue = _rtk.currentAccuracy.rawValue
            }
        }

        SettingsGroupPanel {
            title: qsTr("ADSB Server")
            settingsGroup: page._settings.adsbVehicleManagerSettings
            factNames: ["adsbServerConnectEnabled", "adsbServerHostAddress", "adsbServerPort"]
        }

        SettingsGroupPanel {
            title: qsTr("Remote ID")
            settingsGroup: page._settings.remoteIdSettings
            factNames: ["enableRemoteID", "openDroneIdClassificationType", "openDroneIdCategoryEU", "openDroneIdClassEU",
                        "operatorLocationType", "fixedOperatorPositionLatitude", "fixedOperatorPositionLongitude",
                        "fixedOperatorPositionAltitude", "openDroneIdOperatorIdType", "openDroneIdOperatorId",
                        "isCustomDescription"]
            // The operator ID field of OPEN_DRONE_ID_OPERATOR_ID.
            maximumUtf8Bytes: ({ "openDroneIdOperatorId": 20 })
        }
        RemoteIdDescriptionSettings {
            remoteIdSettings: page._settings.remoteIdSettings
        }

        SettingsGroupPanel {
            title: qsTr("Brand Image")
            settingsGroup: page._settings.brandImageSettings
            factNames: ["userBrandImageIndoor", "userBrandImageOutdoor"]
        }

        SettingsGroupPanel {
            title: qsTr("Firmware Upgrade")
            settingsGroup: page._settings.firmwareUpgradeSettings
            factNames: ["defaultFirmwareType", "apmChibiOS", "apmVehicleType", "px4ReleaseServer", "apmFirmwareServer", "px4FirmwareServer"]
        }

        // Every setting back to its default, at the next start (links, vehicles' settings, the
        // telemetry bar and all these pages), after a confirmation; undone until then.
        ColumnLayout {
            objectName: "resetSettings"
            Layout.fillWidth: true
            property bool pending: Tarvelin.loadBoolGlobalSetting("deleteAllSettingsNextBootPending", false)
            SectionHeader { text: qsTr("Reset Settings") }
            Label {
                objectName: "resetSettingsPendingLabel"
                visible: parent.pending
                text: qsTr("All settings will be cleared when %1 next starts.").arg(Tarvelin.appName)
                color: Tarvelin.globalPalette.warningText
            }
            Button {
                id: resetButton
                objectName: parent.pending ? "keepSettingsButton" : "clearSettingsButton"
                text: parent.pending ? qsTr("Keep Settings") : qsTr("Clear All Settings on Next Start")
                onClicked: {
                    if (parent.pending) {
                        Tarvelin.clearDeleteAllSettingsNextBoot()
                        Tarvelin.saveBoolGlobalSetting("deleteAllSettingsNextBootPending", false)
                        parent.pending = false
                    } else {
                        clearSettingsDialog.open()
                    }
                }
            }
            Dialog {
                id: clearSettingsDialog
                objectName: "clearSettingsDialog"
                parent: Overlay.overlay
                anchors.centerIn: parent
                modal: true
                title: qsTr("Clear All Settings")
                standardButtons: Dialog.Yes | Dialog.No
                width: Math.min(page.width * 0.8, 560)
                Label {
                    width: clearSettingsDialog.availableWidth
                    wrapMode: Text.WordWrap
                    text: qsTr("When %1 next starts, all its settings go back to their defaults: links, vehicle settings, the telemetry bar and every choice on these pages. Clear all settings at the next start?").arg(Tarvelin.appName)
                }
                onAccepted: {
                    Tarvelin.deleteAllSettingsNextBoot()
                    Tarvelin.saveBoolGlobalSetting("deleteAllSettingsNextBootPending", true)
                    resetButton.parent.pending = true
                }
            }
        }

        SettingsGroupPanel {
            title: qsTr("Ground Station Version")
            settingsGroup: page._settings.appSettings
            factNames: []
        }
        Label { text: Tarvelin.appName + " " + Tarvelin.vyrVersion }
    }
}
