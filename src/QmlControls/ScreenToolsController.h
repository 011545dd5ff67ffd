#pragma once

#include <QQuickItem>
#include <QString>

/// Platform flags, font families and the mouse position for the QML screen tools.
/// Created once as the QML singleton behind the screen tools.
class ScreenToolsController : public QQuickItem
{
    Q_OBJECT

public:
    explicit ScreenToolsController(QQuickItem* parent = nullptr);

    Q_PROPERTY(bool    isAndroid         READ isAndroid         CONSTANT)
    Q_PROPERTY(bool    isiOS             READ isiOS             CONSTANT)
    Q_PROPERTY(bool    isMobile          READ isMobile          CONSTANT)
    Q_PROPERTY(bool    isDebug           READ isDebug           CONSTANT)
    Q_PROPERTY(bool    isMacOS           READ isMacOS           CONSTANT)
    Q_PROPERTY(bool    isLinux           READ isLinux           CONSTANT)
    Q_PROPERTY(bool    isWindows         READ isWindows         CONSTANT)
    Q_PROPERTY(bool    isSerialAvailable READ isSerialAvailable CONSTANT)
    Q_PROPERTY(bool    hasTouch          READ hasTouch          CONSTANT)
    Q_PROPERTY(QString iOSDevice         READ iOSDevice         CONSTANT)
    Q_PROPERTY(QString fixedFontFamily   READ fixedFontFamily   CONSTANT)
    Q_PROPERTY(QString normalFontFamily  READ normalFontFamily  CONSTANT)
    Q_PROPERTY(QString boldFontFamily    READ boldFontFamily    CONSTANT)

    /// Mouse cursor position in global screen coordinates.
    Q_INVOKABLE int mouseX();
    Q_INVOKABLE int mouseY();

    /// Descent in pixels of the normal font family at pointSize.
    Q_INVOKABLE double defaultFontDescent(int pointSize);

    bool    isAndroid() const;
    bool    isiOS() const;
    bool    isMobile() const;
    bool    isDebug() const;
    bool    isMacOS() const;
    bool    isLinux() const;
    bool    isWindows() const;
    bool    isSerialAvailable() const;
    bool    hasTouch() const;
    QString iOSDevice() const;
    QString fixedFontFamily() const;
    QString normalFontFamily() const;
    QString boldFontFamily() const;

    /// The family of the interface's normal text for the language setting.
    static QString interfaceFontFamily();

private:
    static bool _isKorean();
};
