import QtQuick 2.15
import QtQuick.Controls 2.15

// Mission planning comes with the plan editor; until then this view says so.
Rectangle {
    color: "#222222"
    Label {
        anchors.centerIn: parent
        text: qsTr("Mission planning is not available in this version.")
        color: "white"
    }
}
