import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controls 1.0

// PX4 VTOL tuning: the multirotor tuning under its own tab.
SetupPage {
    id: tuningPage
    pageComponent: pageComponent

    Component {
        id: pageComponent
        ColumnLayout {
            width: tuningPage.width
            height: Math.max(ScreenTools.defaultFontPixelHeight * 38, tuningPage.height * 0.8)
            TabBar {
                Layout.fillWidth: true
                TabButton { text: qsTr("Multirotor") }
            }
            PX4TuningMultirotor {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
