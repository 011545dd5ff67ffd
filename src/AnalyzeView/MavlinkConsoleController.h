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
    /// Whether the console page is on screen: a shown console asks the vehicle's shell for its
    /// prompt, once per vehicle, so that it does not stay blank until a key is typed.
    Q_PROPERTY(bool pageVisible READ pageVisible WRITE setPageVisible NOTIFY pageVisibleChanged)

    bool pageVisible() const { return _pageVisible; }
    void setPageVisible(bool visible);

    /// For a page that shows the console row by row (one rich-text row at a time, "<br>"
    /// between rows) and updates only what changed: the rows taken off the top since the last
    /// call, or -1 when everything is new (a new vehicle's console, or more rows than are kept).
    Q_INVOKABLE int     takeRemovedRows();
    /// The first row that changed or was added since the last call (rows counted after the
    /// removal at the top), or -1 when none did.
    Q_INVOKABLE int     takeFirstChangedRow();
    /// One row as rich text.
    Q_INVOKABLE QString rowRichText(int row) const;

    Q_INVOKABLE void    sendCommand(QString command);
    Q_INVOKABLE QString historyUp(const QString& current);
    Q_INVOKABLE QString historyDown(const QString& current);
    /// Pastes the clipboard after command_pre: sends every complete line and answers the
    /// unfinished last one, which goes back into the input.
    Q_INVOKABLE QString handleClipboard(const QString& command_pre);

    static constexpr int kMaxLines          = 500;
    static constexpr int kMaxHistory        = 100;
    static constexpr int kChunkSize         = 70;     ///< data bytes of one SERIAL_CONTROL
    /// Characters of one row: longer output without line ends goes on in the next row.
    static constexpr int kMaxLineLength     = 1024;

signals:
    void pageVisibleChanged();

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
    void    _markChanged(int row);
    void    _requestPrompt();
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
    bool                            _pageVisible    = false;
    bool                            _promptRequested = false;  ///< for the vehicle served
    int                             _removedRows    = -1;      ///< -1: all rows are new
    int                             _firstChangedRow = 0;      ///< -1: none changed
};
