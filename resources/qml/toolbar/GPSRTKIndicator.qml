import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The RTK base station: shown while one is connected, with its survey-in state.
IndicatorButton {
    id: rootIndicator
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var _rtk: Tarvelin.gpsRtk

    visible: !!_rtk && !!_rtk.connected.rawValue
    width: visible ? implicitWidth : 0
    iconText: qsTr("RTK")
    iconColor: _rtk && _rtk.active.rawValue ? vyrPal.colorOrange : (_rtk && _rtk.valid.rawValue ? vyrPal.colorGreen : "white")
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: rootIndicator._rtk && rootIndicator._rtk.valid.rawValue ? qsTr("RTK Streaming") : qsTr("RTK Survey-In")
        ValueRow { label: qsTr("Duration:");   value: rootIndicator._rtk ? rootIndicator._rtk.currentDuration.valueString + " s" : "-" }
        ValueRow { label: qsTr("Accuracy:");   value: rootIndicator._rtk ? rootIndicator._rtk.currentAccuracy.valueString + " m" : "-" }
        ValueRow { label: qsTr("Satellites:"); value: rootIndicator._rtk ? rootIndicator._rtk.numSatellites.valueString : "-" }
    }
}
