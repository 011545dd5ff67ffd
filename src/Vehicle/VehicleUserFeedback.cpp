#include "VehicleUserFeedback.h"

#include "AudioOutput.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QMetaObject>

#include <atomic>

VYR_LOGGING_CATEGORY(VehicleUserFeedbackLog, "VehicleUserFeedbackLog")

namespace {
std::atomic<VehicleUserFeedback*> installedFeedback{nullptr};
}

void VehicleUserFeedback::showAppMessage(const QString& text)
{
    VyrApplication* app = VyrApplication::instance();
    if (app) {
        app->showAppMessage(text);
    } else {
        qCDebug(VehicleUserFeedbackLog) << "No application to show:" << text;
    }
}

void VehicleUserFeedback::say(const QString& text)
{
    // The audio tool's say(QString) is reached through its meta-object, so that this file does
    // not depend on the audio tool's header layout beyond the class name.
    VyrApplication* app = VyrApplication::instance();
    AudioOutput* audio = (app && app->toolbox()) ? app->toolbox()->audioOutput() : nullptr;
    if (audio && audio->metaObject()->indexOfMethod("say(QString)") >= 0) {
        QMetaObject::invokeMethod(audio, "say", Qt::DirectConnection, Q_ARG(QString, text));
    } else {
        qCDebug(VehicleUserFeedbackLog) << "say:" << text;
    }
}

VehicleUserFeedback* VehicleUserFeedback::instance()
{
    static VehicleUserFeedback applicationFeedback;
    VehicleUserFeedback* feedback = installedFeedback.load();
    return feedback ? feedback : &applicationFeedback;
}

void VehicleUserFeedback::setInstance(VehicleUserFeedback* feedback)
{
    installedFeedback.store(feedback);
}
