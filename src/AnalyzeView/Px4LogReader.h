#pragma once

#include "CaptureRecord.h"

#include <QByteArray>
#include <QList>

/// Reads the camera triggers of a px4log flight log held in memory, each with the global
/// position message that follows it. Never reads past the file; a message that does not fit
/// into its own declared length is skipped. No state, no signals.
class Px4LogReader
{
public:
    /// Appends one record per accepted trigger (time always 0); always true.
    bool readCaptureRecords(QByteArray& log, QList<CaptureRecord*>& records);

    static constexpr int kSequenceWindow = 20;
};
