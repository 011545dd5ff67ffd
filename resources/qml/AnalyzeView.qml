import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// The analysis tools: the core plugin's analyze pages. Pages that this build lacks are
// listed but cannot be opened.
Rectangle {
    id: analyzeView

    // The row of the page shown in the core plugin's list; -1 before the first choice.
    property int _pageIndex: -1

    VyrPalette { id: vyrPal }
    color: vyrPal.window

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
                delegate: SetupMenuButton {
                    objectName: "analyzePageButton_" + index
                    Layout.fillWidth: true
                    text: modelData.title
                    iconSource: modelData.icon
                    enabled: analyzeView._available(modelData.url)
                    // Checked by the page shown alone: the menu button's own toggle on a click
                    // is undone by binding it again.
                    checked: analyzeView._pageIndex === index
                    onClicked: {
                        analyzeView._pageIndex = index
                        checked = Qt.binding(function() { return analyzeView._pageIndex === index })
                    }
                }
            }
        }
        // Each page stays loaded once opened, hidden while another shows: its controller
        // (a log download, a geotagging run, the console's session) goes on meanwhile.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Repeater {
                model: Tarvelin.corePlugin.analyzePages
                delegate: Loader {
                    objectName: "analyzePageLoader_" + index
                    anchors.fill: parent
                    readonly property bool _current: analyzeView._pageIndex === index
                    property bool _opened: false
                    on_CurrentChanged: if (_current) _opened = true
                    active: _current || _opened
                    visible: _current
                    source: modelData.url
                }
            }
        }
    }
}
