#pragma once

class AutoConnectSettings;
class QSettings;

/// Keeps a test's link manager off the machine: no automatic UDP link on the shared port,
/// no zero-configuration discovery, no board connected, and no serial device of the machine
/// listed, opened or probed for NMEA. Tests that test the automatic connection itself set up
/// their own ports and port list instead (see tst_AutoConnect).
namespace AutoConnectIsolation {

/// Writes the automatic-connection switches off into the current settings store and
/// replaces the machine's serial port list by an empty one. Call after the store has been
/// pointed at the test's folder (and cleared), before the toolbox is built.
void switchOff();

/// Writes the switches off into @p store only: for the settings file of a program that a test
/// starts (which lists the machine's serial ports but, with these switches off, connects none).
void writeSwitchesOff(QSettings& store);

/// The same for a toolbox that already exists (the application's own), through its settings
/// facts; call before the event loop runs the first automatic-connection pass.
void switchOff(AutoConnectSettings* settings);

} // namespace AutoConnectIsolation
