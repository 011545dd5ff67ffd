#pragma once

// Parsed events travel in signals as shared pointers, under the meta-type name "ParsedEvent".

#include "EventsParser.h"

#include <QMetaType>
#include <QSharedPointer>

Q_DECLARE_METATYPE(QSharedPointer<events::parser::ParsedEvent>)
