/*
 * Unpacks ESTIMATOR_STATUS into twelve yes/no facts taken from its flag bits and eight numeric
 * facts stored as sent. Each message rewrites all twenty, so together they describe the same
 * estimator report.
 */
#include "VehicleEstimatorStatusFactGroup.h"

#include "MAVLinkLib.h"

VehicleEstimatorStatusFactGroup::VehicleEstimatorStatusFactGroup(QObject* parent)
    : FactGroup(500, QStringLiteral(":/json/Vehicle/EstimatorStatusFactGroup.json"), parent)
{
    // The order in this list only affects registration; which bit feeds which flag is decided by
    // the table in handleMessage.
    for (Fact* fact : { &_goodAttitudeEsimateFact, &_goodHorizVelEstimateFact, &_goodVertVelEstimateFact, &_goodHorizPosRelEstimateFact,
                        &_goodHorizPosAbsEstimateFact, &_goodVertPosAbsEstimateFact, &_goodVertPosAGLEstimateFact, &_goodConstPosModeEstimateFact,
                        &_goodPredHorizPosRelEstimateFact, &_goodPredHorizPosAbsEstimateFact, &_gpsGlitchFact, &_accelErrorFact,
                        &_velRatioFact, &_horizPosRatioFact, &_vertPosRatioFact, &_magRatioFact,
                        &_haglRatioFact, &_tasRatioFact, &_horizPosAccuracyFact, &_vertPosAccuracyFact }) {
        _addFact(fact, fact->name());
    }
}

void VehicleEstimatorStatusFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_ESTIMATOR_STATUS) {
        return;
    }
    mavlink_estimator_status_t status;
    mavlink_msg_estimator_status_decode(&message, &status);

    // Flags bit n sets the n-th flag fact.
    Fact* const flags[] = {
        &_goodAttitudeEsimateFact, &_goodHorizVelEstimateFact, &_goodVertVelEstimateFact, &_goodHorizPosRelEstimateFact,
        &_goodHorizPosAbsEstimateFact, &_goodVertPosAbsEstimateFact, &_goodVertPosAGLEstimateFact, &_goodConstPosModeEstimateFact,
        &_goodPredHorizPosRelEstimateFact, &_goodPredHorizPosAbsEstimateFact, &_gpsGlitchFact, &_accelErrorFact,
    };
    // The position in the table is the bit number, so moving an entry would feed it another bit.
    // Flags of 1027 (1024 + 2 + 1) set bits 0, 1 and 10: attitude, horizontal velocity and GPS
    // glitch become true and the other nine false. For the glitch and accelerometer error facts,
    // true means trouble.
    for (int bit = 0; bit < static_cast<int>(sizeof(flags) / sizeof(flags[0])); bit++) {
        // The masked value for bit 10 is 1024, not 1; the cast makes it a plain true before it is
        // stored.
        flags[bit]->setRawValue(static_cast<bool>(status.flags & (1u << bit)));
    }
    // The ratios and accuracies are floating-point in the message and are copied without scaling
    // or a test for unknown values.
    _velRatioFact.setRawValue(status.vel_ratio);
    _horizPosRatioFact.setRawValue(status.pos_horiz_ratio);
    _vertPosRatioFact.setRawValue(status.pos_vert_ratio);
    _magRatioFact.setRawValue(status.mag_ratio);
    _haglRatioFact.setRawValue(status.hagl_ratio);
    _tasRatioFact.setRawValue(status.tas_ratio);
    _horizPosAccuracyFact.setRawValue(status.pos_horiz_accuracy);
    _vertPosAccuracyFact.setRawValue(status.pos_vert_accuracy);
    _setTelemetryAvailable(true);
}
