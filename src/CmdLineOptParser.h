#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>

/// One entry of the command-line option table.
struct CmdLineOpt_t
{
    const char* optionStr;   ///< the option as typed, with its two leading dashes
    bool*       optionFound; ///< set to true when the option is present
    QString*    optionArg;   ///< receives the text after "<option>:"; null for options without a value
};

/// Fills the found flags and values of the table from argv[1..argc-1]. Option names compare
/// without regard to letter case; a value keeps the case in which it was typed. Arguments that
/// match no entry are ignored; a later matching argument overwrites an earlier value.
void parseCommandLineOptions(int argc, char* argv[], CmdLineOpt_t* table, std::size_t count);

/// The OpenGL switch among argv[0..argc-1]: "-angle" gives Qt::AA_UseOpenGLES, "-swrast"
/// Qt::AA_UseSoftwareOpenGL (exact, case-sensitive match); the first switch found wins.
/// Returns false when neither is given.
bool openGLSwitchFromArguments(int argc, char* argv[], Qt::ApplicationAttribute& attribute);
