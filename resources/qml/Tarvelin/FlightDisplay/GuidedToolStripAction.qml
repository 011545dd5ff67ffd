import QtQuick 2.15

import Tarvelin.Controls 1.0

// One guided action of the fly view's tool strip, run through the strip's actionRequested. An
// action the vehicle's firmware (or the core plugin's options) does not offer is not shown; one
// its state does not allow now is shown disabled. A contextual action (Cancel ROI, Abort
// Landing) shows only while it applies.
ToolStripAction {
    /// The strip that holds the action: its controller decides it.
    property var  toolStrip: null
    property int  actionCode: 0
    property bool contextual: false

    readonly property var _controller: toolStrip ? toolStrip.controller : null

    objectName: "guidedAction" + actionCode
    text: _controller ? _controller.title(actionCode) : ""
    enabled: !!_controller && _controller.actionAllowed(actionCode)
    visible: !!_controller && _controller.actionSupported(actionCode) && (!contextual || enabled)
    onTriggered: toolStrip.actionRequested(actionCode)
}
