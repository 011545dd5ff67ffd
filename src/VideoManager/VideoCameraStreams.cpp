/*
 * Holds the one process-wide lookup from a vehicle to its camera streams, and answers null until a
 * lookup is set.
 */
#include "VideoCameraStreams.h"

namespace {
VideoCameraStreams::Lookup& lookupSlot()
{
    static VideoCameraStreams::Lookup lookup;
    return lookup;
}
} // namespace

void VideoCameraStreams::setLookup(Lookup lookup)
{
    lookupSlot() = std::move(lookup);
}

VideoCameraStreams* VideoCameraStreams::forVehicle(Vehicle* vehicle)
{
    const Lookup& lookup = lookupSlot();
    return (vehicle && lookup) ? lookup(vehicle) : nullptr;
}
