// Loading of event-definition JSON files into a definition parser.

#include "EventsParser.h"
#include "definitions.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using events::parser::BaseType;
using events::parser::DefinitionParser;
using nlohmann::json;

namespace {

// Hands each text back unchanged, so comparisons see exactly what the JSON holds. The tests that
// are not about translation pass it.
std::string identity(const std::string& text) { return text; }

/// Two components of different namespaces; component 2 declares the enumerations that component
/// 1's events use (enumerations of later components resolve too).
const char* kTwoComponents = R"({
  "version": 1,
  "components": {
    "1": {
      "namespace": "px4",
      "supported_protocols": ["events"],
      "enums": {
        "local_mode": { "type": "uint8_t", "entries": { "0": { "name": "a", "description": "Mode A" } } }
      },
      "event_groups": {
        "default": {
          "events": {
            "5": { "name": "five", "message": "Five {1}", "description": "Five described",
                   "arguments": [ { "name": "m", "type": "local_mode" } ] },
            "6": { "name": "six", "message": "Six {1}",
                   "arguments": [ { "name": "s", "type": "common::shared_state" } ] },
            "7": { "name": "seven", "message": "Seven {1}",
                   "arguments": [ { "name": "s", "type": "shared_state" } ] },
            "8": { "name": "eight", "message": "Eight {1}",
                   "arguments": [ { "name": "d", "type": "common::dropped" } ] },
            "9": { "name": "nine", "message": "Nine {1:.1m}",
                   "arguments": [ { "name": "x", "type": "float", "description": "distance" } ] }
          }
        },
        "health": {
          "events": {
            "5": { "name": "five_again", "message": "Not the first" }
          }
        }
      }
    },
    "2": {
      "namespace": "common",
      "enums": {
        "shared_state": { "type": "uint16_t", "description": "State", "is_bitfield": true,
                          "entries": { "1": { "name": "on", "description": "On" },
                                       "4": { "name": "armed", "description": "Armed" } } },
        "dropped": { "type": "double", "entries": { "0": { "name": "z", "description": "Z" } } }
      },
      "event_groups": {
        "default": { "events": { "5": { "name": "common_five", "message": "Common five" } } }
      }
    },
    "3": { "event_groups": { "default": { "events": { "1": { "name": "no_ns", "message": "x" } } } } }
  }
})";

// Packs a component id into the top 8 bits and the event number into the low 24, the key form of
// eventSpecs. eventId(2, 5) is 0x02000005. The number must stay below 2^24, or it would spill into
// the component bits.
uint32_t eventId(uint8_t componentId, uint32_t number)
{
    // Widened before the shift: a uint8_t would be promoted to int, and a component id of 128 or
    // more would then be shifted into the sign bit.
    return (static_cast<uint32_t>(componentId) << 24) | number;
}

} // namespace

// Each test builds its own DefinitionParser, so the tests do not depend on the order they run in.
// What they share is the temporary directory and the counter that names the files in it. Qt Test
// calls a _data slot to fill the table that the slot of the same name then runs through, row by
// row.
class EventDefinitionsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void version_data();
    void version();
    void documentWithoutComponentsAddsNothing();
    void idsNamespacesAndFirstDefinitionWins();
    void argumentTypesAndEnumerations();
    void translateAppliesToTextsOnly();
    void malformedDocuments_data();
    void malformedDocuments();
    void secondFileAddsOnlyNewDefinitions();
    void unreadableOrInvalidFiles_data();
    void unreadableOrInvalidFiles();
    void profileOnlyDevOrNormal();
    void parseBindsKnownIdsOnly();
    void debugOutputIsCutAndLosesLastCharacter();

private:
    QString writeFile(const QByteArray& content);
    QTemporaryDir _dir;
    // Not reset between tests, because the directory outlives them and a reused name would
    // overwrite an earlier file.
    int           _fileCount = 0;
};

// Qt Test runs this before each test function and each data row; if it fails, that test body is
// not run.
void EventDefinitionsTest::init()
{
    QVERIFY(_dir.isValid());
}

// Returns the path of a new file holding exactly the given bytes, or an empty string if the file
// cannot be opened or is written short.
QString EventDefinitionsTest::writeFile(const QByteArray& content)
{
    const QString path = _dir.filePath(QStringLiteral("events%1.json").arg(++_fileCount));
    QFile file(path);
    if (!file.open(QFile::WriteOnly) || file.write(content) != content.size()) {
        return QString();
    }
    // The QFile destructor closes and flushes the file on return, so the caller can open the path
    // and find the full content.
    return path;
}

void EventDefinitionsTest::version_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("loads");

    // A valid component with one event, the same in each versioned row, so the version alone
    // decides the outcome and a successful load has a definition to show for it.
    const QByteArray components = R"("components": { "1": { "namespace": "n", "event_groups": { "g": { "events": { "1": { "name": "e", "message": "m" } } } } } })";
    QTest::newRow("1")              << QByteArray("{\"version\": 1, " + components + "}")     << true;
    QTest::newRow("2")              << QByteArray("{\"version\": 2, " + components + "}")     << true;
    QTest::newRow("float 1.9")      << QByteArray("{\"version\": 1.9, " + components + "}")   << true;
    QTest::newRow("true")           << QByteArray("{\"version\": true, " + components + "}")  << true;
    QTest::newRow("0")              << QByteArray("{\"version\": 0, " + components + "}")     << false;
    QTest::newRow("float 0.9")      << QByteArray("{\"version\": 0.9, " + components + "}")   << false;
    QTest::newRow("negative")       << QByteArray("{\"version\": -3, " + components + "}")    << false;
    QTest::newRow("string")         << QByteArray("{\"version\": \"1\", " + components + "}") << false;
    QTest::newRow("missing")        << QByteArray("{" + components + "}")                     << false;
    QTest::newRow("root not object") << QByteArray("[1]")                                     << false;
}

void EventDefinitionsTest::version()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, loads);

    DefinitionParser parser;
    // json::parse throws on bad syntax, so each row must be well-formed JSON; what is under test
    // is the loader's own verdict, given as a return value.
    QCOMPARE(parser.loadDefinitions(json::parse(document.constData()), identity), loads);
    // A refused document must leave nothing behind, even though its component is valid.
    QCOMPARE(parser.hasDefinitions(), loads);
}

void EventDefinitionsTest::documentWithoutComponentsAddsNothing()
{
    DefinitionParser parser;
    // The return value tells that the document was acceptable, not that it defined anything;
    // hasDefinitions() answers the second question.
    QVERIFY(parser.loadDefinitions(json::parse(R"({"version": 1, "other": 3})"), identity));
    QVERIFY(!parser.hasDefinitions());
    QVERIFY(parser.enumSpecs.empty());

    // A component without namespace is skipped whatever its key and content.
    DefinitionParser skipping;
    // Both the key "x" and the number given for "enums" would be faults in a component that has a
    // namespace. The load succeeds because the missing namespace is noticed before either is
    // looked at.
    QVERIFY(skipping.loadDefinitions(json::parse(R"({ "version": 1, "components": { "x": { "enums": 3 } } })"), identity));
    QVERIFY(!skipping.hasDefinitions());
}

// Looks at which definition ends up under which id, and at the namespace and group recorded with
// it.
void EventDefinitionsTest::idsNamespacesAndFirstDefinitionWins()
{
    DefinitionParser parser;
    QVERIFY(parser.loadDefinitions(json::parse(kTwoComponents), identity));

    // Event 5 of component 1 and of component 2 are different events: the component id fills the top byte.
    QVERIFY(parser.eventSpecs.count(eventId(1, 5)));
    QVERIFY(parser.eventSpecs.count(eventId(2, 5)));
    // nlohmann::json keeps object keys sorted, so "default" is visited before "health" whatever
    // their order in the text. The second definition of event 5, "five_again", is therefore the
    // one that is ignored.
    QCOMPARE(parser.eventSpecs.at(eventId(1, 5))->name, std::string("five"));      // "default" before "health"
    QCOMPARE(parser.eventSpecs.at(eventId(1, 5))->group, std::string("default"));
    QCOMPARE(parser.eventSpecs.at(eventId(1, 5))->description, std::string("Five described"));
    QCOMPARE(parser.eventSpecs.at(eventId(1, 5))->eventNamespace, std::string("px4"));
    QCOMPARE(parser.eventSpecs.at(eventId(2, 5))->eventNamespace, std::string("common"));
    // A missing description is no fault: it reads as an empty string.
    QCOMPARE(parser.eventSpecs.at(eventId(2, 5))->description, std::string());

    // A component without namespace is skipped.
    QVERIFY(!parser.eventSpecs.count(eventId(3, 1)));

    // Keyed by the plain component id, not by an event id. The [] operator would insert an empty
    // set for an unknown component, so a protocol list that was not loaded shows up as a failed
    // comparison.
    QCOMPARE(parser.supportedProtocols[1], std::set<std::string>({ "events" }));
}

// Follows an argument's type name to its enumeration, and checks that the argument takes over the
// integer type declared there.
void EventDefinitionsTest::argumentTypesAndEnumerations()
{
    DefinitionParser parser;
    QVERIFY(parser.loadDefinitions(json::parse(kTwoComponents), identity));

    // Own namespace without prefix.
    const auto& five = *parser.eventSpecs.at(eventId(1, 5));
    QCOMPARE(five.arguments.size(), size_t(1));
    // QVERIFY leaves the function on failure, so the lines below can dereference enumSpec.
    QVERIFY(five.arguments[0].enumSpec);
    QCOMPARE(five.arguments[0].enumSpec->eventNamespace, std::string("px4"));
    // "local_mode" is declared as uint8_t, and that is the type used to decode the argument bytes.
    QCOMPARE(five.arguments[0].type, BaseType::UInt8);

    // Another namespace with "::", declared by a later component.
    const auto& six = *parser.eventSpecs.at(eventId(1, 6));
    QVERIFY(six.arguments[0].enumSpec);
    QCOMPARE(six.arguments[0].type, BaseType::UInt16);
    QVERIFY(six.arguments[0].enumSpec->isBitfield);
    QCOMPARE(six.arguments[0].enumSpec->description, std::string("State"));
    QCOMPARE(six.arguments[0].enumSpec->entries.size(), size_t(2));

    // Without namespace it resolves only against the own namespace: dropped. So is an event
    // whose enumeration was dropped for its type "double".
    QVERIFY(!parser.eventSpecs.count(eventId(1, 7)));
    // The load above still returned true: an argument whose type cannot be resolved costs its own
    // event, not the document.
    QVERIFY(!parser.eventSpecs.count(eventId(1, 8)));
    QVERIFY(!parser.enumSpecs.count("common::dropped"));
    QVERIFY(parser.enumSpecs.count("common::shared_state"));

    const auto& nine = *parser.eventSpecs.at(eventId(1, 9));
    QCOMPARE(nine.arguments[0].type, BaseType::Float);
    // A built-in type has no enumeration, so users of an argument must test enumSpec before
    // following it.
    QVERIFY(!nine.arguments[0].enumSpec);
    QCOMPARE(nine.arguments[0].description, std::string("distance"));
}

// Messages and descriptions go through the translate function. Names, groups and namespaces must
// not, as they are identifiers that lookups compare literally.
void EventDefinitionsTest::translateAppliesToTextsOnly()
{
    DefinitionParser parser;
    // The prefix marks every text that passed through the function, so a text that was missed or
    // translated twice fails the comparison.
    QVERIFY(parser.loadDefinitions(json::parse(kTwoComponents), [](const std::string& text) { return "T:" + text; }));

    const auto& five = *parser.eventSpecs.at(eventId(1, 5));
    QCOMPARE(five.message, std::string("T:Five {1}"));
    QCOMPARE(five.description, std::string("T:Five described"));
    QCOMPARE(five.name, std::string("five"));
    QCOMPARE(five.group, std::string("default"));
    // Entries are keyed by the numeric value in the JSON key, so at(0) is the entry "0".
    QCOMPARE(five.arguments[0].enumSpec->entries.at(0).description, std::string("T:Mode A"));
    QCOMPARE(five.arguments[0].enumSpec->entries.at(0).name, std::string("a"));
    QCOMPARE(parser.eventSpecs.at(eventId(1, 9))->arguments[0].description, std::string("T:distance"));
    QCOMPARE(parser.enumSpecs.at("common::shared_state")->description, std::string("T:State"));
}

// Each row has valid JSON syntax but one structural fault. The flag records how far loading got:
// events stored before the fault are kept, not rolled back. Faults in enumerations or namespaces
// leave no event.
void EventDefinitionsTest::malformedDocuments_data()
{
    QTest::addColumn<QByteArray>("components");
    QTest::addColumn<bool>("firstEventStays");   // component 1's event loaded before the fault

    // Component 1 with event 1, the probe the test looks for. Its key sorts before "2", "x" and
    // the long number, so it is handled before the faulty component.
    const QByteArray good = R"("1": { "namespace": "a", "event_groups": { "g": { "events": { "1": { "name": "e", "message": "m" } } } } })";
    QTest::newRow("entry without description")
        << QByteArray(R"("1": { "namespace": "a", "enums": { "e": { "type": "uint8_t", "entries": { "0": { "name": "x" } } } } })")
        << false;
    QTest::newRow("is_bitfield not boolean")
        << QByteArray(R"("1": { "namespace": "a", "enums": { "e": { "type": "uint8_t", "is_bitfield": 1 } } })") << false;
    QTest::newRow("enum without type")
        << QByteArray(R"("1": { "namespace": "a", "enums": { "e": { "entries": {} } } })") << false;
    QTest::newRow("entry key not decimal")
        << QByteArray(R"("1": { "namespace": "a", "enums": { "e": { "type": "uint8_t", "entries": { "0x1": { "name": "x", "description": "y" } } } } })")
        << false;
    // A group must have "events", although a document may do without "components".
    QTest::newRow("group without events")
        << QByteArray(good + R"(, "2": { "namespace": "b", "event_groups": { "g": {} } })") << true;
    QTest::newRow("event without message")
        << QByteArray(good + R"(, "2": { "namespace": "b", "event_groups": { "g": { "events": { "1": { "name": "e" } } } } })") << true;
    // The whole key has to be a number; reading the leading 1 of "1a" and ignoring the rest would
    // wrongly accept it.
    QTest::newRow("event key not decimal")
        << QByteArray(good + R"(, "2": { "namespace": "b", "event_groups": { "g": { "events": { "1a": { "name": "e", "message": "m" } } } } })") << true;
    // Unlike the skipped "x" in documentWithoutComponentsAddsNothing, this component has a
    // namespace, so its key is read and found faulty.
    QTest::newRow("component key not decimal")
        << QByteArray(good + R"(, "x": { "namespace": "b" })") << true;
    // More digits than a 64-bit integer can hold, so the conversion overflows; this too must end
    // in a false return.
    QTest::newRow("component key out of range")
        << QByteArray(good + R"(, "99999999999999999999999": { "namespace": "b" })") << true;
    QTest::newRow("argument without name")
        << QByteArray(good + R"(, "2": { "namespace": "b", "event_groups": { "g": { "events": { "1": { "name": "e", "message": "m", "arguments": [ { "type": "uint8_t" } ] } } } } })") << true;
    QTest::newRow("namespace not a string")
        << QByteArray(good + R"(, "2": { "namespace": 7 })") << false;     // read before any event
}

void EventDefinitionsTest::malformedDocuments()
{
    QFETCH(QByteArray, components);
    QFETCH(bool, firstEventStays);

    DefinitionParser parser;
    const QByteArray document = "{ \"version\": 1, \"components\": { " + components + " } }";
    // The fault has to come back as false; an exception leaving loadDefinitions would break the
    // test here.
    QVERIFY(!parser.loadDefinitions(json::parse(document.constData()), identity));
    QCOMPARE(parser.eventSpecs.count(eventId(1, 1)) == 1, firstEventStays);
}

void EventDefinitionsTest::secondFileAddsOnlyNewDefinitions()
{
    DefinitionParser parser;
    QVERIFY(parser.loadDefinitionsFile(writeFile(kTwoComponents).toStdString(), identity));
    // Remembered rather than written as a fixed number, so events can be added to kTwoComponents
    // without touching this test.
    const size_t events = parser.eventSpecs.size();

    // Redefines event 5 and the enumeration local_mode, with another type and text, and adds event
    // 42 as the one new definition.
    const QByteArray second = R"({ "version": 1, "components": { "1": { "namespace": "px4",
        "enums": { "local_mode": { "type": "uint32_t", "entries": { "0": { "name": "b", "description": "Other" } } } },
        "event_groups": { "default": { "events": {
            "5":  { "name": "replaced", "message": "Replaced" },
            "42": { "name": "new", "message": "New" } } } } } } })";
    QVERIFY(parser.loadDefinitionsFile(writeFile(second).toStdString(), identity));

    QCOMPARE(parser.eventSpecs.size(), events + 1);
    QCOMPARE(parser.eventSpecs.at(eventId(1, 5))->name, std::string("five"));
    QCOMPARE(parser.eventSpecs.at(eventId(1, 42))->name, std::string("new"));
    // The first enumeration stays whole: neither its type nor its entries are replaced or merged.
    // Event 5 was bound to it, so a changed type would alter how its argument is decoded.
    QCOMPARE(parser.enumSpecs.at("px4::local_mode")->type, BaseType::UInt8);
    QCOMPARE(parser.enumSpecs.at("px4::local_mode")->entries.at(0).description, std::string("Mode A"));
}

// The first two rows have the same content; the flag tells a file that is absent from one that is
// there but empty.
void EventDefinitionsTest::unreadableOrInvalidFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");

    QTest::newRow("missing file")   << QByteArray()                         << false;
    QTest::newRow("empty file")     << QByteArray()                         << true;
    QTest::newRow("not JSON")       << QByteArray("version: 1")             << true;
    // A complete object followed by more text: the file must be refused as a whole, not accepted
    // up to the closing brace.
    QTest::newRow("trailing text")  << QByteArray("{\"version\": 1} extra") << true;
    // Cut at 300 bytes, which leaves braces open.
    QTest::newRow("truncated")      << QByteArray(kTwoComponents).left(300) << true;
}

void EventDefinitionsTest::unreadableOrInvalidFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);

    // writeFile names its files events1.json, events2.json and so on, so this name cannot exist in
    // the directory.
    const QString path = exists ? writeFile(content) : _dir.filePath(QStringLiteral("absent.json"));
    DefinitionParser parser;
    QVERIFY(!parser.loadDefinitionsFile(path.toStdString(), identity));
    QVERIFY(!parser.hasDefinitions());
}

void EventDefinitionsTest::profileOnlyDevOrNormal()
{
    DefinitionParser parser;
    QCOMPARE(parser.config.profile, std::string("dev"));
    parser.setProfile("normal");
    QCOMPARE(parser.config.profile, std::string("normal"));
    // Tried while "normal" is set, not the default "dev", so that keeping the current profile can
    // be told from falling back to the default.
    parser.setProfile("expert");
    QCOMPARE(parser.config.profile, std::string("normal"));
    parser.setProfile("dev");
    QCOMPARE(parser.config.profile, std::string("dev"));
}

// parse() looks up the full id and attaches the matching definition to the event data, or returns
// null when there is none.
void EventDefinitionsTest::parseBindsKnownIdsOnly()
{
    DefinitionParser parser;
    QVERIFY(parser.loadDefinitions(json::parse(kTwoComponents), identity));

    mavlink_event_t event{};
    event.id = eventId(2, 5);
    event.sequence = 77;
    const auto parsed = parser.parse(event);
    QVERIFY(parsed);
    QCOMPARE(parsed->name(), std::string("common_five"));
    QCOMPARE(parsed->eventNamespace(), std::string("common"));
    QCOMPARE(parsed->group(), std::string("default"));
    QCOMPARE(parsed->id(), eventId(2, 5));
    // The sequence is not part of the definition, so it shows that the event's own data is carried
    // along.
    QCOMPARE(parsed->eventData().sequence, uint16_t(77));

    // Event number 5 exists in components 1 and 2, but component 4 is not in the document; the
    // number alone must not match.
    event.id = eventId(4, 5);
    QVERIFY(!parser.parse(event));
}

namespace {
// Global because a Qt message handler is a plain function pointer and cannot carry a capture.
QStringList  s_debugLines;
void captureDebug(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Keeps debug messages of this one category and drops the rest, so other output cannot change
    // the line count. qstrcmp also copes with a null category.
    if (type == QtDebugMsg && qstrcmp(context.category, "EventsLog") == 0) {
        s_debugLines << message;
    }
}
} // namespace

void EventDefinitionsTest::debugOutputIsCutAndLosesLastCharacter()
{
    QLoggingCategory::setFilterRules(QStringLiteral("EventsLog.debug=true"));
    s_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    const std::string longLine(300, 'x');
    // 301 characters with the newline, but 254 are expected: the text is cut to 255 and then loses
    // its last character. The newline was already cut off, so an "x" goes instead. In the short
    // line below, the character lost is the newline.
    vyr_events_parser_debug_printf("%s\n", longLine.c_str());
    vyr_events_parser_debug_printf("seq %i\n", 12);
    QLoggingCategory::setFilterRules(QStringLiteral("EventsLog.debug=false"));
    // The category is off by now, so this must add no third line.
    vyr_events_parser_debug_printf("hidden\n");
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the capturing handler installed.
    qInstallMessageHandler(previous);

    QCOMPARE(s_debugLines.size(), 2);
    QCOMPARE(s_debugLines[0], QString(254, QLatin1Char('x')));
    QCOMPARE(s_debugLines[1], QStringLiteral("seq 12"));
}

QTEST_GUILESS_MAIN(EventDefinitionsTest)
#include "tst_EventDefinitions.moc"
