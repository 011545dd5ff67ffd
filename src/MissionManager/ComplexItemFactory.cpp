/*
 * Keeps two process-wide lists, one of item kinds with their creator functions and one of landing
 * scans. Registration fills them, and the create and scan functions walk them in order and stop at
 * the first match, so registration must come before use.
 */
#include "ComplexItemFactory.h"

namespace {

struct Kind {
    QString                      patternName;
    QString                      complexItemType;
    ComplexItemFactory::Creator  creator;
};

QList<Kind>& kinds()
{
    // Built on the first call, so a registration made during static initialisation still finds a
    // ready list.
    static QList<Kind> list;
    return list;
}

QList<ComplexItemFactory::LandingScan>& scans()
{
    static QList<ComplexItemFactory::LandingScan> list;
    return list;
}

} // namespace

void ComplexItemFactory::registerKind(const QString& patternName, const QString& complexItemType, Creator creator)
{
    for (Kind& kind : kinds()) {
        // Either match is enough to replace an entry, which keeps its place in the list.
        // Registering a known type under a new name therefore makes the old name unknown to
        // createByName.
        if (kind.patternName == patternName || kind.complexItemType == complexItemType) {
            kind = Kind{ patternName, complexItemType, std::move(creator) };
            return;
        }
    }
    kinds().append(Kind{ patternName, complexItemType, std::move(creator) });
}

void ComplexItemFactory::registerLandingScan(LandingScan scan)
{
    // Unlike kinds, scans are not compared with those already there; one added twice is run twice
    // when nothing is found.
    scans().append(std::move(scan));
}

ComplexMissionItem* ComplexItemFactory::createByName(const QString& patternName, PlanMasterController* masterController, bool flyView)
{
    for (const Kind& kind : kinds()) {
        if (kind.patternName == patternName) {
            return kind.creator(masterController, flyView);
        }
    }
    return nullptr;
}

ComplexMissionItem* ComplexItemFactory::createByType(const QString& complexItemType, PlanMasterController* masterController, bool flyView)
{
    for (const Kind& kind : kinds()) {
        if (kind.complexItemType == complexItemType) {
            return kind.creator(masterController, flyView);
        }
    }
    return nullptr;
}

bool ComplexItemFactory::hasName(const QString& patternName)
{
    for (const Kind& kind : kinds()) {
        if (kind.patternName == patternName) {
            return true;
        }
    }
    return false;
}

bool ComplexItemFactory::scanForLandingPattern(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController)
{
    for (const LandingScan& scan : scans()) {
        // A scan may change visualItems, so the later ones are not run on a list that has just
        // been altered.
        if (scan(visualItems, flyView, masterController)) {
            return true;
        }
    }
    return false;
}
