/*
 * Draws a top view of a vehicle's actuators and remembers where the highlighted motors landed, so
 * that a position in the picture can be mapped back to a motor. Callers fill the records through
 * actuators(); an image request then passes from the engine's forwarding provider to the shared
 * instance, which decodes the vehicle id and draws. drawVehicle() also rebuilds the markers that
 * getHighlightedMotorIndexAtPos() tests. A position is therefore judged against the last drawing
 * and must be given in that drawing's pixels.
 */
#include "GeometryImage.h"

#include "VyrPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

using namespace GeometryImage;

namespace {

// Bounds the memory one request can take: at 4 bytes per pixel, 4096 by 4096 is 64 MiB.
constexpr int kMaxImageSide = 4096;

// The x arrow points up and the y arrow right, matching the mapping of pointOf() in drawVehicle().
void drawAxisIndicator(QPainter& p, const QPointF& origin, float fontSize, const QColor& color)
{
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(color);
    QFont font = p.font();
    font.setPixelSize(int(fontSize));
    p.setFont(font);
    const float length = 30.f;
    // Draws in a frame whose origin is the tip, with the shaft running down along +y. Adding 90
    // degrees fits this upright shape to the direction: the up arrow has d = (0, -30), so atan2
    // gives -90 and the rotation is 0; the right arrow gives 0 and is turned by 90.
    auto drawArrow = [&p, length](const QPointF& from, const QPointF& to) {
        p.save();
        p.translate(to);
        const QPointF d = to - from;
        p.rotate(qRadiansToDegrees(std::atan2(d.y(), d.x())) + 90.);
        p.drawLine(QPointF(0, 4), QPointF(0, length));
        const QPointF head[3] = {QPointF(-3, 8), QPointF(0, 0), QPointF(3, 8)};
        p.drawPolygon(head, 3);
        p.restore();
    };
    const QPointF xEnd = origin + QPointF(0, -length);
    const QPointF yEnd = origin + QPointF(length, 0);
    drawArrow(origin, xEnd);
    drawArrow(origin, yEnd);
    p.drawText(QRectF(xEnd.x() - 30, xEnd.y() - 30, 60, 30), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("x"));
    p.drawText(QRectF(yEnd.x(), yEnd.y() - 15, 30, 30), Qt::AlignLeft | Qt::AlignBaseline, QStringLiteral(" y"));
}

} // namespace

VehicleGeometryImageProvider* VehicleGeometryImageProvider::instance()
{
    static VehicleGeometryImageProvider* provider = new VehicleGeometryImageProvider();
    return provider;
}

namespace {
class EngineProvider : public QQuickImageProvider
{
public:
    EngineProvider() : QQuickImageProvider(QQmlImageProviderBase::Pixmap) {}
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        return VehicleGeometryImageProvider::instance()->requestPixmap(id, size, requestedSize);
    }
};
} // namespace

QQuickImageProvider* VehicleGeometryImageProvider::createEngineProvider()
{
    return new EngineProvider();
}

VehicleGeometryImageProvider::VehicleGeometryImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Pixmap)
    , _palette(new VyrPalette())
{
    _palette->setColorGroupEnabled(true);
}

// Defined here because the header only forward-declares VyrPalette, and unique_ptr needs the
// complete type to delete it.
VehicleGeometryImageProvider::~VehicleGeometryImageProvider() = default;

int VehicleGeometryImageProvider::vehicleIdFromImageId(const QString& id)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    // "geometry/3/1" gives 3, and parts after the id are ignored. "geometry" alone and
    // "geometry/x" both give -1.
    if (parts.size() < 2 || parts[0] != QLatin1String("geometry")) {
        return -1;
    }
    bool ok = false;
    const int vehicleId = parts[1].toInt(&ok);
    return ok ? vehicleId : -1;
}

QPixmap VehicleGeometryImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    // A side that is unset or not positive becomes 200 and is then limited, so a request for 5000
    // by 0 yields 4096 by 200.
    const QSize imageSize(qBound(1, requestedSize.width() > 0 ? requestedSize.width() : 200, kMaxImageSide),
                          qBound(1, requestedSize.height() > 0 ? requestedSize.height() : 200, kMaxImageSide));
    if (size) {
        *size = imageSize;
    }
    const int vehicleId = vehicleIdFromImageId(id);
    // The contains() test is needed before drawVehicle(), whose operator[] would insert an empty
    // record for an unknown id.
    if (vehicleId < 0 || !_vehicles.contains(vehicleId)) {
        QPixmap pixmap(imageSize);
        pixmap.fill(Qt::transparent);
        return pixmap;
    }
    return drawVehicle(vehicleId, imageSize);
}

QPixmap VehicleGeometryImageProvider::drawVehicle(int vehicleId, const QSize& imageSize)
{
    const int W = imageSize.width();
    const int H = imageSize.height();
    QPixmap pixmap(W, H);
    pixmap.fill(Qt::transparent);
    VehicleRecords& records = _vehicles[vehicleId];
    // Cleared ahead of the early returns, so a blank picture leaves no hit areas from an earlier
    // one.
    records.markers.clear();
    const QList<ActuatorGeometry>& actuators = records.actuators;

    if (actuators.size() < 2) {
        return pixmap;
    }
    float minX = actuators[0].position.x, maxX = minX, minY = actuators[0].position.y, maxY = minY;
    for (const ActuatorGeometry& g : actuators) {
        minX = qMin(minX, g.position.x);
        maxX = qMax(maxX, g.position.x);
        minY = qMin(minY, g.position.y);
        maxY = qMax(maxY, g.position.y);
    }
    const float spanX = maxX - minX;
    const float spanY = maxY - minY;
    // Both spans are divisors of the scale below, so actuators in a line along either axis give a
    // blank picture. The negated comparison also rejects NaN.
    if (!(spanX >= 0.0001f) || !(spanY >= 0.0001f)) {
        return pixmap;
    }

    QList<const ActuatorGeometry*> normalMotors;
    QList<const ActuatorGeometry*> coaxialMotors;
    QList<const ActuatorGeometry*> allMotors;
    // A motor closer than 0.03 to an earlier one in x and y counts as coaxial: (0.10, 0.10)
    // followed by (0.10, 0.11) is such a pair. List order decides which of them is the normal one.
    // The pointers refer into records.actuators, which must not change while drawing.
    for (const ActuatorGeometry& g : actuators) {
        if (g.type != ActuatorGeometry::Type::Motor) {
            continue;
        }
        bool coaxial = false;
        for (const ActuatorGeometry* earlier : qAsConst(allMotors)) {
            const float dx = earlier->position.x - g.position.x;
            const float dy = earlier->position.y - g.position.y;
            if (std::sqrt(dx * dx + dy * dy) < 0.03f) {
                coaxial = true;
                break;
            }
        }
        allMotors.append(&g);
        (coaxial ? coaxialMotors : normalMotors).append(&g);
    }

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // Leaves a margin of 5 on each side, plus 15 at the left and bottom for the axis indicator
    // when the image is not clearly wider than high. At 200 by 200, w and h become 175; with four
    // actuators D is 54.25, and spans of 0.3 give s = 120.75 / 0.3 = 402.5.
    float w = W - 10;
    float h = H - 10;
    float inset = 0;
    if (W < H + 60) {
        w -= 15;
        h -= 15;
        inset = 15;
    }
    const float D = qMin(w, h) * (actuators.size() > 6 ? 0.25f : 0.31f);
    // Height reserved below for the shifted coaxial discs, 0.44 of a disc diameter.
    const float E = coaxialMotors.isEmpty() ? 0.f : D * 0.4f * 1.1f;
    const float s = qMin((w - D) / spanY, (h - E - D) / spanX);
    const float cx = w * 0.5f + inset + 5 - (maxY + minY) * 0.5f * s;
    const float cy = (h - E) * 0.5f + 5 + (maxX + minX) * 0.5f * s;
    // Vehicle x goes up and y goes right, hence the minus sign. The vehicle's own (0, 0) lands on
    // (cx, cy), where the arms and the body are drawn.
    auto pointOf = [cx, cy, s](const ActuatorGeometry& g) {
        return QPointF(cx + g.position.y * s, cy - g.position.x * s);
    };

    const QColor grey(150, 150, 150, 255);
    const QColor red(255, 68, 43, 200);
    const QColor textColor = _palette->text();
    const bool darkTheme = VyrPalette::globalTheme() == VyrPalette::Dark;

    p.setPen(QPen(grey, 6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (const ActuatorGeometry* g : qAsConst(normalMotors)) {
        p.drawLine(QPointF(cx, cy), pointOf(*g));
    }
    p.setPen(QPen(grey, 1));
    p.setBrush(grey);
    const float body = D * 0.8f;
    p.drawRoundedRect(QRectF(cx - body / 2, cy - body / 2, body, body), 6, 6);

    p.setPen(Qt::NoPen);
    p.setBrush(red);
    const QPointF triangle[3] = {QPointF(cx - D / 8, cy + D / 4), QPointF(cx, cy - D / 4), QPointF(cx + D / 8, cy + D / 4)};
    p.drawPolygon(triangle, 3);

    drawAxisIndicator(p, QPointF(7.5, H - 7.5), 15, textColor);

    auto drawMotor = [&](const ActuatorGeometry& g, float e, bool coaxial) {
        const bool cw = g.spinDirection == ActuatorGeometry::SpinDirection::ClockWise;
        const QColor disc = cw ? QColor(21, 158, 31, 200) : QColor(78, 195, 232, 200);
        QColor arrow = disc;
        arrow.setAlpha(255);
        arrow = darkTheme ? arrow.lighter(130) : arrow.darker(200);

        QPointF pt = pointOf(g);
        pt.ry() += e;
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(pt, D / 2, D / 2);

        // A coaxial disc is shifted down by e and mostly covered, so its label goes into the strip
        // of height e that sticks out below the upper disc.
        const QRectF labelBox = coaxial ? QRectF(pt.x() - D / 2, pt.y() + D / 2 - e, D, e)
                                        : QRectF(pt.x() - D / 2, pt.y() - D / 2, D, D);
        if (g.renderOptions.highlight) {
            const float radius = (coaxial ? D * 0.4f : D) / 2;
            p.setBrush(red);
            p.drawEllipse(labelBox.center(), radius, radius);
            records.markers.append({g.type, g.index, labelBox.center(), radius});
        }
        QFont font = p.font();
        font.setPixelSize(qMax(1, int(D * 0.4f)));
        p.setFont(font);
        p.setPen(textColor);
        p.drawText(labelBox, Qt::AlignCenter, QString::number(g.index + g.labelIndexOffset));

        p.setPen(QPen(arrow, 2.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(arrow);
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock, while
        // rotate() turns clockwise. The 25 degree turn thus centres the 50 degree arc on its base
        // angle. m flips the arrowhead to the spin direction. The coaxial bases of 30 and 150 keep
        // both arcs in the visible lower half.
        const float m = cw ? -1.f : 1.f;
        const float bases[2] = {coaxial ? 30.f : 0.f, coaxial ? 150.f : 180.f};
        for (float base : bases) {
            p.save();
            p.translate(pt);
            p.rotate(base + (cw ? 25.f : -25.f));
            const QRectF arcRect(-D / 2, -D / 2, D, D);
            p.setBrush(Qt::NoBrush);
            p.drawArc(arcRect, 0, int((cw ? 50 : -50) * 16));
            p.setBrush(arrow);
            const QPointF head[3] = {QPointF(D / 2 - 3, m * 3.75), QPointF(D / 2 + 3, m * 3.75), QPointF(D / 2, -m * 3.75)};
            p.drawPolygon(head, 3);
            p.restore();
        }
    };
    // Coaxial motors go first so that the normal discs are painted over them.
    for (const ActuatorGeometry* g : qAsConst(coaxialMotors)) {
        drawMotor(*g, E, true);
    }
    for (const ActuatorGeometry* g : qAsConst(normalMotors)) {
        drawMotor(*g, 0.f, false);
    }
    return pixmap;
}

int VehicleGeometryImageProvider::getHighlightedMotorIndexAtPos(int vehicleId, const QPointF& position)
{
    int found = -1;
    int hits = 0;
    for (const MotorMarker& marker : _vehicles[vehicleId].markers) {
        if (marker.type != ActuatorGeometry::Type::Motor) {
            continue;
        }
        const QPointF d = marker.position - position;
        if (std::sqrt(d.x() * d.x() + d.y() * d.y()) < marker.radius) {
            found = marker.index;
            ++hits;
        }
    }
    // Overlapping hit areas are ambiguous, so two hits give -1 just as none does.
    return hits == 1 ? found : -1;
}
