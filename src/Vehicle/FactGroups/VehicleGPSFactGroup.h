/*
 * Declares the fact groups of two GPS receivers, which share facts, metadata and scaling and
 * differ in the messages they accept. The base class owns the facts and the code that fills them;
 * the derived class overrides handleMessage and feeds its own inherited copy of the facts through
 * _applyRaw. Readers hold pointers to facts whose values change in place as messages arrive.
 */
#pragma once

#include "FactGroup.h"

/// Position, dilution of precision, course, fix type and satellite count of the vehicle's
/// first GPS, from GPS_RAW_INT and the high-latency summaries.
class VehicleGPSFactGroup : public FactGroup
{
    Q_OBJECT

public:
    explicit VehicleGPSFactGroup(QObject* parent = nullptr);

    // CONSTANT covers the pointer, not the value: the property has no change signal, and a reader
    // follows new values through the Fact it points to.
    Q_PROPERTY(Fact* lat                READ lat                CONSTANT)
    Q_PROPERTY(Fact* lon                READ lon                CONSTANT)
    Q_PROPERTY(Fact* mgrs               READ mgrs               CONSTANT)
    Q_PROPERTY(Fact* hdop               READ hdop               CONSTANT)
    Q_PROPERTY(Fact* vdop               READ vdop               CONSTANT)
    Q_PROPERTY(Fact* courseOverGround   READ courseOverGround   CONSTANT)
    Q_PROPERTY(Fact* lock               READ lock               CONSTANT)
    Q_PROPERTY(Fact* count              READ count              CONSTANT)

    Fact* lat()                 { return &_latFact; }
    Fact* lon()                 { return &_lonFact; }
    Fact* mgrs()                { return &_mgrsFact; }
    Fact* hdop()                { return &_hdopFact; }
    Fact* vdop()                { return &_vdopFact; }
    Fact* courseOverGround()    { return &_courseOverGroundFact; }
    Fact* lock()                { return &_lockFact; }
    Fact* count()               { return &_countFact; }

    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override;

protected:
    /// GPS_RAW_INT and GPS2_RAW carry the same fields.
    void _applyRaw(int32_t lat, int32_t lon, uint16_t eph, uint16_t epv, uint16_t cog, uint8_t fixType,
                   uint8_t satellitesVisible);
    // Expects degrees, so callers scale the integer message fields first.
    void _setPosition(double lat, double lon);

    // The facts are direct members, so pointers from the getters are valid only as long as the
    // group lives. The constructor registers each fact under the name given here.
    Fact _latFact               {0, QStringLiteral("lat"),              FactMetaData::valueTypeDouble};
    Fact _lonFact               {0, QStringLiteral("lon"),              FactMetaData::valueTypeDouble};
    Fact _mgrsFact              {0, QStringLiteral("mgrs"),             FactMetaData::valueTypeString};
    Fact _hdopFact              {0, QStringLiteral("hdop"),             FactMetaData::valueTypeDouble};
    Fact _vdopFact              {0, QStringLiteral("vdop"),             FactMetaData::valueTypeDouble};
    Fact _courseOverGroundFact  {0, QStringLiteral("courseOverGround"), FactMetaData::valueTypeDouble};
    // Holds the fix type number just as the message carries it.
    Fact _lockFact              {0, QStringLiteral("lock"),             FactMetaData::valueTypeUint32};
    Fact _countFact             {0, QStringLiteral("count"),            FactMetaData::valueTypeUint32};
};

/// The second GPS: the same facts, from GPS2_RAW only.
class VehicleGPS2FactGroup : public VehicleGPSFactGroup
{
    Q_OBJECT

public:
    // The base constructor does all the setup, so both groups start with the same metadata and the
    // same NaN values.
    explicit VehicleGPS2FactGroup(QObject* parent = nullptr) : VehicleGPSFactGroup(parent) {}

    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override;
};
