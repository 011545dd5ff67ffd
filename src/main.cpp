#include "AppLogModel.h"
#include "CmdLineOptParser.h"
#include "SingleInstanceGuard.h"
#include "VyrGraphicsFallback.h"
#include "VyrApplication.h"
#include "TerrainQueryAnswerSource.h"
#include "VyrMapEngine.h"
#include "VyrMetaTypes.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <QtPlugin>

#include <cstdio>

// The map views' geo-service plugin ("Tarvelin") is linked in.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

namespace {

int _showSecondInstanceMessage(int argc, char* argv[])
{
    const QString text = QCoreApplication::translate("main",
        "A second instance of %1 is already running. Please close the other instance and try again.")
        .arg(QStringLiteral("Ostrevane"));
    // Also on standard error, for starts from a terminal or a script.
    std::fprintf(stderr, "%s\n", qPrintable(text));

    QApplication errorApp(argc, argv);
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("main", "Error"), text, QMessageBox::Ok);
    if (qEnvironmentVariableIsSet(SingleInstanceGuard::testKeyEnvironmentVariable)) {
        // Under the test suite nobody is there to press Ok.
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    }
    box.exec();
    return -1;
}

}

int main(int argc, char* argv[])
{
    SingleInstanceGuard guard(SingleInstanceGuard::keyInForce());
    if (!guard.claim()) {
        return _showSecondInstanceMessage(argc, argv);
    }

    bootTimeMsecs = QDateTime::currentMSecsSinceEpoch();

    previousMessageHandler = qInstallMessageHandler(logMessageHandler);
    AppLogModel::instance();

    qputenv("QT_OPENGL_BUGLIST", ":/opengl/resources/opengl/buglist.json");

    Qt::ApplicationAttribute openGLAttribute;
    if (openGLSwitchFromArguments(argc, argv, openGLAttribute)) {
        QCoreApplication::setAttribute(openGLAttribute);
    }

    vyrRegisterStartupMetaTypes();

    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    auto* app = new VyrApplication(argc, argv);

    // Before the first window: without OpenGL Qt Quick would abort.
    VyrGraphicsFallback::useSoftwareRendererWithoutOpenGL();

    qRegisterMetaType<QList<QPair<QByteArray, QByteArray>>>();

    app->_initCommon();
    // The map tile engine (tile cache and its worker) exists before any map is shown.
    VyrMapEngine::instance()->init();
    // Plan items and flight path segments get their terrain heights from the elevation tiles.
    TerrainQueryAnswerSource::install();
    app->_initUserInterface();

    const int exitCode = app->exec();

    delete app->qmlAppEngine();
    delete app->toolbox();
    delete app;
    VyrMapEngine::deleteInstance();

    qDebug() << "After app delete";

    guard.release();
    return exitCode;
}
