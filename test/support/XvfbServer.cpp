#include "XvfbServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QCoreApplication>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

int keepIfGraphicsDriver(struct dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libLLVM") || std::strstr(name, "libgallium")
                 || std::strstr(name, "libGLX_mesa") || std::strstr(name, "libglapi"))) {
        // Loaded already: this only marks the module as never to be unloaded.
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

void keepLoadedGraphicsDrivers()
{
    dl_iterate_phdr(keepIfGraphicsDriver, nullptr);
}

} // namespace

void keepGraphicsDriversForLeakReport()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Post routines run as the application object goes, before the platform plugin
        // closes its X connection.
        qAddPostRoutine(keepLoadedGraphicsDrivers);
    }
}
#else
void keepGraphicsDriversForLeakReport() {}
#endif

std::unique_ptr<QProcess> startXvfb()
{
    keepGraphicsDriversForLeakReport();
    for (int display = 90; display < 190; display++) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))) {
            continue;
        }
        std::unique_ptr<QProcess> xvfb(new QProcess);
        xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // "-terminate": the server ends with its last client, also when this test dies.
        xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                            QStringLiteral("-terminate")});
        if (!xvfb->waitForStarted(5000)) {
            return nullptr;
        }
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && xvfb->state() == QProcess::Running && !QFile::exists(socket)) {
            xvfb->waitForFinished(50);
        }
        // Ours only when the display's lock names our server (another one may have won it).
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display));
        const bool ours = lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toLongLong() == xvfb->processId();
        if (xvfb->state() == QProcess::Running && QFile::exists(socket) && ours) {
            qputenv("DISPLAY", QStringLiteral(":%1").arg(display).toLatin1());
            return xvfb;
        }
        // Another server took the number meanwhile: try the next.
        xvfb->kill();
        xvfb->waitForFinished(2000);
    }
    return nullptr;
}
