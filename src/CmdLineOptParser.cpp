/*
 * Matches the arguments against a caller-supplied option table, writing the results through the
 * table's pointers, and separately looks for an OpenGL switch.
 */
#include "CmdLineOptParser.h"

void parseCommandLineOptions(int argc, char* argv[], CmdLineOpt_t* table, std::size_t count)
{
    // Only the flags are reset; a preset text behind optionArg survives when no value is given.
    for (std::size_t i = 0; i < count; i++) {
        *table[i].optionFound = false;
    }

    for (int argIndex = 1; argIndex < argc; argIndex++) {
        const QString arg = QString::fromLocal8Bit(argv[argIndex]);
        for (std::size_t i = 0; i < count; i++) {
            const QString optionStr = QString::fromLatin1(table[i].optionStr);
            const QString withColon = optionStr + QLatin1Char(':');
            // The colon belongs to the prefix, so "--log" does not match "--logging:x", while
            // "--log:" is found with an empty value.
            if (arg.startsWith(withColon, Qt::CaseInsensitive)) {
                if (table[i].optionArg) {
                    *table[i].optionArg = arg.mid(withColon.length());
                }
                *table[i].optionFound = true;
            } else if (arg.compare(optionStr, Qt::CaseInsensitive) == 0) {
                *table[i].optionFound = true;
            }
        }
    }
}

bool openGLSwitchFromArguments(int argc, char* argv[], Qt::ApplicationAttribute& attribute)
{
    for (int i = 0; i < argc; i++) {
        if (qstrcmp(argv[i], "-angle") == 0) {
            attribute = Qt::AA_UseOpenGLES;
            return true;
        }
        if (qstrcmp(argv[i], "-swrast") == 0) {
            attribute = Qt::AA_UseSoftwareOpenGL;
            return true;
        }
    }
    // The caller's attribute is left untouched here.
    return false;
}
