/*
 * Builds the fixed frame of a KML file in the constructor and offers small helpers that hang
 * further elements on it. Nodes are created through this QDomDocument, and _rootDocumentElement is
 * a handle to the Document element inside the tree, not a copy, so what is appended to it shows up
 * in the written file. The frame must exist before styles or placemarks are added.
 * coordinateText() and colorText() only format values and touch no state.
 */
#include "KMLDocument.h"

#include <cmath>

const char* KMLDocument::balloonStyleName = "BalloonStyle";

namespace {
const char* const kKmlNamespace = "http://www.opengis.net/kml/2.2";
}

KMLDocument::KMLDocument(const QString& name)
{
    appendChild(createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));

    QDomElement kmlElement = createElement(QStringLiteral("kml"));
    kmlElement.setAttribute(QStringLiteral("xmlns"), QLatin1String(kKmlNamespace));
    appendChild(kmlElement);

    _rootDocumentElement = createElement(QStringLiteral("Document"));
    kmlElement.appendChild(_rootDocumentElement);

    appendTextElement(_rootDocumentElement, QStringLiteral("name"), name);
    appendTextElement(_rootDocumentElement, QStringLiteral("open"), QStringLiteral("1"));
    // Comes last because it appends to _rootDocumentElement, which is a null element until the
    // lines above have run.
    _addStandardStyles();
}

void KMLDocument::_addStandardStyles()
{
    QDomElement styleElement = createElement(QStringLiteral("Style"));
    styleElement.setAttribute(QStringLiteral("id"), QLatin1String(balloonStyleName));
    QDomElement balloonStyleElement = createElement(QStringLiteral("BalloonStyle"));
    // The KML viewer replaces $[description] with the placemark's own description, so one shared
    // style serves every placemark that refers to it.
    appendTextElement(balloonStyleElement, QStringLiteral("text"), QStringLiteral("$[description]"));
    styleElement.appendChild(balloonStyleElement);
    _rootDocumentElement.appendChild(styleElement);
}

void KMLDocument::appendTextElement(QDomElement& parent, const QString& name, const QString& text)
{
    QDomElement element = createElement(name);
    // The text node holds the raw text and QDom escapes characters such as & and < on output, so
    // callers must not escape them first.
    element.appendChild(createTextNode(text));
    parent.appendChild(element);
}

void KMLDocument::appendLookAt(QDomElement& parent, const QGeoCoordinate& coordinate)
{
    QDomElement lookAtElement = createElement(QStringLiteral("LookAt"));
    appendTextElement(lookAtElement, QStringLiteral("latitude"), QString::number(coordinate.latitude(), 'f', 7));
    appendTextElement(lookAtElement, QStringLiteral("longitude"), QString::number(coordinate.longitude(), 'f', 7));
    appendTextElement(lookAtElement, QStringLiteral("altitude"), QString::number(coordinate.altitude(), 'f', 2));
    appendTextElement(lookAtElement, QStringLiteral("heading"), QStringLiteral("-100"));
    appendTextElement(lookAtElement, QStringLiteral("tilt"), QStringLiteral("45"));
    appendTextElement(lookAtElement, QStringLiteral("range"), QStringLiteral("2500"));
    parent.appendChild(lookAtElement);
}

QDomElement KMLDocument::createPlacemark(const QString& name)
{
    QDomElement placemarkElement = createElement(QStringLiteral("Placemark"));
    _rootDocumentElement.appendChild(placemarkElement);
    appendTextElement(placemarkElement, QStringLiteral("name"), name);
    appendTextElement(placemarkElement, QStringLiteral("visibility"), QStringLiteral("1"));
    return placemarkElement;
}

QString KMLDocument::coordinateText(const QGeoCoordinate& coordinate)
{
    const double altitude = std::isnan(coordinate.altitude()) ? 0.0 : coordinate.altitude();
    // KML puts longitude first, the reverse of QGeoCoordinate's constructor. Seven decimals of a
    // degree are about 1 cm on the ground.
    return QStringLiteral("%1,%2,%3")
        .arg(QString::number(coordinate.longitude(), 'f', 7),
             QString::number(coordinate.latitude(), 'f', 7),
             QString::number(altitude, 'f', 2));
}

QString KMLDocument::colorText(const QColor& color, double opacity)
{
    // Opacity outside 0 to 1 is clamped. An opacity of 0.5 gives 127.5, cut to 127 or 7f, so
    // half-transparent pure red becomes 7f0000ff.
    const int alpha = qBound(0, static_cast<int>(opacity * 255.0), 255);
    return QStringLiteral("%1%2%3%4")
        .arg(alpha, 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.red(), 2, 16, QLatin1Char('0'));
}
