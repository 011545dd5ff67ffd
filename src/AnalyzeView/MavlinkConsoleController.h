#pragma once

#include "VyrPalette.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QStringListModel>

class MultiVehicleManager;
#include "Vehicle.h"

/// A text terminal on the active vehicle's system shell. Typed lines go to the vehicle in
/// SERIAL_CONTROL messages for the shell device; the shell's output comes back the same way and
/// is laid out as lines (one row of the model per line, at most 500), honouring erase screen
/// (ESC[2J), cursor home (ESC[H) and erase line (ESC[K). Keeps a history of the last 100
/// commands. GUI thread only.
class MavlinkConsoleController : public QStringListModel
{
    Q_OBJECT

public:
    /// Serves the active vehicle of the program's vehicle manager.
    MavlinkConsoleController();
    /// Serves the active vehicle of the given manager (null: no vehicle ever).
    explicit MavlinkConsoleController(MultiVehicleManager* multiVehicleManager);
    ~MavlinkConsoleController() override;

    Q_PROPERTY(QString text READ _richText CONSTANT)

    Q_INVOKABLE void    sendCommand(QString command);
    Q_INVOKABLE QString historyUp(const QString& current);
    Q_INVOKABLE QString historyDown(const QString& current);
    /// Pastes the clipboard after command_pre: sends every complete line and answers the
    /// unfinished last one, which goes back into the input.
    Q_INVOKABLE QString handleClipboard(const QString& command_pre);

    static constexpr int kMaxLines          = 500;
    static constexpr int kMaxHistory        = 100;
    static constexpr int kChunkSize         = 70;     ///< data bytes of one SERIAL_CONTROL

public slots:
    void _setActiveVehicle(Vehicle* vehicle);
    void _receiveData(uint8_t device, uint8_t flags, uint16_t timeout, uint32_t baudrate, QByteArray data);

private:
    void    _sendSerialData(QByteArray data);
    /// Lays out one fragment (no line end in it) from the cursor on. With mayWait, a control
    /// sequence or UTF-8 character cut off at the end is not placed: the answer is the number
    /// of bytes at the end of the fragment that wait for their rest.
    int     _placeFragment(const QByteArray& fragment, bool mayWait);
    void    _writeText(const QByteArray& bytes);
    void    _ensureRow(int row);
    void    _setRowText(int row, const QString& text);
    QString _rowText(int row) const;
    QString _richText() const;
    QString _lineToRichText(const QString& line) const;

    int                             _cursorHomePos  = -1;
    int                             _cursorY        = 0;
    int                             _cursorX        = 0;
    QByteArray                      _incomingBuffer;
    QPointer<Vehicle>               _vehicle;
    QList<QMetaObject::Connection>  _uasConnections;
    QStringList                     _history;
    int                             _historyIndex   = 0;
    VyrPalette                      _palette;
    MultiVehicleManager*            _multiVehicleManager = nullptr;
};
