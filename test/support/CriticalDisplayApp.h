#pragma once

#include <QApplication>
#include <QStringList>

/// Stands in for the application object in tests: receives the critical vehicle texts that
/// the status-text handler passes on.
class CriticalDisplayApp : public QApplication
{
    Q_OBJECT

public:
    CriticalDisplayApp(int& argc, char** argv) : QApplication(argc, argv) {}

    QStringList shown;

public slots:
    void showCriticalVehicleMessage(QString message) { shown.append(message); }
};
