#pragma once

// Earlier names of the protocol time source, kept so that code written against them still
// builds. New code uses ProtocolTimeSource and ManualProtocolTimeSource.
#include "ProtocolTimeSource.h"

using ProtocolClock       = ProtocolTimeSource;
using ManualProtocolClock = ManualProtocolTimeSource;
