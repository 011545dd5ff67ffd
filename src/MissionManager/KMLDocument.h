#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QGeoCoordinate>
#include <QString>

/// A KML 2.2 document under construction: the XML declaration, the "kml" root and its
/// "Document" element with name, open flag and the shared balloon style. Writers append their
/// features to documentNode() through the helpers below.
class KMLDocument : public QDomDocument
{
public:
    explicit KMLDocument(const QString& name);

    QDomElement documentNode() const { return _rootDocumentElement; }

    /// Appends <name>text</name> to parent.
    void appendTextElement(QDomElement& parent, const QString& name, const QString& text);
    /// A "LookAt" on the coordinate, appended to parent.
    void appendLookAt(QDomElement& parent, const QGeoCoordinate& coordinate);
    /// A "Placemark" with "name" and "visibility", already appended to the Document element.
    QDomElement createPlacemark(const QString& name);

    /// The document as XML text, one space of indentation per level.
    QString xmlText() const { return toString(1); }

    /// "lon,lat,alt" with 7, 7 and 2 decimals; a NaN altitude is written as 0.
    static QString coordinateText(const QGeoCoordinate& coordinate);
    /// KML colour aabbggrr in lower-case hex; alpha is opacity x 255 truncated.
    static QString colorText(const QColor& color, double opacity);

    static const char* balloonStyleName;    ///< "BalloonStyle"

protected:
    QDomElement _rootDocumentElement;

private:
    void _addStandardStyles();
};
