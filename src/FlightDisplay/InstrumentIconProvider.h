#pragma once

#include <QQuickImageProvider>

/// Serves the instrument value icons of ":/InstrumentValueIcons/" to QML in one colour, as the
/// image provider "InstrumentValueIcons": the id is the colour as hex digits (rrggbb or
/// aarrggbb, without "#"), "/" and the icon's file name. An unknown icon or colour gives an
/// empty image.
class InstrumentIconProvider : public QQuickImageProvider
{
public:
    InstrumentIconProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static const char* providerName;
    /// Icons are drawn at most this large, whatever is asked for.
    static constexpr int maxIconSize = 512;
};
