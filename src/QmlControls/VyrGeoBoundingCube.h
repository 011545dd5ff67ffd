#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>

/// A geographic box with an altitude range. pointNW is the north-west corner with the highest
/// altitude, pointSE the south-east corner with the lowest. The reset state is an inverted box
/// of sentinel values that owners widen point by point with minimum and maximum; while any
/// sentinel remains the cube is invalid.
class VyrGeoBoundingCube : public QObject
{
    Q_OBJECT

public:
    VyrGeoBoundingCube(QObject* parent = nullptr);
    VyrGeoBoundingCube(const QGeoCoordinate& p1, const QGeoCoordinate& p2, QObject* parent = nullptr);
    VyrGeoBoundingCube(const VyrGeoBoundingCube& other);

    Q_PROPERTY(QGeoCoordinate pointNW MEMBER pointNW CONSTANT)
    Q_PROPERTY(QGeoCoordinate pointSE MEMBER pointSE CONSTANT)

    Q_INVOKABLE void                  reset();
    Q_INVOKABLE bool                  isValid() const;
    Q_INVOKABLE QGeoCoordinate        center() const;
    /// The cube's outline as a closed ring of five points; with 0 < clipTo < area() a square
    /// of clipTo square kilometres around the centre instead.
    Q_INVOKABLE QList<QGeoCoordinate> polygon2D(double clipTo) const;
    Q_INVOKABLE QList<QGeoCoordinate> polygon2D() const { return polygon2D(0.0); }
    /// Metres along the north edge.
    Q_INVOKABLE double width() const;
    /// Metres along the west edge.
    Q_INVOKABLE double height() const;
    /// Square kilometres.
    Q_INVOKABLE double area() const;
    /// Half the diagonal, in metres.
    Q_INVOKABLE double radius() const;

    VyrGeoBoundingCube& operator=(const VyrGeoBoundingCube& other);
    bool                operator==(const VyrGeoBoundingCube& other) const;
    bool                operator!=(const VyrGeoBoundingCube& other) const { return !(*this == other); }

    static const double MaxAlt;

    QGeoCoordinate pointNW;
    QGeoCoordinate pointSE;
};
