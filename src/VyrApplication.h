#pragma once

#include "ProtocolTimeSource.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QMap>
#include <QMetaMethod>
#include <QPair>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QTranslator>

#include <functional>

class AppSettings;
class GPSRTKFactGroup;
class QQmlApplicationEngine;
class QQuickWindow;
class VyrToolbox;

/// Milliseconds since the Unix epoch, taken by main right after the single-instance guard.
extern qint64 bootTimeMsecs;

/// The one application object. Its constructor is the first boot phase (command line,
/// names, settings store and its reset rules, logging rules, translations, toolbox);
/// _initCommon and _initUserInterface follow, driven by main.
class VyrApplication : public QApplication
{
    Q_OBJECT

public:
    /// settingsFolder: when not empty, the INI settings store lives in this folder instead of
    /// the user's configuration folder (tests point it at a temporary folder).
    VyrApplication(int& argc, char* argv[], const QString& settingsFolder = QString());
    ~VyrApplication() override;

    static VyrApplication* instance() { return _app; }

    /// Unit-test mode: off in normal runs; test programs switch it on so that nothing of theirs
    /// reaches outside services (the latest-stable firmware check is skipped).
    static bool runningUnitTests();
    static void setRunningUnitTests(bool running);

    static constexpr int settingsVersion = 9;
    static constexpr const char* settingsVersionKey = "SettingsVersion";
    static constexpr const char* deleteAllSettingsKey = "DeleteAllSettingsNextBoot";
    static constexpr const char* rootWindowUrl = "qrc:/qml/MainRootWindow.qml";

    VyrToolbox*             toolbox() const             { return _toolbox; }
    /// The RTK base station's connection and survey-in state; deleted after the toolbox.
    GPSRTKFactGroup*        gpsRtkFactGroup() const     { return _gpsRtkFactGroup; }
    QQmlApplicationEngine*  qmlAppEngine() const        { return _qmlAppEngine; }
    bool                    fakeMobile() const          { return _fakeMobile; }
    bool                    logOutput() const           { return _logOutput; }
    bool                    isBluetoothAvailable() const { return _bluetoothAvailable; }
    QTranslator*            jsonTranslator()            { return &_jsonTranslator; }

    QObject*      _rootObject() const;
    QQuickWindow* mainRootWindow();

    void setLanguage();
    void _initCommon();
    bool _initUserInterface();

    static QString cachedParameterMetaDataFile();
    static QString cachedAirframeMetaDataFile();

    /// Applies the start-up reset rules to the settings store: clear everything on request or
    /// when "DeleteAllSettingsNextBoot" is present, clear on a settings version change, then
    /// write the current version; with clearCache remove the cached metadata files and the
    /// parameter cache. Returns true when the settings were reset for a version change.
    static bool applySettingsResetRules(bool clearSettings, bool clearCache);

    /// The application settings' save folders; empty before the settings groups exist.
    QString telemetrySavePath() const;
    QString crashSavePath() const;
    /// True once the application settings exist (during the toolbox wiring they may not yet).
    bool saveFoldersKnown() const { return _appSettings() != nullptr; }

    /// Records a missing parameter; the collected list is shown 1000 ms after the last note.
    void noteMissingParameter(int componentId, const QString& name);

    /// Adds a signal whose queued deliveries are compressed to one pending call per sender.
    void registerCompressedSignal(QMetaMethod method);

    /// Replaces the clock used for the reboot-message throttle and telemetry file names.
    void setClockForTesting(std::function<QDateTime()> clock) { _clock = std::move(clock); }
    QTimer* missingParameterTimerForTesting() { return &_missingParamsDelayedDisplayTimer; }

    /// Meta-object -> indices of its signals whose queued deliveries are compressed. Written on
    /// the GUI thread, read by compressEvent in any posting thread: guarded by a read-write lock,
    /// held only for the lookup or insertion (never while posting an event).
    class CompressedSignalList
    {
    public:
        void add(const QMetaMethod& method);
        bool contains(const QMetaObject* metaObject, int signalIndex) const;
        /// The signal's index among all signals of its class, inherited ones included (the index
        /// queued meta-call events carry); -1 with a warning for a method that is no signal.
        static int _signalIndex(const QMetaMethod& method);

    private:
        mutable QReadWriteLock                  _lock;
        QMap<const QMetaObject*, QSet<int>>     _signalMap;
    };

signals:
    void checkForLostLogFiles();
    void languageChanged(const QLocale locale);

public slots:
    void informationMessageBoxOnMainThread(const QString& title, const QString& msg);
    void warningMessageBoxOnMainThread(const QString& title, const QString& msg);
    void criticalMessageBoxOnMainThread(const QString& title, const QString& msg);
    void showSetupView();
    void qmlAttemptWindowClose();
    void saveTelemetryLogOnMainThread(const QString tempLogfile);
    bool checkTelemetrySavePathOnMainThread();
    QLocale getCurrentLanguage() { return _locale; }
    void showCriticalVehicleMessage(const QString& message);
    void showAppMessage(const QString& message, const QString& title = QString());
    void showRebootAppMessage(const QString& message, const QString& title = QString());

    // The RTK base station's state into the GPS-RTK facts (connected to GPSManager's signals).
    void _onGPSConnect();
    void _onGPSDisconnect();
    void _gpsSurveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude,
                            bool valid, bool active);
    void _gpsNumSatellites(int numSatellites);

private slots:
    void _missingParamsDisplay();
    void _showDelayedAppMessages();

protected:
    bool event(QEvent* e) override;
    /// Runs in the posting thread with the receiving thread's posted-event list locked: a queued
    /// call of a registered signal replaces the pending call with the same sender, signal and
    /// target slot, keeping its place in the queue (VyrApplicationCompressEvent.cpp).
    bool compressEvent(QEvent* event, QObject* receiver, QPostEventList* postedEvents) override;

private:
    AppSettings* _appSettings() const;
    QString _telemetrySavePathError() const;
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

    static VyrApplication* _app;

    QTimer                          _missingParamsDelayedDisplayTimer;
    QList<QPair<int, QString>>      _missingParams;
    QQmlApplicationEngine*          _qmlAppEngine = nullptr;
    bool                            _logOutput = false;
    bool                            _fakeMobile = false;
    bool                            _settingsUpgraded = false;
    VyrToolbox*                     _toolbox = nullptr;
    GPSRTKFactGroup*                _gpsRtkFactGroup = nullptr;
    QPointer<QQuickWindow>          _mainRootWindow;   // cleared when the engine deletes it
    bool                            _bluetoothAvailable = false;
    QTranslator                     _vyrTranslatorSourceCode;
    QTranslator                     _jsonTranslator;
    QTranslator                     _vyrTranslatorQtLibs;
    QLocale                         _locale;
    QList<QPair<QString, QString>>  _delayedAppMessages;
    CompressedSignalList            _compressedSignals;
    ProtocolElapsedTimer            _lastRebootMessage;   ///< the last reboot notice, shown or not
    std::function<QDateTime()>      _clock;
};
