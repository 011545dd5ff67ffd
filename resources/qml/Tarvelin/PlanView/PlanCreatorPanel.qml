import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0

// "Create Plan": one button per plan creator, in two columns; each shows the creator's image
// above its name. A choice replaces the plan (after asking when the plan holds items).
ColumnLayout {
    id: root

    property var planMasterController: null

    /// Only waypoints are offered: of the creators only the first, the blank plan, shows.
    property bool waypointsOnly: false

    signal createRequested(var creator)

    spacing: ScreenTools.margins

    VyrFileDialogController { id: resourceCheck }

    SectionHeader {
        text: qsTr("Create Plan")
    }

    GridLayout {
        columns:            2
        columnSpacing:      ScreenTools.margins
        rowSpacing:         ScreenTools.margins
        Layout.fillWidth:   true

        Repeater {
            model: root.planMasterController ? root.planMasterController.planCreators : null

            delegate: Button {
                objectName:             "planCreator" + index
                visible:                !root.waypointsOnly || index === 0
                Layout.fillWidth:       true
                Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 6
                onClicked:              root.createRequested(object)

                contentItem: ColumnLayout {
                    spacing: 2
                    Image {
                        Layout.fillWidth:   true
                        Layout.fillHeight:  true
                        fillMode:           Image.PreserveAspectFit
                        source:             resourceCheck.fileExists(":" + object.imageResource) ? "qrc:" + object.imageResource : ""
                        visible:            source !== ""
                    }
                    Label {
                        Layout.fillWidth:       true
                        horizontalAlignment:    Text.AlignHCenter
                        text:                   object.name
                    }
                }
            }
        }
    }
}
