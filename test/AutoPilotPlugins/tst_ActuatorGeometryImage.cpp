/*
 * Draws small motor layouts through the image provider and samples pixels and ring markers to
 * check the result. The provider is one shared instance, so the drawing tests use their own
 * vehicle ids and remove them at the end. Records are written straight into the list that
 * actuators(id) returns by reference, a draw then turns them into an image and markers, and
 * getHighlightedMotorIndexAtPos() answers from those markers. The expected points come from
 * imagePoint(), a second calculation of the layout that must be changed together with the
 * provider's.
 */
#include "GeometryImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QtTest>

// The airframe image: disc colours at the motor points of a quad and of a coaxial pair,
// the transparent image for degenerate layouts, the clickable rings, and per-vehicle records.
class tst_ActuatorGeometryImage : public QObject
{
    Q_OBJECT

private slots:
    void quadDiscs();
    void coaxialPair();
    void degenerate_data();
    void degenerate();
    void highlightedMotorAtPos();
    void vehiclesKeptApart();
    void imageIds_data();
    void imageIds();
};

namespace {

// Builds a motor record with the fields these tests need and leaves the others at their defaults.
// Indices start at 0, and the label offset of 1 makes index 0 appear as motor 1.
ActuatorGeometry motor(int index, float x, float y, ActuatorGeometry::SpinDirection dir, bool highlight = false)
{
    ActuatorGeometry g;
    g.type = ActuatorGeometry::Type::Motor;
    g.index = index;
    g.labelIndexOffset = 1;
    g.position.x = x;
    g.position.y = y;
    g.spinDirection = dir;
    g.renderOptions.highlight = highlight;
    return g;
}

// The image point of (x, y) as the provider places it (see its layout), for a W x H image.
QPointF imagePoint(const QList<ActuatorGeometry>& records, float x, float y, int W, int H, float* diameter = nullptr)
{
    // The extremes start far outside any layout so that the first record replaces them. An empty
    // list would leave them in place, so at least two records spread along x or y are expected
    // here.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    bool coaxial = false;
    for (int i = 0; i < records.size(); ++i) {
        minX = qMin(minX, records[i].position.x);
        maxX = qMax(maxX, records[i].position.x);
        minY = qMin(minY, records[i].position.y);
        maxY = qMax(maxY, records[i].position.y);
        for (int j = 0; j < i; ++j) {
            // Two motors closer than 0.01 in both x and y count as one coaxial pair. A single pair
            // is enough to change the layout of the whole image, as height must be kept free for
            // the lower disc.
            coaxial = coaxial || (qAbs(records[i].position.x - records[j].position.x) < 0.01f
                                  && qAbs(records[i].position.y - records[j].position.y) < 0.01f);
        }
    }
    // A border of 5 pixels is left on each side. An image less than 60 pixels wider than high
    // gives up 15 more in both directions: inset moves the drawing right, and the vertical centre
    // gets no such shift, so the free strips are on the left and at the bottom.
    float w = W - 10, h = H - 10, inset = 0;
    if (W < H + 60) {
        w -= 15;
        h -= 15;
        inset = 15;
    }
    // For a quad at 400 x 300 the usable area is 390 x 290, so D is 290 * 0.31 = 89.9. Layouts of
    // more than six records use smaller discs.
    const float D = qMin(w, h) * (records.size() > 6 ? 0.25f : 0.31f);
    const float E = coaxial ? D * 0.44f : 0.f;
    // One scale serves both axes so that the layout is not distorted. For a quad at +/-0.25 in 400
    // x 300 it is min(300.1 / 0.5, 200.1 / 0.5) = 400.2 pixels per unit. The disc diameter is
    // taken off first, so the outermost discs still fit.
    const float s = qMin((w - D) / (maxY - minY), (h - E - D) / (maxX - minX));
    const float cx = w * 0.5f + inset + 5 - (maxY + minY) * 0.5f * s;
    const float cy = (h - E) * 0.5f + 5 + (maxX + minX) * 0.5f * s;
    if (diameter) {
        *diameter = D;
    }
    // Body x points up in the image and y points right, hence the swap and the minus sign. With
    // centre (200, 150) and scale 400.2, a motor at (0.25, 0.25) lands near (300, 50).
    return QPointF(cx + y * s, cy - x * s);
}

bool near(const QColor& actual, const QColor& expected, int tolerance = 40)
{
    // The tolerance applies to each colour channel and leaves room for blending. The alpha test
    // keeps a nearly transparent pixel from matching by its colour alone.
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance && actual.alpha() > 100;
}

const QColor kGreen(21, 158, 31);
const QColor kBlue(78, 195, 232);
const QColor kRed(255, 68, 43);

} // namespace

void tst_ActuatorGeometryImage::quadDiscs()
{
    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    const int id = 201;
    // This is a reference into the provider, so the assignment below is what hands the layout
    // over; a copy would leave the provider empty. It is not used after removeVehicle().
    QList<ActuatorGeometry>& records = provider->actuators(id);
    records = {motor(0, 0.25f, 0.25f, ActuatorGeometry::SpinDirection::CounterClockWise),
               motor(1, -0.25f, -0.25f, ActuatorGeometry::SpinDirection::CounterClockWise),
               motor(2, 0.25f, -0.25f, ActuatorGeometry::SpinDirection::ClockWise),
               motor(3, -0.25f, 0.25f, ActuatorGeometry::SpinDirection::Unspecified)};
    QSize size;
    const QImage image = provider->requestPixmap(QStringLiteral("geometry/%1/0").arg(id), &size, QSize(400, 300)).toImage();
    QCOMPARE(size, QSize(400, 300));
    QCOMPARE(image.size(), QSize(400, 300));
    float D = 0;
    for (const ActuatorGeometry& g : records) {
        const QPointF p = imagePoint(records, g.position.x, g.position.y, 400, 300, &D);
        // A point inside the disc, off the number and the arrows.
        const QColor pixel = image.pixelColor(int(p.x() + D * 0.3), int(p.y()));
        // A motor with an unspecified direction is drawn like a counter-clockwise one; motor index
        // 3 covers that case.
        const QColor expected = g.spinDirection == ActuatorGeometry::SpinDirection::ClockWise ? kGreen : kBlue;
        QVERIFY2(near(pixel, expected), qPrintable(QStringLiteral("motor %1: %2").arg(g.index).arg(pixel.name(QColor::HexArgb))));
    }
    // Motor 1 (index 0, +x +y) is at the top right; the corners stay transparent.
    const QPointF topRight = imagePoint(records, 0.25f, 0.25f, 400, 300);
    const QPointF centre = imagePoint(records, 0.f, 0.f, 400, 300);
    QVERIFY(topRight.x() > centre.x() && topRight.y() < centre.y());
    QCOMPARE(image.pixelColor(399, 0).alpha(), 0);
    // The red +x triangle sits on the body centre.
    QVERIFY(near(image.pixelColor(int(centre.x()), int(centre.y())), kRed, 60));
    // No record is highlighted, so the draw must leave no clickable rings.
    QVERIFY(provider->markers(id).isEmpty());
    provider->removeVehicle(id);
}

void tst_ActuatorGeometryImage::coaxialPair()
{
    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    const int id = 202;
    QList<ActuatorGeometry>& records = provider->actuators(id);
    records = {motor(0, 0.3f, 0.f, ActuatorGeometry::SpinDirection::ClockWise),
               motor(1, 0.3f, 0.f, ActuatorGeometry::SpinDirection::CounterClockWise, true),
               motor(2, -0.3f, 0.3f, ActuatorGeometry::SpinDirection::ClockWise),
               motor(3, -0.3f, -0.3f, ActuatorGeometry::SpinDirection::ClockWise)};
    const QImage image = provider->drawVehicle(id, QSize(400, 300)).toImage();
    float D = 0;
    const QPointF upper = imagePoint(records, 0.3f, 0.f, 400, 300, &D);
    const float E = D * 0.44f;
    // The upper (first) motor is green at its point; the lower one is blue, shifted down by E.
    QVERIFY(near(image.pixelColor(int(upper.x() - D * 0.3), int(upper.y() - D * 0.2)), kGreen));
    QVERIFY(near(image.pixelColor(int(upper.x() - D * 0.3), int(upper.y() + E + D * 0.3)), kBlue));
    // The lower motor's ring sits in the strip below the upper disc.
    QCOMPARE(provider->markers(id).size(), 1);
    const auto marker = provider->markers(id).first();
    QCOMPARE(marker.index, 1);
    // The visible strip of the lower disc starts at the upper disc's edge, D / 2 below its centre,
    // and is E high, so the ring's centre is another E / 2 down. With D = 89.9 that is about 45 +
    // 20 pixels below the upper motor.
    QVERIFY(qAbs(marker.position.y() - (upper.y() + D / 2 + E / 2)) < 1.0);
    QVERIFY(qAbs(marker.radius - D * 0.2f) < 0.01f);
    provider->removeVehicle(id);
}

void tst_ActuatorGeometryImage::degenerate_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("line");
    // A single record has no extent at all, and three records at x = 0, 0.1 and 0.2 with y = 0
    // have none along y. Neither gives a layout that can be scaled in both directions.
    QTest::newRow("one record") << 1 << false;
    QTest::newRow("on one line") << 3 << true;
}

void tst_ActuatorGeometryImage::degenerate()
{
    QFETCH(int, count);
    QFETCH(bool, line);
    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    const int id = 203;
    QList<ActuatorGeometry>& records = provider->actuators(id);
    records.clear();
    for (int i = 0; i < count; ++i) {
        // The records are highlighted so that the empty marker list checked below follows from the
        // degenerate layout and not from a lack of highlights.
        records.append(motor(i, 0.1f * i, line ? 0.f : 0.1f * i, ActuatorGeometry::SpinDirection::ClockWise, true));
    }
    const QImage image = provider->drawVehicle(id, QSize(200, 200)).toImage();
    // Sampling every seventh pixel in both directions keeps the check fast, and a disc would be
    // far larger than the gaps.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
        }
    }
    QVERIFY(provider->markers(id).isEmpty());
    provider->removeVehicle(id);
}

void tst_ActuatorGeometryImage::highlightedMotorAtPos()
{
    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    const int id = 204;
    QList<ActuatorGeometry>& records = provider->actuators(id);
    records = {motor(0, 0.25f, 0.25f, ActuatorGeometry::SpinDirection::ClockWise, true),
               motor(1, -0.25f, -0.25f, ActuatorGeometry::SpinDirection::ClockWise, true),
               motor(2, 0.25f, -0.25f, ActuatorGeometry::SpinDirection::ClockWise, false),
               motor(3, -0.25f, 0.25f, ActuatorGeometry::SpinDirection::ClockWise, false)};
    provider->drawVehicle(id, QSize(400, 300));
    QCOMPARE(provider->markers(id).size(), 2);
    const QPointF p0 = imagePoint(records, 0.25f, 0.25f, 400, 300);
    const QPointF p2 = imagePoint(records, 0.25f, -0.25f, 400, 300);
    // An offset of (3, 3) is about 4 pixels from the centre, so a click need not hit the exact
    // point. The returned value is the motor's index, and -1 means that no single ring was hit.
    QCOMPARE(provider->getHighlightedMotorIndexAtPos(id, p0 + QPointF(3, 3)), 0);
    // Not ringed: no hit.
    QCOMPARE(provider->getHighlightedMotorIndexAtPos(id, p2), -1);
    QCOMPARE(provider->getHighlightedMotorIndexAtPos(id, QPointF(0, 0)), -1);
    // Overlapping rings: no single motor.
    records = {motor(0, 0.25f, 0.25f, ActuatorGeometry::SpinDirection::ClockWise, true),
               motor(1, 0.25f, 0.28f, ActuatorGeometry::SpinDirection::ClockWise, true),
               motor(2, -0.25f, -0.25f, ActuatorGeometry::SpinDirection::ClockWise, false)};
    // Changing the records does not move the rings by itself, so the new layout is drawn before
    // its markers are read. The first two motors differ by 0.03 in y, too much for a coaxial pair,
    // and end up about 12 pixels apart. Their midpoint lies inside both rings.
    provider->drawVehicle(id, QSize(400, 300));
    const QPointF a = provider->markers(id).at(0).position;
    const QPointF b = provider->markers(id).at(1).position;
    QCOMPARE(provider->getHighlightedMotorIndexAtPos(id, (a + b) / 2), -1);
    provider->removeVehicle(id);
}

void tst_ActuatorGeometryImage::vehiclesKeptApart()
{
    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    provider->actuators(205) = {motor(0, 0.25f, 0.25f, ActuatorGeometry::SpinDirection::ClockWise, true),
                                motor(1, -0.25f, -0.25f, ActuatorGeometry::SpinDirection::ClockWise, true)};
    provider->actuators(206) = {motor(0, 0.5f, 0.f, ActuatorGeometry::SpinDirection::CounterClockWise, false),
                                motor(1, -0.5f, 0.4f, ActuatorGeometry::SpinDirection::CounterClockWise, false)};
    // The last part of the id is a flag, not a vehicle, and a null size pointer is accepted.
    // Vehicle 206 is drawn last on purpose: it has no highlights, and its draw must not clear the
    // rings of 205.
    provider->requestPixmap(QStringLiteral("geometry/205/1"), nullptr, QSize(300, 300));
    provider->requestPixmap(QStringLiteral("geometry/206/1"), nullptr, QSize(300, 300));
    QCOMPARE(provider->markers(205).size(), 2);
    QCOMPARE(provider->markers(206).size(), 0);
    const QPointF ring = provider->markers(205).first().position;
    // The same point is asked for both vehicles: it is a ring centre for 205 and must be no hit
    // for 206.
    QCOMPARE(provider->getHighlightedMotorIndexAtPos(206, ring), -1);
    QCOMPARE(provider->getHighlightedMotorIndexAtPos(205, ring), 0);
    // An id without a vehicle draws nothing and touches no vehicle's markers.
    const QImage none = provider->requestPixmap(QStringLiteral("geometry"), nullptr, QSize(50, 40)).toImage();
    QCOMPARE(none.size(), QSize(50, 40));
    QCOMPARE(none.pixelColor(25, 20).alpha(), 0);
    QCOMPARE(provider->markers(205).size(), 2);
    provider->removeVehicle(205);
    provider->removeVehicle(206);
}

void tst_ActuatorGeometryImage::imageIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("vehicle");
    // The vehicle id is the second part of the path, and the flag after it plays no role. An
    // absent or non-numeric id, or a path that does not start with "geometry", gives -1.
    QTest::newRow("vehicle and flag") << "geometry/3/1" << 3;
    QTest::newRow("no vehicle") << "geometry" << -1;
    QTest::newRow("not a number") << "geometry/x/1" << -1;
    QTest::newRow("other image") << "frame/3" << -1;
}

void tst_ActuatorGeometryImage::imageIds()
{
    QFETCH(QString, id);
    QFETCH(int, vehicle);
    QCOMPARE(GeometryImage::VehicleGeometryImageProvider::vehicleIdFromImageId(id), vehicle);
}

QTEST_MAIN(tst_ActuatorGeometryImage)
#include "tst_ActuatorGeometryImage.moc"
