// Compression of queued signal deliveries. This is the only file of the application that reads
// Qt's private event types (the posted-event list and the queued meta-call event); the build
// gives it, and only it, Qt Core's private include folder. The layouts used here are those of
// the Qt 5.15 build the application is compiled against.

#include "VyrApplication.h"

#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

namespace {

// Reads a private data member through a pointer-to-member formed in an explicit instantiation,
// where access checks do not apply. Nothing is written through it.
template <typename Tag, auto Member>
struct PrivateMember
{
    friend auto privateMember(Tag) { return Member; }
};

struct MetaCallEventData {};
auto privateMember(MetaCallEventData);
template struct PrivateMember<MetaCallEventData, &QMetaCallEvent::d>;

struct MetaCallEventSemaphore {};
auto privateMember(MetaCallEventSemaphore);
template struct PrivateMember<MetaCallEventSemaphore, &QAbstractMetaCallEvent::semaphore_>;

/// The slot object of a functor or member-pointer connection; null for index-based connections.
/// All of those carry the same method id, so this is what tells their target slots apart.
const QtPrivate::QSlotObjectBase* slotObject(const QMetaCallEvent* event)
{
    return (event->*privateMember(MetaCallEventData{})).slotObj_;
}

/// True for a blocking queued delivery: its sender waits until the slot has run.
bool isBlocking(const QMetaCallEvent* event)
{
    return (event->*privateMember(MetaCallEventSemaphore{})) != nullptr;
}

bool sameTarget(const QMetaCallEvent* a, const QMetaCallEvent* b)
{
    return a->id() == b->id() && slotObject(a) == slotObject(b);
}

}

bool VyrApplication::compressEvent(QEvent* event, QObject* receiver, QPostEventList* postedEvents)
{
    if (event->type() != QEvent::MetaCall) {
        return QApplication::compressEvent(event, receiver, postedEvents);
    }

    // Every MetaCall event is a QAbstractMetaCallEvent, but not every one is a queued signal.
    const auto* metaCall = dynamic_cast<const QMetaCallEvent*>(event);
    if (!metaCall || !metaCall->sender() || isBlocking(metaCall)) {
        return QApplication::compressEvent(event, receiver, postedEvents);
    }

    // A signal registered on a class is compressed for senders of every class derived from it;
    // the signal index is the same in all of them.
    const int signalIndex = metaCall->signalId();
    bool registered = false;
    for (const QMetaObject* metaObject = metaCall->sender()->metaObject(); metaObject && !registered;
         metaObject = metaObject->superClass()) {
        registered = _compressedSignals.contains(metaObject, signalIndex);
    }
    if (!registered) {
        return QApplication::compressEvent(event, receiver, postedEvents);
    }

    // Qt holds the receiving thread's posted-event list locked while this runs. Entries whose
    // event is null have been delivered or removed already.
    for (int i = 0; i < postedEvents->size(); ++i) {
        const QPostEvent& posted = postedEvents->at(i);
        if (posted.receiver != receiver || !posted.event || posted.event->type() != QEvent::MetaCall) {
            continue;
        }
        auto* queued = dynamic_cast<QMetaCallEvent*>(posted.event);
        if (!queued || queued->sender() != metaCall->sender() || queued->signalId() != signalIndex
            || !sameTarget(queued, metaCall) || isBlocking(queued)) {
            continue;
        }
        // The new event takes the queued one's place, state included: it is marked as posted
        // and the old one as not posted any more, so that deleting it does not try to take it
        // out of a posted-event list (which would lock the list Qt holds already).
        static_cast<QEvent&>(*event) = static_cast<const QEvent&>(*queued);
        static_cast<QEvent&>(*queued) = QEvent(queued->type());
        const_cast<QPostEvent&>(posted).event = event;
        delete queued;
        return true;
    }
    return false;
}
