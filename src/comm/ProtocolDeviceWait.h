#pragma once

class QIODevice;

/// Blocking waits of code that owns a thread of its own and talks to a device synchronously
/// (the serial bootloader client). Both ask the installed ProtocolTimeSource:
///
/// - under the system source they wait for real;
/// - under ManualProtocolTimeSource protocolWaitForReadyRead waits a few real milliseconds only
///   and leaves the clock alone (the test's device moves it with stall() while it keeps an
///   answer back, so that time-outs pass at once and only where the test wants them), and
///   protocolSleep moves the clock forward by msecs and returns at once.

/// Waits up to msecs for input on device; true when input arrived.
bool protocolWaitForReadyRead(QIODevice& device, int msecs);
/// A pause of msecs.
void protocolSleep(int msecs);
