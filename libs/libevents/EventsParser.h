#pragma once

// Event definitions: the enumerations and events that a vehicle component declares in its
// event-definition JSON file, and received events bound to their definition.

#include "MAVLinkLib.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace events {
namespace parser {

/// The base types an argument or enumeration can have; the codes are fixed.
enum class BaseType : int {
    Invalid = 0,
    UInt8   = 1,
    Int8    = 2,
    UInt16  = 3,
    Int16   = 4,
    UInt32  = 5,
    Int32   = 6,
    UInt64  = 7,
    Int64   = 8,
    Float   = 9,
};

/// The base type named by a JSON type string ("uint8_t" ... "float"); Invalid for any other.
BaseType baseTypeFromString(const std::string& type);
/// Size in bytes; 0 for Invalid.
int baseTypeSize(BaseType type);
bool baseTypeIsSigned(BaseType type);

struct EnumEntrySpec {
    std::string name;
    std::string description;
};

struct EnumSpec {
    std::string                         name;
    std::string                         eventNamespace;
    BaseType                            type = BaseType::Invalid;
    std::string                         description;
    bool                                isBitfield = false;
    std::map<uint64_t, EnumEntrySpec>   entries;
};

struct ArgumentSpec {
    std::string     name;
    std::string     description;
    BaseType        type = BaseType::Invalid;
    const EnumSpec* enumSpec = nullptr;     ///< not owned; null for a plain base type
};

struct EventSpec {
    std::string                 eventNamespace;
    uint32_t                    id = 0;     ///< component id in the top byte, event number below
    std::string                 group;
    std::string                 name;
    std::string                 message;
    std::string                 description;
    std::vector<ArgumentSpec>   arguments;
};

/// What text formatting depends on; shared by all events of one parser.
struct FormatConfig {
    std::string profile = "dev";

    /// Parameter names (content of a "param" element).
    std::function<std::string(const std::string& content)> param =
        [](const std::string& content) { return content; };
    /// Links (an "a" element): its content and the link it points to.
    std::function<std::string(const std::string& content, const std::string& link)> url =
        [](const std::string& /*content*/, const std::string& link) { return link; };
    /// Integer arguments with a unit; unset: the value followed by the unit.
    std::function<std::string(int64_t value, const std::string& unit)> intValue;
    /// Float arguments with a unit; unset: the value followed by the unit.
    std::function<std::string(float value, int decimalPlaces, const std::string& unit)> floatValue;

    /// The rendered text is rich text: every character that comes from the definition or an
    /// argument is escaped ("&", "<", ">", '"'), and so are the content and link handed to the
    /// param and url hooks, whose results are taken as markup.
    bool escapeMarkup = false;
};

using TranslateFunction = std::function<std::string(const std::string&)>;

/// A received event bound to its definition. It must not outlive the parser that made it.
class ParsedEvent
{
public:
    ParsedEvent(const mavlink_event_t& event, const FormatConfig& config, const EventSpec& spec);

    const mavlink_event_t&  eventData() const       { return _eventData; }
    const EventSpec&        spec() const            { return *_spec; }

    uint32_t            id() const                  { return _spec->id; }
    const std::string&  eventNamespace() const      { return _spec->eventNamespace; }
    const std::string&  group() const               { return _spec->group; }
    const std::string&  name() const                { return _spec->name; }
    const std::string&  message() const             { return _spec->message; }
    const std::string&  description() const         { return _spec->description; }
    int                 numArguments() const        { return static_cast<int>(_spec->arguments.size()); }

    /// The raw value of one argument; signed types sign-extended, a float as its bit pattern.
    /// 0 for an index out of range and for an argument that does not fit into the 40 bytes.
    uint64_t argumentValue(int index) const;
    /// Display text of one argument: number with unit, or enumeration entries.
    std::string argumentText(int index, int decimalPlaces, const std::string& unit) const;
    /// Renders a text of this event (its message or description): escapes, tags, placeholders.
    std::string formatText(const std::string& text) const;

    std::string formattedMessage() const            { return formatText(message()); }
    std::string formattedDescription() const        { return formatText(description()); }

private:
    mavlink_event_t     _eventData;
    const FormatConfig* _config;
    const EventSpec*    _spec;
};

/// The definition store of one vehicle component.
class DefinitionParser
{
public:
    DefinitionParser() = default;
    DefinitionParser(const DefinitionParser&) = delete;
    DefinitionParser& operator=(const DefinitionParser&) = delete;

    /// Reads and loads a definitions file; false when it cannot be read or parsed, or when
    /// loading fails.
    bool loadDefinitionsFile(const std::string& path, const TranslateFunction& translate);
    /// Adds the definitions of a parsed document; what is already known stays (first wins).
    bool loadDefinitions(const nlohmann::json& root, const TranslateFunction& translate);

    bool hasDefinitions() const                     { return !eventSpecs.empty(); }

    /// The event bound to its definition; null when no definition has its id.
    std::unique_ptr<ParsedEvent> parse(const mavlink_event_t& event) const;

    /// Only "dev" and "normal" are taken.
    void setProfile(const std::string& profile);

    std::map<std::string, std::unique_ptr<EnumSpec>>   enumSpecs;      ///< key: namespace::name
    std::map<uint32_t, std::unique_ptr<EventSpec>>      eventSpecs;
    FormatConfig                                        config;
    std::map<int, std::set<std::string>>                supportedProtocols;
};

/// First position at or after start holding one of chars, passing over every character that
/// follows a backslash; std::string::npos when there is none.
size_t findUnescaped(const std::string& text, const std::string& chars, size_t start);
/// Position of "</tagName>" at or after start; std::string::npos when there is none.
size_t findClosingTag(const std::string& text, size_t start, const std::string& tagName);
/// Remove space, line feed, carriage return, tab, form feed and vertical tab.
void trimLeft(std::string& text);
void trimRight(std::string& text);
/// Replaces "&", "<", ">" and '"' by their character entities.
std::string escapeMarkup(const std::string& text);

} // namespace parser
} // namespace events
