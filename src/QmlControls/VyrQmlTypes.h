#pragma once

class VyrApplication;
class VyrToolbox;

/// Registers the program's central table of QML types and singletons (all version 1.0).
/// Called once by the application's common initialisation, after the toolbox exists and
/// before any QML engine is made; the "Tarvelin" singleton's factory keeps app and toolbox.
void vyrRegisterQmlTypes(VyrApplication* app, VyrToolbox* toolbox);

/// The reason QML gets when it tries to create a type it may only use.
extern const char* const kVyrRefOnly;

/// The toolbox given to vyrRegisterQmlTypes: the one that objects QML creates itself (the plan
/// view's plan master controller) work with. Null before the registration.
VyrToolbox* vyrQmlToolbox();
