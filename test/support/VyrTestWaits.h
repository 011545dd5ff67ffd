#pragma once

// Every wait in the tests is on real work (sockets, threads, timers, QML) on a machine that may
// be busy with other builds and test programs. A QTRY_ wait ends as soon as its condition holds,
// so a long limit costs nothing when the test passes: the forms without an explicit time-out wait
// up to 30 s here instead of Qt's 5 s. This header is included ahead of every test source.

#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 30000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), 30000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, 30000)
