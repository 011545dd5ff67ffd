#include "VyrVehicleAccess.h"

#include "VyrApplication.h"

namespace {

// The application's own access. The vehicle core is not part of the program yet, so there
// is never an active or offline vehicle and no parameter exists; missing parameters go to
// the application's list.
class ApplicationVehicleAccess : public VyrVehicleAccess
{
public:
    QObject*       activeVehicle() override                                   { return nullptr; }
    QObject*       offlineEditingVehicle() override                           { return nullptr; }
    QObject*       uas(QObject*) override                                     { return nullptr; }
    QObject*       autopilotPlugin(QObject*) override                         { return nullptr; }
    QGeoCoordinate coordinate(QObject*) override                              { return QGeoCoordinate(); }
    int            defaultComponentId(QObject*) override                      { return 1; }
    bool           parameterExists(QObject*, int, const QString&) override    { return false; }
    Fact*          getParameter(QObject*, int, const QString&) override       { return nullptr; }
    void           refreshParameter(QObject*, int, const QString&) override   {}
    void           connectRcChannels(QObject*, QObject*) override             {}
    void           noteMissingParameter(int componentId, const QString& name) override
    {
        if (VyrApplication* app = VyrApplication::instance()) {
            app->noteMissingParameter(componentId, name);
        }
    }
};

ApplicationVehicleAccess s_applicationAccess;
VyrVehicleAccess*        s_access = &s_applicationAccess;

} // namespace

VyrVehicleAccess::~VyrVehicleAccess() = default;

VyrVehicleAccess* VyrVehicleAccess::instance()
{
    return s_access;
}

void VyrVehicleAccess::setInstance(VyrVehicleAccess* access)
{
    s_access = access ? access : &s_applicationAccess;
}
