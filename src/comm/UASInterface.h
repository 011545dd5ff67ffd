#pragma once

#include <QObject>

#include <cstdint>

/// The per-vehicle object that turns on-board log listings and log data into signals.
class UASInterface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~UASInterface() override = default;

    virtual int     getUASID() const = 0;
    /// Milliseconds since the object was created.
    virtual quint64 getUptime() const = 0;

public slots:
    virtual void pairRX(int rxType, int rxSubType) = 0;

signals:
    void logEntry(UASInterface* uas, uint32_t time_utc, uint32_t size, uint16_t id, uint16_t num_logs, uint16_t last_log_num);
    /// data points to the 90 data bytes of a copy that lives only during the emission.
    void logData(UASInterface* uas, uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data);
};
