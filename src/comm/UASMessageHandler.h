#pragma once

#include "VyrToolbox.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>

class MultiVehicleManager;
class UASMessage;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(UASMessageHandlerLog)

/// Collects the status texts of the active vehicle, formatted for display, counts them by
/// severity and passes texts of severity 0 to 3 to the critical vehicle message display.
/// The list keeps the last maxMessages texts; the same text from the same component with the
/// same severity is taken at most maxRepeats times per repeatWindowMSecs (on the protocol time
/// source), further repeats in that time are left out.
class UASMessageHandler : public VyrTool
{
    Q_OBJECT

public:
    UASMessageHandler(VyrApplication* app, VyrToolbox* toolbox);
    ~UASMessageHandler() override;

    void setToolbox(VyrToolbox* toolbox) override;

    /// Empties the list and resets the counters; the latest error stays.
    void clearMessages();

    /// The messages, oldest first.
    const QList<UASMessage*>& messages() const { return _messages; }

    static constexpr int    maxMessages       = 3000;
    static constexpr int    maxRepeats        = 5;
    static constexpr qint64 repeatWindowMSecs = 10000;

    /// Each answers its counter and sets it to 0.
    int takeErrorCount();
    int takeWarningCount();
    int takeNormalCount();

    QString latestError();

    /// Switches on passing texts of severity 0 to 3 to the critical vehicle message display.
    void enableCriticalMessageForwarding() { _showErrorsInToolbar = true; }

signals:
    void textMessageReceived(UASMessage* message);
    void textMessageCountChanged(int count);

public slots:
    /// A status text: plain text, escaped for the display line.
    void handleTextMessage(int uasid, int componentid, int severity, QString text);
    /// A text that is rich text already (a rendered event).
    void handleRichTextMessage(int uasid, int componentid, int severity, QString richText);
    void _activeVehicleChanged(Vehicle* vehicle);

private:
    /// Lists one message: text for the plain displays, richText for the display line.
    void _handleMessage(int componentid, int severity, const QString& text, const QString& richText, bool showCritical = true);

    // Vehicle access, kept in one place.
    bool _activeVehicleIsPX4() const;
    void _connectVehicle(Vehicle* vehicle);
    void _disconnectVehicle(Vehicle* vehicle);
    // The application's critical vehicle message display.
    void _showCriticalVehicleMessage(const QString& text);

    Vehicle*             _activeVehicle        = nullptr;
    int                  _activeComponent      = -1;
    bool                 _multiComp            = false;
    bool _isRepeat(int componentid, int severity, const QString& text);

    QList<UASMessage*>   _messages;
    struct Repeats {
        qint64 windowStart = 0;
        int    shown       = 0;
    };
    QHash<QString, Repeats> _repeats;      ///< recent texts: when their window began, copies taken
    QMutex               _mutex;
    int                  _errorCount           = 0;
    int                  _warningCount         = 0;
    int                  _normalCount          = 0;
    QString              _latestError;
    bool                 _showErrorsInToolbar  = false;
    MultiVehicleManager* _multiVehicleManager  = nullptr;
};
