#pragma once

#include "VyrToolbox.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

/// Airspace restrictions, weather, rule sets and flight permits for the fly and plan views. The
/// ground station has no airspace service: the provider is "None", the airspace display stays
/// off and regions of interest are ignored. The views bind to it through the QML global object.
class AirspaceManager : public VyrTool
{
    Q_OBJECT
    Q_PROPERTY(QString  providerName    READ providerName    CONSTANT)
    Q_PROPERTY(QObject* weatherInfo     READ placeholder     CONSTANT)
    Q_PROPERTY(QObject* advisories      READ placeholder     CONSTANT)
    Q_PROPERTY(QObject* ruleSets        READ placeholder     CONSTANT)
    Q_PROPERTY(QObject* airspaces       READ placeholder     CONSTANT)
    Q_PROPERTY(QObject* flightPlan      READ placeholder     CONSTANT)
    Q_PROPERTY(bool     airspaceVisible READ airspaceVisible NOTIFY airspaceVisibleChanged)

public:
    AirspaceManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    virtual QString providerName() const { return QStringLiteral("None"); }
    virtual bool    airspaceVisible() const { return false; }

    /// The one empty object behind weatherInfo, advisories, ruleSets, airspaces and flightPlan.
    QObject* placeholder() const { return _placeholder; }

    /// A region of interest of the map: there is no service to tell about it.
    Q_INVOKABLE void setROI(const QGeoCoordinate& pointNW, const QGeoCoordinate& pointSE, bool planView,
                            bool reset = false);

signals:
    void airspaceVisibleChanged();

private:
    QObject* _placeholder = nullptr;
};
