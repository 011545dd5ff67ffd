/*
 * Keeps one bit per index and, beside it, the number of set bits, so that count() and isEmpty()
 * need no scan. arm sets bits, remove and clear reset them, and each of the three keeps the count
 * and the retry table in step.
 */
#include "ParamIndexWaitList.h"

void ParamIndexWaitList::arm(int count)
{
    if (count <= 0) {
        return;
    }
    if (_waiting.size() < count) {
        _waiting.resize(count);
    }
    _waiting.fill(true, 0, count);
    // Counted afresh because indices past count may still wait: with index 8 waiting, arm(5) gives
    // 6.
    _count = _waiting.count(true);
    for (auto it = _retries.begin(); it != _retries.end();) {
        if (it.key() < count) {
            it = _retries.erase(it);
        } else {
            ++it;
        }
    }
}

bool ParamIndexWaitList::contains(int index) const
{
    return index >= 0 && index < _waiting.size() && _waiting.testBit(index);
}

bool ParamIndexWaitList::remove(int index)
{
    if (!contains(index)) {
        return false;
    }
    _waiting.clearBit(index);
    --_count;
    _retries.remove(index);
    return true;
}

void ParamIndexWaitList::clear()
{
    _waiting.fill(false);
    _count = 0;
    _retries.clear();
}

int ParamIndexWaitList::incrementRetry(int index)
{
    // A missing entry starts at 0, so the first call answers 1.
    return ++_retries[index];
}

int ParamIndexWaitList::nextWaiting(int from) const
{
    if (_count == 0) {
        return -1;
    }
    for (int index = qMax(from, 0); index < _waiting.size(); ++index) {
        if (_waiting.testBit(index)) {
            return index;
        }
    }
    return -1;
}

QString ParamIndexWaitList::dump(int maxEntries) const
{
    QString text = QStringLiteral("QMap(");
    int shown = 0;
    for (int index = nextWaiting(0); index >= 0 && shown < maxEntries; index = nextWaiting(index + 1)) {
        text += QStringLiteral("(%1, %2)").arg(index).arg(retryCount(index));
        ++shown;
    }
    if (_count > shown) {
        text += QStringLiteral("... %1 more").arg(_count - shown);
    }
    return text + QLatin1Char(')');
}
