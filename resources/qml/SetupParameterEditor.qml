import QtQuick 2.15

import Tarvelin.Controls 1.0

// The setup view's "Parameters" page.
Item {
    property var vehicleComponent: null

    ParameterEditor {
        anchors.fill: parent
    }
}
