/*
 * Shell output goes through _receiveData, which cuts it at line ends, then _placeFragment, which
 * acts on the control sequences, and _writeText, which overwrites rows at the cursor. Bytes whose
 * rest has not come yet wait in _incomingBuffer for the next call. _ensureRow adds rows and trims
 * the top, and shifts the cursor, the home row and the change marks with them. Those marks pile up
 * until the two take methods read and reset them. In the other direction, commands, pasted lines
 * and the prompt request meet in _sendSerialData, which splits them into messages.
 */
#include "MavlinkConsoleController.h"

#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

const char kEsc = 27;

/// Bytes at the end of text that begin a UTF-8 character whose rest has not come yet.
int incompleteUtf8Tail(const QByteArray& text)
{
    const int size = text.size();
    // Three bytes back is enough: a character takes at most four, so an unfinished one has at most
    // three here. For a text ending in E2 82, the second step back finds E2, which announces three
    // bytes; 3 > 2, so 2 bytes wait. With E2 82 AC the lead byte is found at 3, and nothing waits.
    for (int back = 1; back <= 3 && back <= size; back++) {
        const auto byte = static_cast<unsigned char>(text.at(size - back));
        if ((byte & 0xC0) == 0x80) {
            continue;                       // a continuation byte: look further back
        }
        int length = 1;
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
        }
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

MavlinkConsoleController::MavlinkConsoleController()
    : MavlinkConsoleController(vyrQmlToolbox() ? vyrQmlToolbox()->multiVehicleManager() : nullptr)
{
}

MavlinkConsoleController::MavlinkConsoleController(MultiVehicleManager* multiVehicleManager)
    : QStringListModel(nullptr)
    , _multiVehicleManager(multiVehicleManager)
{
    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this,
                &MavlinkConsoleController::_setActiveVehicle);
        // The signal reports later changes only, so the vehicle that is already active is taken
        // over here.
        _setActiveVehicle(_multiVehicleManager->activeVehicle());
    }
}

MavlinkConsoleController::~MavlinkConsoleController()
{
    for (const QMetaObject::Connection& connection : qAsConst(_uasConnections)) {
        disconnect(connection);
    }
}

// Moves the console to another vehicle. The old connections go first, so that output of the former
// vehicle no longer reaches the rows. With null the text stays on display, and only the reception
// ends.
void MavlinkConsoleController::_setActiveVehicle(Vehicle* vehicle)
{
    for (const QMetaObject::Connection& connection : qAsConst(_uasConnections)) {
        disconnect(connection);
    }
    _uasConnections.clear();

    _vehicle = vehicle;
    _promptRequested = false;
    if (vehicle) {
        // A half sequence left by the former vehicle must not be joined to the first bytes of the
        // new one.
        _incomingBuffer.clear();
        setStringList(QStringList());
        _removedRows = -1;
        _firstChangedRow = 0;
        _cursorY = 0;
        _cursorX = 0;
        _cursorHomePos = -1;
        _uasConnections.append(connect(vehicle, &Vehicle::mavlinkSerialControl, this,
                                       &MavlinkConsoleController::_receiveData));
        // A page that is already on screen causes no visibility change, so the prompt is asked for
        // here as well.
        if (_pageVisible) {
            _requestPrompt();
        }
    }
}

void MavlinkConsoleController::setPageVisible(bool visible)
{
    if (visible == _pageVisible) {
        return;
    }
    _pageVisible = visible;
    emit pageVisibleChanged();
    if (_pageVisible) {
        _requestPrompt();
    }
}

void MavlinkConsoleController::_requestPrompt()
{
    // An empty line: the shell answers with its prompt. Only into a console that shows nothing
    // yet, and once for each vehicle.
    if (!_vehicle || _promptRequested || !stringList().join(QString()).isEmpty()) {
        return;
    }
    _promptRequested = true;
    // Sent directly, not through sendCommand, which would also forget the home row.
    _sendSerialData(QByteArray(1, '\n'));
}

// Reads and resets: a second call without new output in between answers 0. The rows counted here
// have to be taken off before the answer of takeFirstChangedRow is applied, as that one counts
// from the new top.
int MavlinkConsoleController::takeRemovedRows()
{
    const int removed = _removedRows;
    _removedRows = 0;
    return removed;
}

int MavlinkConsoleController::takeFirstChangedRow()
{
    const int first = _firstChangedRow;
    _firstChangedRow = -1;
    return first;
}

QString MavlinkConsoleController::rowRichText(int row) const
{
    return row >= 0 && row < rowCount() ? _lineToRichText(_rowText(row)) : QString();
}

void MavlinkConsoleController::_markChanged(int row)
{
    // Only the lowest row is kept, so marks on rows 7, 3 and 9 leave 3, and what lies below it
    // counts as changed too.
    if (_firstChangedRow < 0 || row < _firstChangedRow) {
        _firstChangedRow = row;
    }
}

void MavlinkConsoleController::sendCommand(QString command)
{
    const QStringList lines = command.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        // A repeat of the latest command is not stored twice, but browsing still starts again from
        // the end.
        if (!_history.isEmpty() && _history.last() == line) {
            _historyIndex = _history.count();
            continue;
        }
        if (_history.count() >= kMaxHistory) {
            _history.removeFirst();
        }
        _history.append(line);
        // One past the newest entry stands for the empty input line; historyUp steps back from
        // there.
        _historyIndex = _history.count();
    }

    command.append(QLatin1Char('\n'));
    QByteArray bytes = command.toLocal8Bit();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    _sendSerialData(bytes);
    // The next ESC[H then marks a new home at the row reached by then, instead of jumping back
    // into the output of an earlier command.
    _cursorHomePos = -1;
}

// The index runs from 0 to the number of entries. With three entries it starts at 3, and the calls
// answer entries 2, 1 and 0; after that the current input comes back unchanged.
QString MavlinkConsoleController::historyUp(const QString& current)
{
    if (_historyIndex > 0) {
        _historyIndex--;
        return _historyIndex < _history.count() ? _history.at(_historyIndex) : QString();
    }
    return current;
}

QString MavlinkConsoleController::historyDown(const QString& current)
{
    if (_historyIndex < _history.count()) {
        _historyIndex++;
        // Stepping past the newest entry gives an empty input; a further step leaves the input as
        // it is.
        return _historyIndex < _history.count() ? _history.at(_historyIndex) : QString();
    }
    return current;
}

QString MavlinkConsoleController::handleClipboard(const QString& command_pre)
{
    QString text = command_pre;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        text += clipboard->text();
    }
    const int lastLineEnd = text.lastIndexOf(QLatin1Char('\n'));
    if (lastLineEnd >= 0) {
        // The last line end is left out because sendCommand appends one. With "ls\nver\nre",
        // "ls\nver" is sent and "re" is answered.
        sendCommand(text.left(lastLineEnd));
        return text.mid(lastLineEnd + 1);
    }
    return text;
}

void MavlinkConsoleController::_sendSerialData(QByteArray data)
{
    if (!_vehicle) {
        qWarning() << "Internal error";
        return;
    }
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link) {
        return;
    }
    const auto targetSystem = static_cast<uint8_t>(_vehicle->id());
    const auto targetComponent = static_cast<uint8_t>(_vehicle->defaultComponentId());
    // 150 bytes go out as messages of 70, 70 and 10.
    while (!data.isEmpty()) {
        // count tells the shell how many of the 70 data bytes are the command's.
        const QByteArray chunk = data.left(kChunkSize);
        // The message's data field has a fixed size of 70 bytes, all of which are read when
        // packing, so a short chunk is copied into a full, zeroed array.
        uint8_t buffer[kChunkSize] = {};
        memcpy(buffer, chunk.constData(), static_cast<size_t>(chunk.size()));
        const auto count = static_cast<uint8_t>(chunk.size());
        _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
            mavlink_msg_serial_control_pack_chan(systemId, componentId, channel, message, SERIAL_CONTROL_DEV_SHELL,
                                                 SERIAL_CONTROL_FLAG_RESPOND | SERIAL_CONTROL_FLAG_EXCLUSIVE | SERIAL_CONTROL_FLAG_MULTI,
                                                 0, 0, count, buffer, targetSystem, targetComponent);
        });
        data.remove(0, kChunkSize);
    }
}

void MavlinkConsoleController::_receiveData(uint8_t device, uint8_t /*flags*/, uint16_t /*timeout*/, uint32_t /*baudrate*/,
                                            QByteArray data)
{
    if (device != SERIAL_CONTROL_DEV_SHELL) {
        return;
    }
    _incomingBuffer.append(data);
    while (!_incomingBuffer.isEmpty()) {
        const int lineEnd = _incomingBuffer.indexOf('\n');
        const int p = lineEnd >= 0 ? lineEnd : _incomingBuffer.size();
        const QByteArray fragment = _incomingBuffer.left(p);
        // Only the unfinished end of the output may wait for its rest; a line end settles it.
        const int waiting = _placeFragment(fragment, lineEnd < 0);
        if (waiting > 0) {
            // Bytes wait only when there was no line end, so the fragment was the whole buffer and
            // nothing behind it is lost.
            _incomingBuffer = fragment.right(waiting);
            return;
        }
        if (lineEnd >= 0) {
            _cursorY++;
            _cursorX = 0;
            _ensureRow(_cursorY);
        }
        _incomingBuffer.remove(0, lineEnd >= 0 ? p + 1 : p);
    }
}

int MavlinkConsoleController::_placeFragment(const QByteArray& fragment, bool mayWait)
{
    const int size = fragment.size();
    int textStart = 0;
    int pos = 0;
    while (pos < size) {
        if (fragment.at(pos) != kEsc) {
            pos++;
            continue;
        }
        // The text before the sequence is written first, because the sequence acts at the cursor
        // position which that text leaves behind.
        _writeText(fragment.mid(textStart, pos - textStart));
        textStart = pos;
        const int left = size - pos;
        // Two bytes show whether a bracket follows, three give the letter, and one starting with 2
        // needs a fourth. "ok", ESC and "[" at the end thus writes "ok" and answers 2.
        const bool cutOff = left < 2 || (fragment.at(pos + 1) == '[' && (left < 3 || (fragment.at(pos + 2) == '2' && left < 4)));
        if (cutOff) {
            if (mayWait) {
                return left;
            }
            return 0;                       // a cut-off sequence before a line end is dropped
        }
        if (fragment.at(pos + 1) != '[') {
            pos++;                          // a lone ESC is dropped
            textStart = pos;
            continue;
        }
        const char c = fragment.at(pos + 2);
        if (c == '2') {
            if (fragment.at(pos + 3) == 'J' && _cursorHomePos >= 0 && _cursorHomePos < rowCount()) {
                const int last = rowCount() - 1;
                {
                    // One dataChanged for the whole range replaces one per row. The block has to
                    // end before the emit below, or that signal would be held back too.
                    const QSignalBlocker blocker(this);
                    for (int row = _cursorHomePos; row <= last; row++) {
                        setData(index(row), QString(), Qt::EditRole);
                    }
                }
                _markChanged(_cursorHomePos);
                emit dataChanged(index(_cursorHomePos), index(last), { Qt::DisplayRole, Qt::EditRole });
            }
            pos += 4;
        } else if (c == 'H') {
            // The first ESC[H after a command only notes the current row as home; later ones
            // return to it. If home is row 12 and the output runs to row 20, the next ESC[H goes
            // back to 12, so a repeating display overwrites itself.
            if (_cursorHomePos < 0) {
                _cursorHomePos = _cursorY;
            } else {
                _cursorY = _cursorHomePos;
                _cursorX = 0;
            }
            pos += 3;
        } else if (c == 'K') {
            if (_cursorY < rowCount()) {
                const QString line = _rowText(_cursorY);
                if (_cursorX < line.length()) {
                    _setRowText(_cursorY, line.left(_cursorX));
                }
            }
            pos += 3;
        } else {
            pos++;                          // any other sequence stays in the text
            continue;
        }
        textStart = pos;
    }

    QByteArray rest = fragment.mid(textStart);
    const int waiting = mayWait ? incompleteUtf8Tail(rest) : 0;
    rest.chop(waiting);
    _writeText(rest);
    return waiting;
}

void MavlinkConsoleController::_writeText(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    const QString text = QString::fromUtf8(bytes);
    // Output without line ends goes on in the next row once a row is full: no row grows
    // without end, and placing text costs no more than a row's length.
    int from = 0;
    while (from < text.length()) {
        if (_cursorX >= kMaxLineLength) {
            _cursorY++;
            _cursorX = 0;
        }
        // This may trim the top and lower _cursorY, so the row is read only afterwards.
        _ensureRow(_cursorY);
        int length = qMin(text.length() - from, kMaxLineLength - _cursorX);
        if (length < text.length() - from && length > 1 && text.at(from + length - 1).isHighSurrogate()) {
            length--;                       // a character is not cut in two
        }
        QString line = _rowText(_cursorY);
        // The cursor can stand beyond the row's end, for example after ESC[2J emptied the row but
        // left the column.
        if (line.length() < _cursorX) {
            line.append(QString(_cursorX - line.length(), QLatin1Char(' ')));
        }
        // Overwrites and extends in one step: "XYZ" at column 3 of "hello" gives "helXYZ".
        line.replace(_cursorX, length, text.mid(from, length));
        _setRowText(_cursorY, line);
        _cursorX += length;
        from += length;
        // A piece shortened by one stops at column 1023; setting the column to full makes the
        // remaining character start the next row.
        if (from < text.length()) {
            _cursorX = kMaxLineLength;
        }
    }
}

// Makes the row exist and keeps the model at 500 rows. Asking for row 500 of a full model adds
// one, drops the top one and moves a cursor on it to 499, so callers must use _cursorY afterwards,
// not the number they passed.
void MavlinkConsoleController::_ensureRow(int row)
{
    const int rows = rowCount();
    if (row >= rows) {
        insertRows(rows, row - rows + 1);
        // Marked before the trimming, so that the shift below applies to this mark as well.
        _markChanged(rows);
    }
    const int surplus = rowCount() - kMaxLines;
    if (surplus > 0) {
        removeRows(0, surplus);
        if (_removedRows >= 0) {
            _removedRows += surplus;
            if (_removedRows > kMaxLines) {
                _removedRows = -1;          // all of it is new
            }
        }
        if (_firstChangedRow >= 0) {
            _firstChangedRow = qMax(0, _firstChangedRow - surplus);
        }
        _cursorY = qMax(0, _cursorY - surplus);
        if (_cursorHomePos >= 0) {
            _cursorHomePos -= surplus;
            // The home row has scrolled off the top; the next ESC[H sets a new one.
            if (_cursorHomePos < 0) {
                _cursorHomePos = -1;
            }
        }
    }
}

void MavlinkConsoleController::_setRowText(int row, const QString& text)
{
    setData(index(row), text, Qt::EditRole);
    _markChanged(row);
}

QString MavlinkConsoleController::_rowText(int row) const
{
    return data(index(row), Qt::EditRole).toString();
}

QString MavlinkConsoleController::_richText() const
{
    const QStringList lines = stringList();
    QStringList html;
    html.reserve(lines.count());
    for (const QString& line : lines) {
        html.append(_lineToRichText(line));
    }
    return html.join(QStringLiteral("<br>"));
}

// The order matters: escaping comes first, or it would break the entities added next, and the
// colour comes last, or the space inside the font tag would be replaced. Non-breaking spaces keep
// runs of blanks, which rich text would otherwise collapse.
QString MavlinkConsoleController::_lineToRichText(const QString& line) const
{
    QString text = line.toHtmlEscaped();
    text.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    text.replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
    auto colored = [](const QColor& color, const char* word) {
        return QStringLiteral("<font color=\"%1\">%2</font>").arg(color.name(), QLatin1String(word));
    };
    if (text.startsWith(QLatin1String("WARN"))) {
        text.replace(0, 4, colored(_palette.colorOrange(), "WARN"));
    } else if (text.startsWith(QLatin1String("ERROR"))) {
        text.replace(0, 5, colored(_palette.colorRed(), "ERROR"));
    }
    return text;
}
