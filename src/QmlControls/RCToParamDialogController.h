/*
 * Exposes to QML four constant Fact pointers, whose values change behind them, and two writable
 * properties, the tuning Fact and the ready flag, that announce changes by signal.
 */
#pragma once

#include "Fact.h"

#include <QMap>
#include <QObject>

class FactMetaData;

/// Backs the dialog that binds a radio tuning channel to a vehicle parameter: refreshes the
/// parameter from the vehicle and proposes centre, minimum and maximum from it.
class RCToParamDialogController : public QObject
{
    Q_OBJECT

public:
    explicit RCToParamDialogController(QObject* parent = nullptr);

    Q_PROPERTY(Fact* tuningFact READ tuningFact WRITE setTuningFact NOTIFY tuningFactChanged)
    Q_PROPERTY(bool  ready      READ ready      WRITE setReady      NOTIFY readyChanged)
    Q_PROPERTY(Fact* scale      READ scale      CONSTANT)
    Q_PROPERTY(Fact* center     READ center     CONSTANT)
    Q_PROPERTY(Fact* min        READ min        CONSTANT)
    Q_PROPERTY(Fact* max        READ max        CONSTANT)

    Fact* tuningFact() const { return _tuningFact; }
    bool  ready() const      { return _ready; }
    Fact* scale()            { return _scaleFact; }
    Fact* center()           { return _centerFact; }
    Fact* min()              { return _minFact; }
    Fact* max()              { return _maxFact; }

    void setTuningFact(Fact* tuningFact);
    void setReady(bool ready);

signals:
    void tuningFactChanged(Fact* tuningFact);
    void readyChanged(bool ready);

public slots:
    void _parameterUpdated();

private:
    // The name serves both as the Fact's name and as the key into _metaDataMap; a name without an
    // entry gives a Fact with no metadata set here.
    Fact* _makeFact(const char* name, bool defaultFromMetaData);

    // Not owned, and null while nothing is bound. It must stay alive while set, since the next
    // setTuningFact() call disconnects from it.
    Fact* _tuningFact = nullptr;
    bool  _ready      = false;
    Fact* _scaleFact  = nullptr;
    Fact* _centerFact = nullptr;
    Fact* _minFact    = nullptr;
    Fact* _maxFact    = nullptr;

    // Shared by all instances and filled by the first constructor that finds it empty.
    static QMap<QString, FactMetaData*> _metaDataMap;
};
