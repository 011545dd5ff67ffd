#include "VyrTileCacheWorker.h"

// Export and import of tile sets into files of the tile cache's schema are not built yet: the
// tasks are answered with an error so that their requesters do not wait.

void VyrCacheWorker::_exportSets(VyrMapTask* task)
{
    task->setError(QStringLiteral("Exporting tile sets is not available"));
}

void VyrCacheWorker::_importSets(VyrMapTask* task)
{
    task->setError(QStringLiteral("Importing tile sets is not available"));
}
