#pragma once

/// Qt Quick draws with OpenGL by default and aborts when no OpenGL context can be made (no
/// GPU driver, a remote session, a plain offscreen platform). These helpers let the program
/// start everywhere: without OpenGL it draws with Qt Quick's software renderer.
namespace VyrGraphicsFallback {

/// True when an OpenGL context can be created and made current on an offscreen surface.
/// Needs the GUI application object.
bool openGLAvailable();

/// Chooses Qt Quick's software renderer, with a logged notice, when OpenGL is not available
/// and the user did not choose a renderer (QT_QUICK_BACKEND, QMLSCENE_DEVICE). Call after
/// the GUI application object exists and before the first Qt Quick window. Answers whether
/// the software renderer was chosen.
bool useSoftwareRendererWithoutOpenGL();

} // namespace VyrGraphicsFallback
