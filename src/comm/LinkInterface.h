#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QThread>

#include <memory>

class LinkConfiguration;
class LinkManager;

Q_DECLARE_LOGGING_CATEGORY(LinkInterfaceLog)

/// Base of every communication link. A link moves bytes between one transport and the rest
/// of the system and holds exactly one MAVLink channel. Links are built only by the link
/// manager and are always held through shared pointers.
class LinkInterface : public QThread
{
    Q_OBJECT

    friend class LinkManager;

public:
    ~LinkInterface() override;

    Q_PROPERTY(bool isPX4Flow   READ isPX4Flow  CONSTANT)
    Q_PROPERTY(bool isMockLink  READ isMockLink CONSTANT)

    /// Closes the transport and emits disconnected.
    Q_INVOKABLE virtual void disconnect() = 0;

    virtual bool isConnected() const = 0;
    virtual bool isLogReplay() { return false; }

    /// The reserved channel; 255 (with a warning) when the link has none.
    uint8_t mavlinkChannel() const;
    bool    mavlinkChannelIsSet() const { return _mavlinkChannel != kNoChannel; }

    std::shared_ptr<LinkConfiguration> linkConfiguration() { return _config; }

    bool firstFrameDecoded() const              { return _firstFrameDecoded; }
    void setFirstFrameDecoded(bool decoded)     { _firstFrameDecoded = decoded; }
    bool isPX4Flow() const                      { return _isPX4Flow; }
    bool isMockLink() const                     { return false; }

    /// Safe from any thread: the bytes are copied and written in the link object's thread,
    /// in emission order.
    void writeFromAnyThread(const char* bytes, int length);

    /// Hands what was written so far to the system at once. A socket or port of a link that
    /// lives on the calling thread keeps writes in its buffer until that thread's event loop
    /// runs again; a link with a thread of its own writes as soon as its thread has the bytes,
    /// so for it (and from any other thread) this does nothing.
    void flushWrites();

    void addVehicleReference();
    int  vehicleReferenceCount() const { return _vehicleUseCount; }
    /// The last vehicle to stop using the link disconnects it.
    void removeVehicleReference();

    static constexpr uint8_t kNoChannel = 255;

signals:
    void bytesReceived      (LinkInterface* link, QByteArray data);
    /// data went out at sentMSecsSinceEpoch (the protocol time source's wall clock at the write).
    void bytesSent          (LinkInterface* link, QByteArray data, qint64 sentMSecsSinceEpoch);
    void connected          ();
    void disconnected       ();
    void communicationError (const QString& title, const QString& error);
    void _invokeWriteBytes  (QByteArray data);

protected:
    LinkInterface(const std::shared_ptr<LinkConfiguration>& config, bool isPX4Flow = false);

    /// Writes out the transport's buffer without blocking; called on the link object's thread.
    virtual void _flushWrites() {}

    virtual bool _allocateMavlinkChannel();
    virtual void _freeMavlinkChannel();

    std::shared_ptr<LinkConfiguration> _config;

private slots:
    /// Writes to the transport; runs in the link object's thread.
    virtual void _writeBytes(const QByteArray data) = 0;

private:
    /// Opens the transport; called only by the link manager.
    virtual bool _connect() = 0;

    uint8_t _mavlinkChannel     = kNoChannel;
    bool    _firstFrameDecoded  = false;
    bool    _isPX4Flow          = false;
    int     _vehicleUseCount    = 0;
};

using SharedLinkInterfacePtr = std::shared_ptr<LinkInterface>;
using WeakLinkInterfacePtr   = std::weak_ptr<LinkInterface>;
