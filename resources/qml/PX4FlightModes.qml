import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// PX4 flight modes: the single-channel form while RC_MAP_FLTMODE is in use (or no main mode
// switch is set), the multi-channel form otherwise.
SetupPage {
    id: px4FlightModesPage
    objectName: "px4FlightModesPage"
    pageComponent: pageComponent

    PX4SimpleFlightModesController { id: controller }

    readonly property var  _fltModeFact: controller.getParameterFact(-1, "RC_MAP_FLTMODE", false)
    readonly property var  _modeSwFact: controller.getParameterFact(-1, "RC_MAP_MODE_SW", false)
    readonly property bool _simple: !!_fltModeFact && (_fltModeFact.rawValue > 0 || !_modeSwFact || _modeSwFact.rawValue === 0)

    Component {
        id: pageComponent
        Loader {
            source: px4FlightModesPage._simple ? "qrc:/qml/PX4SimpleFlightModes.qml" : "qrc:/qml/PX4AdvancedFlightModes.qml"
        }
    }
}
