/*
 * Holds nine facts as plain members and hands out pointers to them, to C++ callers and to QML
 * alike. The group reads no messages itself: values are written from outside through the accessor
 * pointers, and readers follow them through the Fact objects. The pointers stay the same for the
 * life of the group and must not be used after it is gone.
 */
#pragma once

#include "FactGroup.h"

/// Connection and survey-in state of the RTK base station; the application holds one and its
/// RTK slots write the facts.
class GPSRTKFactGroup : public FactGroup
{
    Q_OBJECT

public:
    explicit GPSRTKFactGroup(QObject* parent = nullptr);

    // CONSTANT is about the pointer, not the reading behind it: the address of a member never
    // changes, so the property needs no notify signal.
    Q_PROPERTY(Fact* connected          READ connected          CONSTANT)
    Q_PROPERTY(Fact* currentDuration    READ currentDuration    CONSTANT)
    Q_PROPERTY(Fact* currentAccuracy    READ currentAccuracy    CONSTANT)
    Q_PROPERTY(Fact* currentLatitude    READ currentLatitude    CONSTANT)
    Q_PROPERTY(Fact* currentLongitude   READ currentLongitude   CONSTANT)
    Q_PROPERTY(Fact* currentAltitude    READ currentAltitude    CONSTANT)
    Q_PROPERTY(Fact* valid              READ valid              CONSTANT)
    Q_PROPERTY(Fact* active             READ active             CONSTANT)
    Q_PROPERTY(Fact* numSatellites      READ numSatellites      CONSTANT)

    Fact* connected()           { return &_connected; }
    Fact* currentDuration()     { return &_currentDuration; }
    Fact* currentAccuracy()     { return &_currentAccuracy; }
    Fact* currentLatitude()     { return &_currentLatitude; }
    Fact* currentLongitude()    { return &_currentLongitude; }
    Fact* currentAltitude()     { return &_currentAltitude; }
    Fact* valid()               { return &_valid; }
    Fact* active()              { return &_active; }
    Fact* numSatellites()       { return &_numSatellites; }

private:
    Fact _connected         {0, QStringLiteral("connected"),        FactMetaData::valueTypeBool};
    Fact _currentDuration   {0, QStringLiteral("currentDuration"),  FactMetaData::valueTypeDouble};
    Fact _currentAccuracy   {0, QStringLiteral("currentAccuracy"),  FactMetaData::valueTypeDouble};
    // A float near 100 moves in steps of about 0.0000076, which as degrees of longitude at the
    // equator is some 0.85 m; double keeps a base position far finer than that.
    Fact _currentLatitude   {0, QStringLiteral("currentLatitude"),  FactMetaData::valueTypeDouble};
    Fact _currentLongitude  {0, QStringLiteral("currentLongitude"), FactMetaData::valueTypeDouble};
    Fact _currentAltitude   {0, QStringLiteral("currentAltitude"),  FactMetaData::valueTypeFloat};
    Fact _valid             {0, QStringLiteral("valid"),            FactMetaData::valueTypeBool};
    Fact _active            {0, QStringLiteral("active"),           FactMetaData::valueTypeBool};
    Fact _numSatellites     {0, QStringLiteral("numSatellites"),    FactMetaData::valueTypeInt32};
};
