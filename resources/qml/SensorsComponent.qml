import QtQuick 2.15

import Tarvelin.Controls 1.0

// The PX4 sensors page: the setup frame around the calibration view.
SetupPage {
    id: sensorsPage
    pageComponent: pageComponent

    Component {
        id: pageComponent
        SensorsSetup {
            width: sensorsPage.width
            height: Math.max(implicitHeight, sensorsPage.height)
        }
    }
}
