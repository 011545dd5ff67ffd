import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// Help: the version and how the fly view is used.
ColumnLayout {
    id: page

    signal messageRequested(string title, string text)

    spacing: 8

    Label { text: Tarvelin.appName + " " + Tarvelin.vyrVersion; font.bold: true }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Fly view: the buttons at the left run guided actions; each asks for confirmation with a slider that must be dragged to its end. While the vehicle flies, a click on the map moves it to that location after confirmation.")
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Comm Links: add a link for each vehicle connection (serial, UDP, TCP, or a telemetry log to replay).")
    }
    Item { Layout.fillHeight: true }
}
