import QtQuick 2.15

import Tarvelin.Controls 1.0

// PX4 multirotor tuning.
SetupPage {
    id: tuningPage
    pageComponent: pageComponent

    Component {
        id: pageComponent
        PX4TuningMultirotor {
            width: tuningPage.width
            height: Math.max(ScreenTools.defaultFontPixelHeight * 36, tuningPage.height * 0.8)
        }
    }
}
