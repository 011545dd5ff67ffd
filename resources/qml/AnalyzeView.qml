import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0

// The analysis tools: the core plugin's analyze pages. Pages that this build lacks are
// listed but cannot be opened.
Rectangle {
    id: analyzeView

    property url _pageUrl: ""

    color: "#222222"

    VyrFileDialogController { id: fileCheck }

    function _available(url) {
        var text = String(url)
        return text.indexOf("qrc:") === 0 && fileCheck.fileExists(text.substring(3))
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 12

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 220
            Layout.fillWidth: false
            Repeater {
                model: Tarvelin.corePlugin.analyzePages
                delegate: Button {
                    Layout.fillWidth: true
                    text: modelData.title
                    enabled: analyzeView._available(modelData.url)
                    checkable: true
                    checked: analyzeView._pageUrl === modelData.url
                    onClicked: analyzeView._pageUrl = modelData.url
                }
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            source: analyzeView._pageUrl
        }
    }
}
