import QtQuick 2.15

import Tarvelin.Controls 1.0

// One guided action of the fly view's tool strip. An action the vehicle's firmware (or the core
// plugin's options) does not offer is not shown; one its state does not allow now is shown
// disabled. A contextual action (Cancel ROI, Abort Landing) shows only while it applies.
ToolStripAction {
    property var  controller: null
    property int  actionCode: 0
    property bool contextual: false

    objectName: "guidedAction" + actionCode
    text: controller ? controller.title(actionCode) : ""
    enabled: !!controller && controller.actionAllowed(actionCode)
    visible: !!controller && controller.actionSupported(actionCode) && (!contextual || enabled)
}
