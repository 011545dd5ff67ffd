#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// One colour of the palette: a colour property named like it, its four values as the
// property "<name>Colors" and a setter. The colour follows the global theme and the
// palette's own colour group.
#define DECLARE_VYR_COLOR(NAME)                                                                     \
    Q_PROPERTY(QColor NAME READ NAME WRITE set_##NAME NOTIFY paletteChanged)                        \
    Q_PROPERTY(QStringList NAME##Colors READ NAME##Colors NOTIFY paletteChanged)                    \
public:                                                                                             \
    QColor      NAME() const                    { return _color(QStringLiteral(#NAME)); }          \
    QStringList NAME##Colors() const            { return _colorList(QStringLiteral(#NAME)); }      \
    void        set_##NAME(const QColor& color) { _setColor(QStringLiteral(#NAME), color); }

/// The colour vocabulary of the QML interface: 40 named colours, each with a value per theme
/// (light, dark) and colour group (disabled, enabled). Every palette object shares one colour
/// table, built once on the first construction (the core plugin may adjust each colour while it
/// is built); the theme is class-wide, the colour group is per palette, so that a control shows
/// its disabled colours by binding colorGroupEnabled to its own enabled state. A change of the
/// theme or of a colour reaches every live palette through paletteChanged.
///
/// GUI thread only.
class VyrPalette : public QObject
{
    Q_OBJECT

public:
    enum ColorGroup {
        ColorGroupDisabled = 0,
        ColorGroupEnabled  = 1,
    };

    enum Theme {
        Light     = 0,
        Dark      = 1,
        cMaxTheme = 2,
    };
    Q_ENUM(Theme)

    /// The four values of one colour, indexed by theme, then by colour group.
    typedef QColor PaletteColorInfo_t[cMaxTheme][2];

    Q_PROPERTY(Theme        globalTheme         READ globalTheme        WRITE setGlobalTheme        NOTIFY paletteChanged)
    Q_PROPERTY(bool         colorGroupEnabled   READ colorGroupEnabled  WRITE setColorGroupEnabled  NOTIFY paletteChanged)
    Q_PROPERTY(QStringList  colors              READ colors             CONSTANT)

    DECLARE_VYR_COLOR(window)
    DECLARE_VYR_COLOR(windowShadeLight)
    DECLARE_VYR_COLOR(windowShade)
    DECLARE_VYR_COLOR(windowShadeDark)
    DECLARE_VYR_COLOR(text)
    DECLARE_VYR_COLOR(warningText)
    DECLARE_VYR_COLOR(button)
    DECLARE_VYR_COLOR(buttonText)
    DECLARE_VYR_COLOR(buttonHighlight)
    DECLARE_VYR_COLOR(buttonHighlightText)
    DECLARE_VYR_COLOR(primaryButton)
    DECLARE_VYR_COLOR(primaryButtonText)
    DECLARE_VYR_COLOR(textField)
    DECLARE_VYR_COLOR(textFieldText)
    DECLARE_VYR_COLOR(mapButton)
    DECLARE_VYR_COLOR(mapButtonHighlight)
    DECLARE_VYR_COLOR(mapIndicator)
    DECLARE_VYR_COLOR(mapIndicatorChild)
    DECLARE_VYR_COLOR(mapWidgetBorderLight)
    DECLARE_VYR_COLOR(mapWidgetBorderDark)
    DECLARE_VYR_COLOR(mapMissionTrajectory)
    DECLARE_VYR_COLOR(brandingPurple)
    DECLARE_VYR_COLOR(brandingBlue)
    DECLARE_VYR_COLOR(colorGreen)
    DECLARE_VYR_COLOR(colorOrange)
    DECLARE_VYR_COLOR(colorRed)
    DECLARE_VYR_COLOR(colorGrey)
    DECLARE_VYR_COLOR(colorBlue)
    DECLARE_VYR_COLOR(alertBackground)
    DECLARE_VYR_COLOR(alertBorder)
    DECLARE_VYR_COLOR(alertText)
    DECLARE_VYR_COLOR(missionItemEditor)
    DECLARE_VYR_COLOR(statusFailedText)
    DECLARE_VYR_COLOR(statusPassedText)
    DECLARE_VYR_COLOR(statusPendingText)
    DECLARE_VYR_COLOR(surveyPolygonInterior)
    DECLARE_VYR_COLOR(surveyPolygonTerrainCollision)
    DECLARE_VYR_COLOR(toolbarBackground)
    DECLARE_VYR_COLOR(toolStripFGColor)
    DECLARE_VYR_COLOR(toolStripHoverColor)

public:
    explicit VyrPalette(QObject* parent = nullptr);
    ~VyrPalette() override;

    static Theme globalTheme();
    /// Changes the theme of every palette; nothing happens when it is the current one.
    static void  setGlobalTheme(Theme theme);

    bool colorGroupEnabled() const { return _colorGroupEnabled; }
    /// Emits paletteChanged on this palette, also when the value stays.
    void setColorGroupEnabled(bool enabled);

    /// The 40 colour names in the order the table was built.
    QStringList colors() const { return _colorNames; }

    /// The contrast ratio of two opaque colours by their relative luminance, 1 (none) to 21.
    static double contrastRatio(const QColor& a, const QColor& b);
    /// `foreground`, moved towards black or white (whichever stands out more) just far enough
    /// to reach `minimumRatio` against every one of `backgrounds`; unchanged when it does.
    static QColor readableOn(const QColor& foreground, const QList<QColor>& backgrounds, double minimumRatio);

signals:
    void paletteChanged();

private:
    QColor      _color(const QString& name) const;
    QStringList _colorList(const QString& name) const;
    void        _setColor(const QString& name, const QColor& color);

    static void _buildMap();
    static void _installThemeHooks();
    static void _signalPaletteChangeToAll();

    bool _colorGroupEnabled = true;

    static Theme                                            _theme;
    static QMap<int, QMap<int, QMap<QString, QColor>>>      _colorTable;
    static QStringList                                      _colorNames;
    static QList<VyrPalette*>                               _palettes;
};

/// What the core plugin's palette hook receives: the four values of one colour.
typedef VyrPalette::PaletteColorInfo_t PaletteColorInfo;

/// The colours of text drawn over a map: light text for dark imagery, dark text for light maps.
/// Independent of the theme.
class VyrMapPalette : public QObject
{
    Q_OBJECT

public:
    explicit VyrMapPalette(QObject* parent = nullptr);

    Q_PROPERTY(bool     lightColors READ lightColors WRITE setLightColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor   text        READ text                             NOTIFY paletteChanged)
    Q_PROPERTY(QColor   textOutline READ textOutline                      NOTIFY paletteChanged)

    bool   lightColors() const  { return _lightColors; }
    void   setLightColors(bool lightColors);
    QColor text() const         { return _text[_lightColors ? 0 : 1]; }
    QColor textOutline() const  { return _textOutline[_lightColors ? 0 : 1]; }

signals:
    void paletteChanged();

private:
    bool _lightColors = false;

    static const QColor _text[2];
    static const QColor _textOutline[2];
};
