/*
 * Registers the fact classes as QML types when setToolbox runs, which must come before a page
 * imports the module. QML can name FactGroup but not create one; an attempt fails with
 * "ReferenceOnly".
 */
#include "FactSystem.h"

#include "Fact.h"
#include "FactGroup.h"
#include "FactMetaData.h"
#include "FactPanelController.h"

#include <QtQml>

const char* FactSystem::kQmlUri = "Tarvelin.FactSystem";

FactSystem::FactSystem(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void FactSystem::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    qmlRegisterType<Fact>(kQmlUri, 1, 0, "Fact");
    qmlRegisterType<FactMetaData>(kQmlUri, 1, 0, "FactMetaData");
    qmlRegisterType<FactPanelController>(kQmlUri, 1, 0, "FactPanelController");
    qmlRegisterUncreatableType<FactGroup>(kQmlUri, 1, 0, "FactGroup", QStringLiteral("ReferenceOnly"));
}
