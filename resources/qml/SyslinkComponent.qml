import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// The Syslink radio of a Crazyflie: channel, address and data rate.
SetupPage {
    id: syslinkPage
    pageComponent: pageComponent

    SyslinkComponentController { id: controller }

    Component {
        id: pageComponent

        ColumnLayout {
            spacing: ScreenTools.defaultFontPixelHeight / 2

            GridLayout {
                columns: 2
                columnSpacing: ScreenTools.defaultFontPixelWidth * 2

                Label { text: qsTr("Channel") }
                SpinBox {
                    from: 0
                    to: 125
                    value: controller.radioChannel
                    onValueModified: controller.radioChannel = value
                }

                Label { text: qsTr("Address") }
                TextField {
                    id: addressField
                    text: controller.radioAddress
                    maximumLength: 16
                    validator: RegularExpressionValidator { regularExpression: /[0-9a-fA-F]{1,16}/ }
                    onEditingFinished: {
                        controller.radioAddress = text
                        text = Qt.binding(function() { return controller.radioAddress })
                    }
                }

                Label { text: qsTr("Data Rate") }
                ComboBox {
                    model: controller.radioRates
                    currentIndex: controller.radioRate
                    onActivated: controller.radioRate = index
                }
            }

            Label { text: qsTr("Address in hex. Default is E7E7E7E7E7.") }

            Button {
                text: qsTr("Restore Defaults")
                onClicked: controller.resetDefaults()
            }
        }
    }
}
