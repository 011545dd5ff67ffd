// Argument decoding and text rendering of parsed events.

#include "EventsParser.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <cstring>

using events::parser::DefinitionParser;
using events::parser::ParsedEvent;

namespace {

// Events are named after their argument types. Event 1 puts a 2-byte value behind a 4-byte one,
// event 8 declares 48 bytes of arguments where an event holds 40, and events 4 and 5 use the
// bitfield and the signed enumeration. Their message is a dummy, since the tests pass their own
// text to formatText().
const char* kDefinitions = R"({
  "version": 1,
  "components": {
    "1": {
      "namespace": "test",
      "enums": {
        "bits":  { "type": "uint8_t", "is_bitfield": true,
                   "entries": { "1": { "name": "b0", "description": "Bit0" },
                                "2": { "name": "b1", "description": "Bit1" } } },
        "state": { "type": "int8_t",
                   "entries": { "1": { "name": "one", "description": "One" } } }
      },
      "event_groups": {
        "default": {
          "events": {
            "1": { "name": "float_u16", "message": "m",
                   "arguments": [ { "name": "a", "type": "float" }, { "name": "b", "type": "uint16_t" } ] },
            "2": { "name": "u8", "message": "m", "arguments": [ { "name": "a", "type": "uint8_t" } ] },
            "3": { "name": "i8", "message": "m", "arguments": [ { "name": "a", "type": "int8_t" } ] },
            "4": { "name": "bits", "message": "m", "arguments": [ { "name": "a", "type": "bits" } ] },
            "5": { "name": "state", "message": "m", "arguments": [ { "name": "a", "type": "state" } ] },
            "6": { "name": "two_u8", "message": "m",
                   "arguments": [ { "name": "a", "type": "uint8_t" }, { "name": "b", "type": "uint8_t" } ] },
            "7": { "name": "u64_i64", "message": "m",
                   "arguments": [ { "name": "a", "type": "uint64_t" }, { "name": "b", "type": "int64_t" } ] },
            "8": { "name": "six_u64", "message": "m",
                   "arguments": [ { "name": "a", "type": "uint64_t" }, { "name": "b", "type": "uint64_t" },
                                  { "name": "c", "type": "uint64_t" }, { "name": "d", "type": "uint64_t" },
                                  { "name": "e", "type": "uint64_t" }, { "name": "f", "type": "uint64_t" } ] },
            "9": { "name": "i16_i32", "message": "m",
                   "arguments": [ { "name": "a", "type": "int16_t" }, { "name": "b", "type": "int32_t" } ] }
          }
        }
      }
    }
  }
})";

// Gives the raw bytes of a value; joining results with + lays arguments out packed, without
// padding. The type must be spelled out, as it sets the width: bytesOf(uint8_t(200)) is one byte,
// while bytesOf(200) would be an int and push the next argument out of place.
template <typename T>
QByteArray bytesOf(T value)
{
    QByteArray bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));     // little-endian host, as on the wire
    return bytes;
}

/// Handler-style link hook: an equivalent link element.
std::string linkElement(const std::string& content, const std::string& link)
{
    // Inserts both strings as they come. Any escaping seen in escapedRichText must therefore have
    // been done by the parser before it called the hook.
    return "<a href=\"" + link + "\">" + content + "</a>";
}

} // namespace

// formatText and argumentValue share one parser, loaded once and left at its default
// configuration. Tests that set hooks or escapeMarkup build a parser of their own, so their
// settings cannot reach the table-driven rows.
class EventFormattingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void formatText_data();
    void formatText();
    void argumentValue_data();
    void argumentValue();
    void unitHooksReplaceText();
    void paramAndLinkHooks();
    void escapedRichText_data();
    void escapedRichText();

private:
    std::unique_ptr<ParsedEvent> event(int number, const QByteArray& arguments) const;
    DefinitionParser _parser;
};

void EventFormattingTest::initTestCase()
{
    QVERIFY(_parser.loadDefinitions(nlohmann::json::parse(kDefinitions), [](const std::string& t) { return t; }));
}

// Builds an event of component 1 with the given argument bytes and binds it to its definition; the
// result is null if the number is not defined.
std::unique_ptr<ParsedEvent> EventFormattingTest::event(int number, const QByteArray& arguments) const
{
    mavlink_event_t data{};
    data.id = (1u << 24) | static_cast<uint32_t>(number);
    // Copies at most the 40 bytes the event can hold. Shorter input leaves the rest zero, so a row
    // may omit arguments it does not use.
    std::memcpy(data.arguments, arguments.constData(), static_cast<size_t>(qMin(arguments.size(), 40)));
    return _parser.parse(data);
}

void EventFormattingTest::formatText_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Six bytes for event 1: the float in bytes 0 to 3 and 4660 in bytes 4 and 5.
    const QByteArray pi = bytesOf(3.14159f) + bytesOf(uint16_t(4660));
    const QByteArray u8 = bytesOf(uint8_t(200));
    const QByteArray two = bytesOf(uint8_t(200)) + bytesOf(uint8_t(7));

    QTest::newRow("float decimals and unit")    << 1 << pi << "Battery {1:.1V} low"  << "Battery 3.1 V low";
    QTest::newRow("unit m_v shown as m")        << 1 << pi << "{1:.2m_v}"            << "3.14 m";
    QTest::newRow("float default notation")     << 1 << pi << "{1}"                  << "3.14159";
    // 2.75 is exact in binary, so twenty decimals end in true zeros; 3.14159 would show its
    // rounding error instead.
    const QByteArray quarter = bytesOf(2.75f) + bytesOf(uint16_t(0));
    QTest::newRow("huge decimal places clamped") << 1 << quarter << "{1:.100000000}"  << "2.75000000000000000000";
    // The number of places is too large for a long, and is clamped to 20 like any other excess.
    QTest::newRow("places past long clamped")    << 1 << quarter << "{1:.99999999999999999999999}" << "2.75000000000000000000";
    // Treated as zero places, so 2.75 rounds to 3.
    QTest::newRow("negative places as none")     << 1 << quarter << "{1:.-3}"         << "3";
    QTest::newRow("uint16 after float")         << 1 << pi << "{2}"                  << "4660";
    QTest::newRow("uint8 is a number")          << 2 << u8 << "{1}"                  << "200";
    QTest::newRow("int8 signed")                << 3 << bytesOf(uint8_t(0xFF)) << "{1}" << "-1";
    // The int32 starts at byte 2, directly after the int16 and not aligned; -70000 needs more than
    // 16 bits, so a wrong width would show.
    QTest::newRow("int16 int32 signed")         << 9 << bytesOf(int16_t(-300)) + bytesOf(int32_t(-70000)) << "{1} {2}" << "-300 -70000";
    QTest::newRow("64-bit in full")             << 7 << bytesOf(~uint64_t(0)) + bytesOf(int64_t(-5)) << "{1}/{2}" << "18446744073709551615/-5";
    // Placeholders count from 1 and may be hexadecimal, so 0x2 is the second argument, 7.
    QTest::newRow("hex index")                  << 6 << two << "{0x2}"               << "7";
    QTest::newRow("index 0 stays")              << 6 << two << "{0}"                 << "{0}";
    QTest::newRow("index past arguments stays") << 6 << two << "{5}"                 << "{5}";
    QTest::newRow("not a number stays")         << 6 << two << "{x}"                 << "{x}";
    QTest::newRow("lone brace stays")           << 6 << two << "a { b"               << "a { b";
    QTest::newRow("placeholder after text")     << 6 << two << "{1} and {2}"         << "200 and 7";
    // The C++ literal doubles the backslash: the text holds one, which makes the next character
    // literal and is itself removed.
    QTest::newRow("escaped less-than")          << 2 << u8 << "a\\<b"                << "a<b";
    QTest::newRow("escaped braces")             << 2 << u8 << "50\\{%\\}"            << "50{%}";
    QTest::newRow("doubled backslash")          << 2 << u8 << "a\\\\b"               << "a\\b";
    QTest::newRow("param default hook")         << 2 << u8 << "Set <param>SYS_ID</param>" << "Set SYS_ID";
    // The content of <param> is taken literally, so the placeholder is not filled in. Content of
    // <profile> is formatted further, as rows below show.
    QTest::newRow("placeholder in param")       << 2 << u8 << "<param>{1}</param>"   << "{1}";
    // Without a link hook the address is shown and the link text is dropped; a link without href
    // uses its content as the address.
    QTest::newRow("link from href")             << 2 << u8 << "See <a href=\"http://x/y\">docs</a>." << "See http://x/y.";
    QTest::newRow("link from content")          << 2 << u8 << "<a>http://z</a>"      << "http://z";
    QTest::newRow("profile dev shown")          << 2 << u8 << "x <profile name=\"dev\">D</profile> y"    << "x D y";
    // The parser's profile is "dev" by default, and "!" inverts the match. Hidden content vanishes
    // but the spaces on both sides stay, hence two in the result.
    QTest::newRow("profile !dev hidden")        << 2 << u8 << "x <profile name=\"!dev\">D</profile> y"   << "x  y";
    QTest::newRow("profile !normal shown")      << 2 << u8 << "x <profile name=\"!normal\">D</profile> y" << "x D y";
    QTest::newRow("profile normal hidden")      << 2 << u8 << "x <profile name=\"normal\">D</profile> y" << "x  y";
    QTest::newRow("profile without attribute")  << 2 << u8 << "x <profile>D</profile> y"                 << "x D y";
    QTest::newRow("placeholder in profile")     << 2 << u8 << "<profile name=\"dev\">v={1}</profile>"    << "v=200";
    QTest::newRow("tag in profile")             << 2 << u8 << "<profile name=\"dev\"><param>P</param>!</profile>" << "P!";
    // The tag goes together with its content; the space left in front of "text" is then trimmed.
    QTest::newRow("unknown tag removed")        << 2 << u8 << "<b>bold</b> text"     << "text";
    QTest::newRow("no closing tag stays")       << 2 << u8 << "<b>bold"              << "<b>bold";
    QTest::newRow("less-than as text")          << 2 << u8 << "a < b > c"            << "a < b > c";
    // 9 is 8 + 1. Bit 1 has an entry, bit 8 has none, and the unknown part shows the whole value
    // 9, not the leftover 8.
    QTest::newRow("bitfield with unknown bit")  << 4 << bytesOf(uint8_t(9)) << "{1}" << "Bit0|(unknown: 9)";
    QTest::newRow("bitfield two known bits")    << 4 << bytesOf(uint8_t(3)) << "{1}" << "Bit0|Bit1";
    // No bit set gives an empty text; the brackets make that visible.
    QTest::newRow("bitfield zero")              << 4 << bytesOf(uint8_t(0)) << "[{1}]" << "[]";
    QTest::newRow("enum entry")                 << 5 << bytesOf(int8_t(1))  << "{1}" << "One";
    // The int8 is sign-extended to 64 bits and printed unsigned, so -2 appears as 2^64 - 2.
    QTest::newRow("enum unknown negative")      << 5 << bytesOf(int8_t(-2)) << "{1}" << "(unknown: 18446744073709551614)";
    QTest::newRow("enum ignores unit")          << 5 << bytesOf(int8_t(1))  << "{1:.1m}" << "One";
    QTest::newRow("only spaces")                << 2 << u8 << "   "                  << "";
    QTest::newRow("whitespace trimmed")         << 2 << u8 << " \t x y \n\r\f\v"      << "x y";
}

void EventFormattingTest::formatText()
{
    QFETCH(int, number);
    QFETCH(QByteArray, arguments);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const auto parsed = event(number, arguments);
    QVERIFY(parsed);
    QCOMPARE(QString::fromStdString(parsed->formatText(text.toStdString())), expected);
}

// Indexes count from 0 here, unlike the placeholders in a text. An index outside the arguments, or
// an argument that does not fit the event's bytes, gives 0.
void EventFormattingTest::argumentValue_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<int>("index");
    QTest::addColumn<quint64>("value");

    QByteArray sixWords;
    // Five 8-byte words fill the 40 bytes exactly, so event 8's sixth argument would lie in bytes
    // 40 to 47, beyond the array.
    for (int i = 1; i <= 5; ++i) {
        sixWords += bytesOf(uint64_t(i));
    }
    QTest::newRow("second after float is bytes 4-5") << 1 << bytesOf(1.0f) + bytesOf(uint16_t(0xBEEF)) << 1 << quint64(0xBEEF);
    // The value is the IEEE 754 bit pattern of 1.0f, not the number 1.
    QTest::newRow("float as its bits")               << 1 << bytesOf(1.0f) << 0 << quint64(0x3F800000);
    QTest::newRow("index past arguments")            << 2 << bytesOf(uint8_t(5)) << 1 << quint64(0);
    QTest::newRow("negative index")                  << 2 << bytesOf(uint8_t(5)) << -1 << quint64(0);
    QTest::newRow("fifth word fits")                 << 8 << sixWords << 4 << quint64(5);
    QTest::newRow("sixth word past 40 bytes")        << 8 << sixWords << 5 << quint64(0);
    // The byte 0xFF becomes 64 set bits, so a cast to a signed 64-bit type gives -1 again.
    QTest::newRow("int8 sign-extended")              << 3 << bytesOf(int8_t(-1)) << 0 << ~quint64(0);
}

void EventFormattingTest::argumentValue()
{
    QFETCH(int, number);
    QFETCH(QByteArray, arguments);
    QFETCH(int, index);
    QFETCH(quint64, value);

    const auto parsed = event(number, arguments);
    QVERIFY(parsed);
    // Converted because QCOMPARE needs both sides to have the same type, and uint64_t need not be
    // the same type as quint64.
    QCOMPARE(quint64(parsed->argumentValue(index)), value);
}

// Checks that the floatValue and intValue hooks supply the whole text of a value that has a unit,
// and what they are given.
void EventFormattingTest::unitHooksReplaceText()
{
    DefinitionParser parser;
    // A null translate function is accepted; the texts are then loaded without one.
    QVERIFY(parser.loadDefinitions(nlohmann::json::parse(kDefinitions), nullptr));
    std::string seenFloatUnit;
    // Starts at a number no check expects, so a hook that is never called makes the test fail.
    int seenPlaces = -2;
    // Captures locals by reference, so the hook may be called only while this function runs.
    parser.config.floatValue = [&](float value, int places, const std::string& unit) {
        seenFloatUnit = unit;
        seenPlaces = places;
        return "F" + std::to_string(static_cast<int>(value * 10));
    };
    parser.config.intValue = [](int64_t value, const std::string& unit) { return "I" + std::to_string(value) + unit; };

    mavlink_event_t data{};
    data.id = (1u << 24) | 1;
    const QByteArray arguments = bytesOf(2.5f) + bytesOf(uint16_t(12));
    std::memcpy(data.arguments, arguments.constData(), static_cast<size_t>(arguments.size()));
    const auto parsed = parser.parse(data);
    QVERIFY(parsed);

    // 2.5 * 10 gives "F25" with no unit added after it, and the second placeholder gives "I12m_v".
    // The last has no unit, so the integer hook is not called and the plain 12 stays.
    QCOMPARE(parsed->formatText("{1:.3m_v} {2m_v} {2}"), std::string("F25 I12m_v 12"));
    QCOMPARE(seenFloatUnit, std::string("m_v"));    // the hook gets the unit as written
    QCOMPARE(seenPlaces, 3);
    // The hook never sees more places than the text itself would show.
    parsed->formatText("{1:.100000000m}");
    QCOMPARE(seenPlaces, 20);
}

void EventFormattingTest::paramAndLinkHooks()
{
    DefinitionParser parser;
    QVERIFY(parser.loadDefinitions(nlohmann::json::parse(kDefinitions), nullptr));
    // The brackets mark what went through the hook, and show that it receives the content without
    // the tags.
    parser.config.param = [](const std::string& content) { return "[" + content + "]"; };
    parser.config.url = linkElement;

    mavlink_event_t data{};
    data.id = (1u << 24) | 2;
    const auto parsed = parser.parse(data);
    QVERIFY(parsed);
    QCOMPARE(parsed->formatText("<param>A</param> <a href=\"http://h\">docs</a> <a>http://c</a>"),
             std::string("[A] <a href=\"http://h\">docs</a> <a href=\"http://c\">http://c</a>"));
    // The hook's result is not scanned again.
    QCOMPARE(parsed->formatText("<param>{1}</param>"), std::string("[{1}]"));
}

// With escapeMarkup on, text from the message or the definitions comes out as character
// references, and the only markup left is what the link hook adds.
void EventFormattingTest::escapedRichText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain markup characters")   << "a<b & \"c\" > d"          << "a&lt;b &amp; &quot;c&quot; &gt; d";
    // The unknown <i> element is removed with its content first. The escaped "<" then starts no
    // tag, so "<script>" stays as text and is escaped.
    QTest::newRow("vehicle markup is text")    << "<i>x</i>\\<script>"       << "&lt;script&gt;";
    // The backslashes are resolved before the markup is escaped; otherwise they would show up in
    // the result.
    QTest::newRow("escaped characters")        << "\\<b\\>"                  << "&lt;b&gt;";
    // A quote after a backslash does not end the href. The backslash stays in the address and the
    // quote becomes &quot;, so it cannot end the attribute in the output either.
    QTest::newRow("link element stays markup") << "<a href=\"http://h?a=1&b=\\\"2\">l<i></a>"
                                               << "<a href=\"http://h?a=1&amp;b=\\&quot;2\">l&lt;i&gt;</a>";
    // The "&" of an existing reference is escaped again, so &quot; turns into &amp;quot; and a
    // renderer reads it as those characters, not as a quote.
    QTest::newRow("attribute cannot break out") << "<a href=\"x&quot; onclick=&quot;y\">z</a>"
                                                << "<a href=\"x&amp;quot; onclick=&amp;quot;y\">z</a>";
    QTest::newRow("param content escaped")     << "<param>A<B</param>"       << "A&lt;B";
    QTest::newRow("profile content escaped")   << "<profile name=\"dev\">1<2</profile>" << "1&lt;2";
    // The text comes from the enumeration entry's description, "<on>", so values filled into
    // placeholders are escaped too.
    QTest::newRow("enum text escaped")         << "{1}"                      << "&lt;on&gt;";
}

void EventFormattingTest::escapedRichText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // Separate from kDefinitions because the entry's description has to contain markup characters.
    const char* definitions = R"({ "version": 1, "components": { "1": { "namespace": "t",
        "enums": { "e": { "type": "uint8_t", "entries": { "0": { "name": "on", "description": "<on>" } } } },
        "event_groups": { "default": { "events": {
            "1": { "name": "x", "message": "m", "arguments": [ { "name": "a", "type": "e" } ] } } } } } } })";
    DefinitionParser parser;
    QVERIFY(parser.loadDefinitions(nlohmann::json::parse(definitions), nullptr));
    parser.config.url = linkElement;
    parser.config.escapeMarkup = true;

    // The zeroed argument bytes select entry 0 of the enumeration, so no arguments need to be
    // copied in.
    mavlink_event_t data{};
    data.id = (1u << 24) | 1;
    const auto parsed = parser.parse(data);
    QVERIFY(parsed);
    QCOMPARE(QString::fromStdString(parsed->formatText(text.toStdString())), expected);
}

QTEST_GUILESS_MAIN(EventFormattingTest)
#include "tst_EventFormatting.moc"
