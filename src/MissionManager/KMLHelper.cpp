/*
 * Turns a KML file into a list of coordinates in stages: read with a size limit, measure the
 * nesting with a stream reader, parse into a DOM, find the first matching element and convert its
 * coordinate text. The stages report through errorString, which is cleared at each entry point, so
 * a non-empty string after loadDocument() means failure. The load functions add only the file
 * reading; the FromDocument functions do the extraction and can be used on a document that is
 * already parsed.
 */
#include "KMLHelper.h"

#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

// Puts the common prefix on a reason, so callers pass only the specific part and must not pass
// text that already went through here.
QString KMLHelper::_failed(const QString& reason)
{
    return tr("KML file load failed. %1").arg(reason);
}

QDomDocument KMLHelper::loadDocument(const QString& kmlFile, QString& errorString)
{
    errorString.clear();

    QFile file(kmlFile);
    if (!file.exists()) {
        errorString = _failed(tr("File not found: %1").arg(kmlFile));
        return QDomDocument();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        errorString = _failed(tr("Unable to open file: %1 error: $%2").arg(kmlFile, file.errorString()));
        return QDomDocument();
    }
    // Checked before reading so that a file known to be too large is never loaded into memory. The
    // limit is 33554432 bytes, shown as 32 MB.
    if (file.size() > kMaxFileBytes) {
        errorString = _failed(tr("The file %1 is larger than %2 MB.").arg(kmlFile).arg(kMaxFileBytes / (1024 * 1024)));
        return QDomDocument();
    }
    // The size reported above need not match what can be read, for instance when the file grows
    // meanwhile. Asking for one byte more than the limit makes an excess visible without reading
    // the rest.
    const QByteArray data = file.read(kMaxFileBytes + 1);
    if (data.size() > kMaxFileBytes) {
        errorString = _failed(tr("The file %1 is larger than %2 MB.").arg(kmlFile).arg(kMaxFileBytes / (1024 * 1024)));
        return QDomDocument();
    }
    return parseDocument(data, kmlFile, errorString);
}

QDomDocument KMLHelper::parseDocument(const QByteArray& data, const QString& name, QString& errorString)
{
    errorString.clear();

    // The document parser recurses once per level: nesting is measured first, by a reader
    // that does not.
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The root element counts as level 1, so 256 nested elements pass and the 257th start
            // tag stops the scan.
            if (++depth > kMaxNestingDepth) {
                errorString = _failed(tr("Elements in %1 are nested more than %2 levels deep.").arg(name).arg(kMaxNestingDepth));
                return QDomDocument();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            depth--;
        }
    }
    // atEnd() is also true after a reader error, so the loop can end early on malformed XML;
    // without this test such a document would go on to the DOM parser.
    if (reader.hasError()) {
        errorString = _failed(tr("Unable to parse KML file: %1 error: %2 line: %3")
                                  .arg(name, reader.errorString()).arg(reader.lineNumber()));
        return QDomDocument();
    }

    QDomDocument doc;
    QString      parseError;
    int          errorLine = 0;
    // Without namespace processing, element names keep any prefix as written, and the lookups by
    // tag name compare against that full name.
    if (!doc.setContent(data, false /* namespaceProcessing */, &parseError, &errorLine)) {
        errorString = _failed(tr("Unable to parse KML file: %1 error: %2 line: %3").arg(name, parseError).arg(errorLine));
        return QDomDocument();
    }
    return doc;
}

ShapeFileHelper::ShapeType KMLHelper::determineShapeType(const QString& kmlFile, QString& errorString)
{
    const QDomDocument doc = loadDocument(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return ShapeFileHelper::Error;
    }
    // Searches the whole tree at any depth. Polygon is tested first, so a file holding both kinds
    // counts as a polygon whatever their order in the file.
    if (!doc.elementsByTagName(QStringLiteral("Polygon")).isEmpty()) {
        return ShapeFileHelper::Polygon;
    }
    if (!doc.elementsByTagName(QStringLiteral("LineString")).isEmpty()) {
        return ShapeFileHelper::Polyline;
    }
    errorString = _failed(tr("No supported type found in KML file."));
    return ShapeFileHelper::Error;
}

// Converts whitespace-separated "lon,lat[,alt]" tuples. Values after the second are ignored, so
// the resulting coordinates carry no altitude. Empty text succeeds with an empty list; the callers
// enforce their own minimum counts. On failure coords is empty.
bool KMLHelper::_parseCoordinates(const QString& text, QList<QGeoCoordinate>& coords, QString& errorString)
{
    coords.clear();
    // Collapses line breaks, tabs and repeated spaces into single spaces, so the number of tuples
    // is the number of spaces plus one: "1,2 3,4 5,6" has two spaces and three tuples.
    const QString simplified = text.simplified();
    // Counted before anything is made of them: a huge list would hold the interface for long.
    const int tupleCount = simplified.isEmpty() ? 0 : simplified.count(QLatin1Char(' ')) + 1;
    if (tupleCount > kMaxVertices) {
        errorString = _failed(tr("The shape has %1 points; at most %2 are read.").arg(tupleCount).arg(kMaxVertices));
        return false;
    }
    const QStringList tuples = simplified.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& tuple : tuples) {
        const QStringList values = tuple.split(QLatin1Char(','));
        bool lonOk = false;
        bool latOk = false;
        const double longitude = values.count() >= 2 ? values[0].toDouble(&lonOk) : 0.0;
        const double latitude  = values.count() >= 2 ? values[1].toDouble(&latOk) : 0.0;
        // A tuple that is not longitude,latitude would put a vertex somewhere the user never drew.
        if (!lonOk || !latOk || !(latitude >= -90.0 && latitude <= 90.0) || !(longitude >= -180.0 && longitude <= 180.0)) {
            coords.clear();
            // The quoted tuple is cut to 100 characters, since text without any whitespace arrives
            // here as one tuple of arbitrary length.
            errorString = _failed(tr("Invalid coordinate in KML file: %1").arg(tuple.left(100)));
            return false;
        }
        coords.append(QGeoCoordinate(latitude, longitude));
    }
    return true;
}

bool KMLHelper::loadPolygon(const QString& kmlFile, QList<QGeoCoordinate>& vertices, QString& errorString)
{
    errorString.clear();
    vertices.clear();

    const QDomDocument doc = loadDocument(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }
    return polygonFromDocument(doc, vertices, errorString);
}

bool KMLHelper::polygonFromDocument(const QDomDocument& doc, QList<QGeoCoordinate>& vertices, QString& errorString)
{
    errorString.clear();
    vertices.clear();

    const QDomNodeList polygonNodes = doc.elementsByTagName(QStringLiteral("Polygon"));
    if (polygonNodes.isEmpty()) {
        errorString = _failed(tr("Unable to find Polygon node in KML"));
        return false;
    }
    // namedItem() looks only at direct children and returns a null node when called on a null
    // node, so the single check below covers a missing element at any step of the chain. Inner
    // boundaries are not read.
    const QDomNode coordinatesNode = polygonNodes.item(0)
                                         .namedItem(QStringLiteral("outerBoundaryIs"))
                                         .namedItem(QStringLiteral("LinearRing"))
                                         .namedItem(QStringLiteral("coordinates"));
    if (coordinatesNode.isNull()) {
        errorString = _failed(tr("Internal error: Unable to find coordinates node in KML"));
        return false;
    }

    QList<QGeoCoordinate> ring;
    if (!_parseCoordinates(coordinatesNode.toElement().text(), ring, errorString)) {
        return false;
    }
    // KML closes a ring by repeating its first vertex; a ring that does not is taken as drawn.
    if (!ring.isEmpty() && (ring.count() == 1 || ring.last() == ring.first())) {
        ring.removeLast();
    }
    // Counted after the closing repeat is gone: a triangle written as four tuples has three
    // vertices here and passes.
    if (ring.count() < 3) {
        errorString = _failed(tr("The polygon needs at least 3 vertices; it has %1.").arg(ring.count()));
        return false;
    }

    // Sums (lon2 - lon1) * (lat2 + lat1) over the edges, the modulo closing the ring. The sign
    // gives the direction: for lon,lat points 0,0 then 0,1 then 1,1 then 1,0 the terms are 0, 2, 0
    // and 0, so the sum is 2 and the ring is clockwise.
    double sum = 0;
    for (int i = 0; i < ring.count(); i++) {
        const QGeoCoordinate& a = ring[i];
        const QGeoCoordinate& b = ring[(i + 1) % ring.count()];
        sum += (b.longitude() - a.longitude()) * (b.latitude() + a.latitude());
    }
    // A negative sum means counter-clockwise, so the ring is copied backwards. A sum of zero keeps
    // the file order.
    if (sum < 0.0) {
        for (int i = ring.count() - 1; i >= 0; i--) {
            vertices.append(ring[i]);
        }
    } else {
        vertices = ring;
    }
    return true;
}

bool KMLHelper::loadPolyline(const QString& kmlFile, QList<QGeoCoordinate>& coords, QString& errorString)
{
    errorString.clear();
    coords.clear();

    const QDomDocument doc = loadDocument(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }
    return polylineFromDocument(doc, coords, errorString);
}

bool KMLHelper::polylineFromDocument(const QDomDocument& doc, QList<QGeoCoordinate>& coords, QString& errorString)
{
    errorString.clear();
    coords.clear();

    const QDomNodeList lineNodes = doc.elementsByTagName(QStringLiteral("LineString"));
    if (lineNodes.isEmpty()) {
        errorString = _failed(tr("Unable to find LineString node in KML"));
        return false;
    }
    const QDomNode coordinatesNode = lineNodes.item(0).namedItem(QStringLiteral("coordinates"));
    if (coordinatesNode.isNull()) {
        errorString = _failed(tr("Internal error: Unable to find coordinates node in KML"));
        return false;
    }
    if (!_parseCoordinates(coordinatesNode.toElement().text(), coords, errorString)) {
        return false;
    }
    if (coords.count() < 2) {
        errorString = _failed(tr("The line needs at least 2 points; it has %1.").arg(coords.count()));
        // Unlike the polygon reader, the points were parsed straight into the caller's list, so a
        // lone point must be removed to keep the result empty on failure.
        coords.clear();
        return false;
    }
    return true;
}
