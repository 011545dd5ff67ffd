/*
 * Answers credential requests from a map. Each request is wrapped in a closure that looks at mode
 * and secrets when it runs, not when the request is made; it runs before read() or write()
 * returns, or waits in the queue. A held write therefore changes nothing in secrets until
 * release().
 */
#include "FakeSecretStore.h"

void FakeSecretStore::read(const QString& key, ReadCallback callback)
{
    reads++;
    auto answer = [this, key, callback] {
        if (mode == NoStore) {
            callback(Unavailable, QString());
        } else if (secrets.contains(key)) {
            callback(Ok, secrets.value(key));
        } else {
            callback(NotFound, QString());
        }
    };
    if (mode == HoldAnswers) {
        _pending.append(answer);
    } else {
        answer();
    }
}

void FakeSecretStore::write(const QString& key, const QString& value, WriteCallback callback)
{
    writes++;
    auto answer = [this, key, value, callback] {
        if (mode == NoStore) {
            callback(Unavailable);
        } else {
            secrets.insert(key, value);
            callback(Ok);
        }
    };
    if (mode == HoldAnswers) {
        _pending.append(answer);
    } else {
        answer();
    }
}

void FakeSecretStore::release()
{
    // Working on a copy lets a callback make new requests without disturbing the loop.
    const QList<std::function<void()>> pending = _pending;
    _pending.clear();
    const Mode held = mode;
    mode = AnswerNow;
    for (const auto& answer : pending) {
        answer();
    }
    // After holding, the store goes on answering at once; a NoStore mode set meanwhile is
    // restored, though the held answers ran as AnswerNow.
    mode = held == HoldAnswers ? AnswerNow : held;
}
