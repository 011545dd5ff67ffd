#pragma once

// Earlier names of the protocol time source, kept so that code written against them still
// builds. New code uses ProtocolTimeSource, ManualProtocolTimeSource and ProtocolElapsedTimer.
#include "ProtocolTimeSource.h"

using VehicleTimeSource       = ProtocolTimeSource;
using ManualVehicleTimeSource = ManualProtocolTimeSource;
using VehicleElapsedTimer     = ProtocolElapsedTimer;
