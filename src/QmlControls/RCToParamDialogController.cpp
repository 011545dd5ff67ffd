/*
 * Creates four double Facts owned by the controller, then overwrites three of them each time a
 * tuning Fact is assigned and asks the active vehicle, if there is one, to refresh that parameter.
 * Ready turns true once the tuning Fact signals a vehicle update.
 */
#include "RCToParamDialogController.h"

#include "FactMetaData.h"
#include "VyrVehicleAccess.h"

QMap<QString, FactMetaData*> RCToParamDialogController::_metaDataMap;

RCToParamDialogController::RCToParamDialogController(QObject* parent)
    : QObject(parent)
{
    if (_metaDataMap.isEmpty()) {
        // Read once per process; the metadata lives as long as the process.
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/RCToParamDialog.FactMetaData.json"), nullptr);
    }

    // Only the scale asks for its metadata default; the other three get their values in
    // setTuningFact().
    _scaleFact  = _makeFact("Scale", true);
    _centerFact = _makeFact("CenterValue", false);
    _minFact    = _makeFact("MinValue", false);
    _maxFact    = _makeFact("MaxValue", false);
}

Fact* RCToParamDialogController::_makeFact(const char* name, bool defaultFromMetaData)
{
    const QString factName = QString::fromLatin1(name);
    auto* fact = new Fact(0, factName, FactMetaData::valueTypeDouble, this);
    if (FactMetaData* metaData = _metaDataMap.value(factName)) {
        fact->setMetaData(metaData, defaultFromMetaData);
    }
    return fact;
}

void RCToParamDialogController::setTuningFact(Fact* tuningFact)
{
    // Without this, the previous parameter could still set ready, and assigning the same Fact
    // twice would connect it twice.
    if (_tuningFact) {
        disconnect(_tuningFact, &Fact::vehicleUpdated, this, &RCToParamDialogController::_parameterUpdated);
    }

    _tuningFact = tuningFact;
    emit tuningFactChanged(tuningFact);
    // Null ends the binding: centre, minimum and maximum keep their last values.
    if (!_tuningFact) {
        return;
    }

    _centerFact->setRawValue(_tuningFact->rawValue().toDouble());
    _minFact->setRawValue(_tuningFact->metaData()->rawMin().toDouble());
    _maxFact->setRawValue(_tuningFact->metaData()->rawMax().toDouble());

    // Connected before the refresh is requested, so the answer cannot arrive unheard.
    connect(_tuningFact, &Fact::vehicleUpdated, this, &RCToParamDialogController::_parameterUpdated);

    VyrVehicleAccess* access  = VyrVehicleAccess::instance();
    if (QObject* vehicle = access->activeVehicle()) {
        access->refreshParameter(vehicle, -1, _tuningFact->name());
    }
}

void RCToParamDialogController::setReady(bool ready)
{
    if (ready != _ready) {
        _ready = ready;
        emit readyChanged(ready);
    }
}

void RCToParamDialogController::_parameterUpdated()
{
    // Emits on every update, even when ready is already true, unlike setReady().
    _ready = true;
    emit readyChanged(true);
}
