pragma Singleton

import QtQuick 2.15

import Tarvelin 1.0

// Sizes of the interface, derived from the default font so that everything scales with it.
QtObject {
    id: screenTools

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
    readonly property real toolbarHeight:          defaultFontPixelHeight * 3 * Tarvelin.corePlugin.options.toolbarHeightMultiplier
    readonly property real margins:                defaultFontPixelHeight / 2

    property Text _defaultFont: Text { text: "X" }
    property FontMetrics _metrics: FontMetrics { font.pointSize: screenTools.defaultFontPointSize }
}
