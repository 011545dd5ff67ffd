import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// Every MAVLink message received, per system: count, rate and the fields of the selected one,
// any of which can be drawn on one of two plots.
Item {
    id: inspectorPage
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    MAVLinkInspectorController { id: controller }

    Rectangle { anchors.fill: parent; color: vyrPal.window }

    readonly property var _system: controller.activeSystem
    // Component filter: 0 shows all, k shows component compIDs[k - 1].
    property int _compFilter: 0
    readonly property var _message: _system && _system.selected >= 0 && _system.selected < _system.messages.count
                                    ? _system.messages.get(_system.selected) : null

    on_SystemChanged: _compFilter = 0

    function _shown(message) {
        return _compFilter === 0 || !_system || message.cid === _system.compIDs[_compFilter - 1]
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 8

        ColumnLayout {
            Layout.preferredWidth: 260
            Layout.fillWidth: false
            Layout.fillHeight: true

            ComboBox {
                objectName: "systemChoice"
                Layout.fillWidth: true
                visible: controller.systemNames.length > 1
                model: controller.systemNames
                onActivated: {
                    var system = controller.systems.get(index)
                    if (system) {
                        controller.setActiveSystem(system.id)
                    }
                }
            }
            ComboBox {
                objectName: "componentChoice"
                Layout.fillWidth: true
                visible: inspectorPage._system !== null && inspectorPage._system.compIDs.length > 1
                model: inspectorPage._system ? inspectorPage._system.compIDsStr : []
                currentIndex: inspectorPage._compFilter
                onActivated: inspectorPage._compFilter = index
            }
            ListView {
                objectName: "messageList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 2
                model: inspectorPage._system ? inspectorPage._system.messages : null
                delegate: Button {
                    objectName: "message_" + object.name
                    width: ListView.view.width
                    visible: inspectorPage._shown(object)
                    height: visible ? implicitHeight : 0
                    checkable: true
                    // Checked while it is the shown message, also when clicked again: the
                    // button's own toggle on a click is undone by binding it again.
                    checked: object.selected
                    // With more than one component the component id tells the rows apart.
                    text: (object.name.length > 0 ? object.name : qsTr("Unknown id %1").arg(object.id))
                          + (inspectorPage._system && inspectorPage._system.compIDs.length > 1 ? " (" + object.cid + ")" : "")
                          + (object.fieldSelected ? " *" : "") + "  " + object.messageHz.toFixed(1) + "Hz"
                    onClicked: {
                        inspectorPage._system.selected = index
                        checked = Qt.binding(function() { return object.selected })
                    }
                }
            }
        }

        ColumnLayout {
            id: detailColumn
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Three name and value pairs a line: the field rows below get the height.
            GridLayout {
                columns: 6
                columnSpacing: 12
                visible: inspectorPage._message !== null
                Label { text: qsTr("Message:"); color: vyrPal.text }
                Label { text: inspectorPage._message ? inspectorPage._message.name : ""; color: vyrPal.text }
                Label { text: qsTr("ID:"); color: vyrPal.text }
                Label { text: inspectorPage._message ? inspectorPage._message.id : ""; color: vyrPal.text }
                Label { text: qsTr("Rate:"); color: vyrPal.text }
                Label { text: inspectorPage._message ? inspectorPage._message.messageHz.toFixed(1) + "Hz" : ""; color: vyrPal.text }
                Label { text: qsTr("Component:"); color: vyrPal.text }
                Label { text: inspectorPage._message ? inspectorPage._message.cid : ""; color: vyrPal.text }
                Label { text: qsTr("Count:"); color: vyrPal.text }
                Label { text: inspectorPage._message ? inspectorPage._message.count : ""; color: vyrPal.text }
            }

            // The fields take what the plots leave, in rows that scroll; the name column is as
            // wide as the message's longest name, so that no name runs into its value.
            FontMetrics { id: fieldFont }
            readonly property real _nameWidth: {
                var widest = 0
                var fields = inspectorPage._message ? inspectorPage._message.fields : null
                for (var i = 0; fields && i < fields.count; i++) {
                    widest = Math.max(widest, fieldFont.advanceWidth(fields.get(i).name))
                }
                return Math.ceil(widest) + 4
            }
            ScrollView {
                id: fieldScroll
                objectName: "fieldList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 96
                clip: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                Column {
                    width: fieldScroll.availableWidth
                    spacing: 2
                    Repeater {
                        objectName: "fieldRows"
                        model: inspectorPage._message ? inspectorPage._message.fields : null
                        delegate: RowLayout {
                            objectName: "fieldRow_" + object.name
                            width: parent ? parent.width : 0
                            spacing: 8
                            Label {
                                objectName: "fieldName_" + object.name
                                text: object.name
                                color: vyrPal.text
                                Layout.preferredWidth: detailColumn._nameWidth
                            }
                            Label {
                                objectName: "fieldValue_" + object.name
                                text: object.value
                                color: vyrPal.text
                                Layout.fillWidth: true
                                Layout.minimumWidth: 80
                                elide: Text.ElideRight
                            }
                            Label { text: object.type; color: vyrPal.text; Layout.preferredWidth: 70 }
                            CheckBox {
                                objectName: "plot1_" + object.name
                                text: qsTr("Plot 1")
                                checked: plot1.hasField(object)
                                enabled: object.selectable && (plot1.hasField(object) || (!object.series && !plot1.full))
                                onClicked: plot1.hasField(object) ? plot1.delField(object) : plot1.addField(object)
                            }
                            CheckBox {
                                objectName: "plot2_" + object.name
                                text: qsTr("Plot 2")
                                checked: plot2.hasField(object)
                                enabled: object.selectable && (plot2.hasField(object) || (!object.series && !plot2.full))
                                onClicked: plot2.hasField(object) ? plot2.delField(object) : plot2.addField(object)
                            }
                        }
                    }
                }
            }

            // The two plots side by side, each tall enough for its axes and labels.
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: false
                Layout.minimumHeight: 300
                Layout.preferredHeight: 320
                spacing: 8
                MAVLinkChart {
                    id: plot1
                    objectName: "plot1"
                    // Both halves alike, whatever their contents ask for.
                    Layout.preferredWidth: 100
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    title: qsTr("Plot 1")
                    inspectorController: controller
                }
                MAVLinkChart {
                    id: plot2
                    objectName: "plot2"
                    Layout.preferredWidth: 100
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    title: qsTr("Plot 2")
                    inspectorController: controller
                }
            }
        }
    }
}
