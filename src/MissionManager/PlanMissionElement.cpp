#include "PlanMissionElement.h"

#include <QDebug>
