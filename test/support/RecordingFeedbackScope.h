#pragma once

#include "VehicleTestFixture.h"

#include <QCoreApplication>
#include <QEvent>

/// Per-test set-up for tests of objects that report to the user: the recorder, cleared, becomes the
/// user feedback in init(); cleanup() removes it and deletes what the test left to deleteLater().
namespace RecordingFeedbackScope {

inline void init(RecordingUserFeedback& feedback)
{
    feedback.clear();
    VehicleUserFeedback::setInstance(&feedback);
}

inline void cleanup()
{
    VehicleUserFeedback::setInstance(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace RecordingFeedbackScope
