import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The RTK base station: shown while one is connected; orange while it surveys in, green once
// it streams corrections. The drop-down gives the survey-in state.
IndicatorButton {
    id: rootIndicator
    objectName: "gpsRtkIndicator"
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var _rtk: Tarvelin.gpsRtk
    readonly property bool _active: !!_rtk && !!_rtk.active.rawValue
    readonly property bool _valid: !!_rtk && !!_rtk.valid.rawValue

    visible: !!_rtk && !!_rtk.connected.rawValue
    width: visible ? implicitWidth : 0
    iconText: qsTr("RTK")
    iconColor: _active ? vyrPal.colorOrange : (_valid ? vyrPal.colorGreen : vyrPal.text)
    dropDown: popup

    IndicatorPopup {
        id: popup
        objectName: "gpsRtkPopup"
        title: rootIndicator._active ? qsTr("Survey-in Active") : qsTr("RTK Streaming")
        ValueRow {
            label: qsTr("Duration:")
            value: rootIndicator._rtk ? rootIndicator._rtk.currentDuration.valueString + " s" : "-"
        }
        ValueRow {
            label: rootIndicator._valid ? qsTr("Accuracy:") : qsTr("Current Accuracy:")
            value: rootIndicator._rtk ? rootIndicator._rtk.currentAccuracy.valueString + " m" : "-"
        }
        ValueRow {
            label: qsTr("Satellites:")
            value: rootIndicator._rtk ? rootIndicator._rtk.numSatellites.valueString : "-"
        }
    }
}
