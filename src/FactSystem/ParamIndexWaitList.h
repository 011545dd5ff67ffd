#pragma once

#include <QBitArray>
#include <QHash>
#include <QString>

/// The parameter indices of one component still to be received, each with its retry count.
/// A component announces its parameter count in its first PARAM_VALUE; the count is outside
/// input (up to 65535), so the list costs one bit per announced index and keeps retry counts
/// only for the indices that have been re-requested.
class ParamIndexWaitList
{
public:
    /// Every index from 0 to count-1 waits with retry count 0 (indices already waiting are reset).
    void    arm(int count);

    bool    contains(int index) const;
    /// Removes the index; false when it was not waiting.
    bool    remove(int index);
    void    clear();
    int     count() const   { return _count; }
    bool    isEmpty() const { return _count == 0; }

    int     retryCount(int index) const { return _retries.value(index, 0); }
    /// Adds one to the index's retry count and answers the new count.
    int     incrementRetry(int index);

    /// The lowest waiting index at or above from, or -1.
    int     nextWaiting(int from) const;

    /// "QMap(" followed by "(index, retries)" for the lowest maxEntries waiting indices, a note of
    /// how many more wait when there are more, and ")".
    QString dump(int maxEntries) const;

private:
    QBitArray           _waiting;
    int                 _count = 0;
    QHash<int, int>     _retries;
};
