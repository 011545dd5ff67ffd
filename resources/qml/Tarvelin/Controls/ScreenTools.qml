pragma Singleton

import QtQuick 2.15

import Tarvelin 1.0
import Tarvelin.ScreenToolsController 1.0

// Sizes of the interface, derived from the default font so that everything scales with it.
QtObject {
    id: screenTools

    // Platform flags and font families, from the one controller behind the screen tools.
    readonly property bool   isAndroid:         ScreenToolsController.isAndroid
    readonly property bool   isiOS:             ScreenToolsController.isiOS
    readonly property bool   isMobile:          ScreenToolsController.isMobile
    readonly property bool   isDebug:           ScreenToolsController.isDebug
    readonly property bool   isMacOS:           ScreenToolsController.isMacOS
    readonly property bool   isLinux:           ScreenToolsController.isLinux
    readonly property bool   isWindows:         ScreenToolsController.isWindows
    readonly property bool   isSerialAvailable: ScreenToolsController.isSerialAvailable
    readonly property bool   hasTouch:          ScreenToolsController.hasTouch
    readonly property string iOSDevice:         ScreenToolsController.iOSDevice
    readonly property string fixedFontFamily:   ScreenToolsController.fixedFontFamily
    readonly property string normalFontFamily:  ScreenToolsController.normalFontFamily
    readonly property string boldFontFamily:    ScreenToolsController.boldFontFamily

    function mouseX() { return ScreenToolsController.mouseX() }
    function mouseY() { return ScreenToolsController.mouseY() }
    function defaultFontDescent(pointSize) { return ScreenToolsController.defaultFontDescent(pointSize) }

    /// The width that shows the widest of a combo box's entries (its model of texts) in full.
    function comboBoxFitWidth(combo) {
        var texts = combo.model
        var widest = 0
        for (var i = 0; texts && i < texts.length; i++) {
            widest = Math.max(widest, _metrics.advanceWidth(String(texts[i])))
        }
        // The shown text has paddings of its own within the box's.
        var content = combo.contentItem
        var inner = content ? (content.leftPadding || 0) + (content.rightPadding || 0) : 0
        return Math.ceil(widest) + combo.leftPadding + combo.rightPadding + inner + 2
    }

    readonly property real defaultFontPointSize: {
        var setting = Tarvelin.settingsManager.appSettings.appFontPointSize
        var size = setting ? Number(setting.value) : 0
        return size > 0 ? size : _defaultFont.font.pointSize
    }
    readonly property real defaultFontPixelHeight: _metrics.height
    readonly property real defaultFontPixelWidth:  _metrics.averageCharacterWidth
    readonly property real smallFontPointSize:     defaultFontPointSize * 0.8
    readonly property real mediumFontPointSize:    defaultFontPointSize * 1.25
    readonly property real largeFontPointSize:     defaultFontPointSize * 1.6
    readonly property real toolbarHeight:          defaultFontPixelHeight * 3 * (options ? options.toolbarHeightMultiplier : 1)
    readonly property real margins:                defaultFontPixelHeight / 2

    /// The option set the screen values are read from (the core plugin's own).
    property var options: Tarvelin.corePlugin.options

    /// Pixels per millimetre: the option set's density when it gives one (a device whose
    /// platform reports a wrong one), else the primary screen's own.
    readonly property real realPixelDensity: {
        var own = options ? Number(options.devicePixelDensity) : 0
        if (own > 0) {
            return own
        }
        var screens = Qt.application.screens
        return screens.length > 0 ? screens[0].pixelDensity : 0
    }

    property Text _defaultFont: Text { text: "X"; font.family: screenTools.normalFontFamily }
    property FontMetrics _metrics: FontMetrics {
        font.family:    screenTools.normalFontFamily
        font.pointSize: screenTools.defaultFontPointSize
    }
}
