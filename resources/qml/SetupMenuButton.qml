import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// A checkable button of the setup view's menu: icon, text and, for pages that need setup, a
// round indicator (green when set up, red when not).
Button {
    id: control
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property string iconSource: ""
    property bool   setupIndicator: false
    property bool   setupComplete: true

    checkable: true
    leftPadding: ScreenTools.defaultFontPixelWidth
    rightPadding: ScreenTools.defaultFontPixelWidth

    contentItem: RowLayout {
        spacing: ScreenTools.defaultFontPixelWidth
        Image {
            Layout.preferredWidth: ScreenTools.defaultFontPixelHeight * 1.5
            Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 1.5
            source: control.iconSource
            visible: control.iconSource !== ""
            fillMode: Image.PreserveAspectFit
            sourceSize.height: height
            smooth: true
        }
        Label {
            Layout.fillWidth: true
            text: control.text
            elide: Text.ElideRight
            color: control.checked ? vyrPal.buttonHighlightText : vyrPal.text
        }
        Rectangle {
            objectName: "setupIndicator"
            visible: control.setupIndicator
            Layout.preferredWidth: ScreenTools.defaultFontPixelHeight * 0.6
            Layout.preferredHeight: Layout.preferredWidth
            radius: width / 2
            color: control.setupComplete ? vyrPal.colorGreen : vyrPal.colorRed
        }
    }

    background: Rectangle {
        color: control.checked ? vyrPal.buttonHighlight : vyrPal.button
        radius: 3
    }
}
