#pragma once

#include <QObject>
#include <QString>

/// The optical data of one survey camera: sensor and image size, focal length, orientation and
/// the shortest time between two pictures. Survey planning computes image footprints and ground
/// resolution from it. All values are fixed when the object is made.
class CameraMetaData : public QObject
{
    Q_OBJECT

public:
    CameraMetaData(const QString& canonicalName,
                   const QString& brand,
                   const QString& model,
                   double         sensorWidth,
                   double         sensorHeight,
                   double         imageWidth,
                   double         imageHeight,
                   double         focalLength,
                   bool           landscape,
                   bool           fixedOrientation,
                   double         minTriggerInterval,
                   const QString& deprecatedTranslatedName,
                   QObject*       parent = nullptr);

    /// Never translated; identifies the camera in plans.
    Q_PROPERTY(QString  canonicalName               READ canonicalName              CONSTANT)
    /// The translated full name under which older plans named the camera; may be empty.
    Q_PROPERTY(QString  deprecatedTranslatedName    READ deprecatedTranslatedName   CONSTANT)
    Q_PROPERTY(QString  brand                       READ brand                      CONSTANT)
    Q_PROPERTY(QString  model                       READ model                      CONSTANT)
    Q_PROPERTY(double   sensorWidth                 READ sensorWidth                CONSTANT)   ///< mm
    Q_PROPERTY(double   sensorHeight                READ sensorHeight               CONSTANT)   ///< mm
    Q_PROPERTY(double   imageWidth                  READ imageWidth                 CONSTANT)   ///< pixels
    Q_PROPERTY(double   imageHeight                 READ imageHeight                CONSTANT)   ///< pixels
    Q_PROPERTY(double   focalLength                 READ focalLength                CONSTANT)   ///< mm
    Q_PROPERTY(bool     landscape                   READ landscape                  CONSTANT)
    Q_PROPERTY(bool     fixedOrientation            READ fixedOrientation           CONSTANT)
    /// Seconds; 0 means no limit is checked.
    Q_PROPERTY(double   minTriggerInterval          READ minTriggerInterval         CONSTANT)

    QString canonicalName() const               { return _canonicalName; }
    QString deprecatedTranslatedName() const    { return _deprecatedTranslatedName; }
    QString brand() const                       { return _brand; }
    QString model() const                       { return _model; }
    double  sensorWidth() const                 { return _sensorWidth; }
    double  sensorHeight() const                { return _sensorHeight; }
    double  imageWidth() const                  { return _imageWidth; }
    double  imageHeight() const                 { return _imageHeight; }
    double  focalLength() const                 { return _focalLength; }
    bool    landscape() const                   { return _landscape; }
    bool    fixedOrientation() const            { return _fixedOrientation; }
    double  minTriggerInterval() const          { return _minTriggerInterval; }

private:
    const QString   _canonicalName;
    const QString   _deprecatedTranslatedName;
    const QString   _brand;
    const QString   _model;
    const double    _sensorWidth;
    const double    _sensorHeight;
    const double    _imageWidth;
    const double    _imageHeight;
    const double    _focalLength;
    const bool      _landscape;
    const bool      _fixedOrientation;
    const double    _minTriggerInterval;
};
