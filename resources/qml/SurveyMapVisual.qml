import QtQuick 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The map items of a survey: the shared transect visuals with the survey area editable on the
// map while the item is current.
MapItemGroup {
    id: root

    property var    missionItem:    null    // SurveyComplexItem
    property var    map:            null    // the Map the group is shown on
    property bool   interactive:    true    // plan view (false in the fly view)

    signal clicked(int sequenceNumber)

    TransectStyleMapVisuals {
        objectName:         "transectVisuals"
        missionItem:        root.missionItem
        map:                root.map
        interactive:        root.interactive
        polygonInteractive: true
        onClicked:          root.clicked(sequenceNumber)
    }
}
