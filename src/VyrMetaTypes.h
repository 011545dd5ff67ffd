#pragma once

/// Registers the types that cross threads in queued signals before anything is connected:
/// serial and socket errors, serial port descriptions and the command failure code (under the
/// name "Vehicle::MavCmdResultFailureCode_t"). Called once by main before the application
/// object exists; calling it again does no harm.
void vyrRegisterStartupMetaTypes();
