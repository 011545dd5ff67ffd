/*
 * Probes for a working OpenGL context and, when there is none, switches Qt Quick to its software
 * renderer.
 */
#include "VyrGraphicsFallback.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace VyrGraphicsFallback {

bool openGLAvailable()
{
    QOpenGLContext context;
    if (!context.create()) {
        return false;
    }
    QOffscreenSurface surface;
    // The surface takes the format the context really got, as makeCurrent() needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        return false;
    }
    context.doneCurrent();
    return true;
}

bool useSoftwareRendererWithoutOpenGL()
{
    // Checked first, so a preset renderer also skips the probe.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE")) {
        return false;   // the user's choice stands
    }
    if (openGLAvailable()) {
        return false;
    }
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    qWarning() << "OpenGL is not available: drawing with the software renderer of Qt Quick";
    return true;
}

} // namespace VyrGraphicsFallback
