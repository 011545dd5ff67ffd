/*
 * Routes user texts, setup view requests and speech to the running application. Texts and speech
 * fall back to a log line when there is no application, while a setup view request is dropped.
 * instance() reads the installed pointer afresh on each call, so a replacement takes effect at the
 * next call.
 */
#include "VehicleUserFeedback.h"

#include "AudioOutput.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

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

void VehicleUserFeedback::showCriticalVehicleMessage(const QString& text)
{
    VyrApplication* app = VyrApplication::instance();
    if (app) {
        app->showCriticalVehicleMessage(text);
    } else {
        qCWarning(VehicleUserFeedbackLog) << "No critical vehicle message display:" << text;
    }
}

void VehicleUserFeedback::showSetupView()
{
    if (VyrApplication* app = VyrApplication::instance()) {
        QMetaObject::invokeMethod(app, &VyrApplication::showSetupView, Qt::QueuedConnection);
    }
}

void VehicleUserFeedback::say(const QString& text)
{
    VyrApplication* app = VyrApplication::instance();
    // The toolbox is tested as well as the application, so speech asked for while either of them
    // or the audio output is null ends in the log.
    AudioOutput* audio = (app && app->toolbox()) ? app->toolbox()->audioOutput() : nullptr;
    if (audio) {
        audio->say(text);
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
