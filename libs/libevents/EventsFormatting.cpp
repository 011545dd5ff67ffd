// Decoding of event arguments and rendering of event texts.

#include "EventsParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace events {
namespace parser {

namespace {

constexpr size_t kArgumentAreaSize = sizeof(mavlink_event_t::arguments);   // 40 bytes
// More places than a float holds digits show nothing more.
constexpr int kMaxDecimalPlaces = 20;
const char* const kWhitespace = " \n\r\t\f\v";

// Null means that the character needs no escaping; callers test for it and then keep the character
// as it is.
const char* entityFor(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default:  return nullptr;
    }
}

std::string unknownValueText(uint64_t value)
{
    return "(unknown: " + std::to_string(value) + ")";
}

} // namespace

// The scan takes the character at start as unescaped, so start must not point just behind a
// backslash that belongs to it. In "a\>b>" a search for ">" from 0 skips position 2 and returns 4.
size_t findUnescaped(const std::string& text, const std::string& chars, size_t start)
{
    for (size_t pos = start; pos < text.size(); ++pos) {
        if (text[pos] == '\\') {
            ++pos;      // the escaped character is passed over
            continue;
        }
        if (chars.find(text[pos]) != std::string::npos) {
            return pos;
        }
    }
    return std::string::npos;
}

size_t findClosingTag(const std::string& text, size_t start, const std::string& tagName)
{
    return text.find("</" + tagName + ">", start);
}

void trimLeft(std::string& text)
{
    // For text that is all whitespace the search gives npos, and erase(0, npos) empties the
    // string.
    text.erase(0, text.find_first_not_of(kWhitespace));
}

void trimRight(std::string& text)
{
    const size_t last = text.find_last_not_of(kWhitespace);
    // Erasing starts just behind the last character to keep: "ab  " gives last = 1 and is cut from
    // 2. Text that is empty or all whitespace has no such character and is erased whole.
    text.erase(last == std::string::npos ? 0 : last + 1);
}

std::string escapeMarkup(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    // The input is read once and entities go only to the result, so the "&" of an inserted entity
    // is not escaped again: "a&b" becomes "a&amp;b". Running the function twice over the same text
    // would escape it twice.
    for (const char c : text) {
        if (const char* entity = entityFor(c)) {
            result += entity;
        } else {
            result += c;
        }
    }
    return result;
}

//-----------------------------------------------------------------------------

ParsedEvent::ParsedEvent(const mavlink_event_t& event, const FormatConfig& config, const EventSpec& spec)
    : _eventData(event)
    , _config(&config)
    , _spec(&spec)
{
}

uint64_t ParsedEvent::argumentValue(int index) const
{
    if (index < 0 || index >= numArguments()) {
        return 0;
    }
    // Arguments lie packed one after another in definition order, without padding. For uint8_t,
    // uint16_t, float the offsets are 0, 1 and 3, so a wrong size for one type shifts every later
    // argument.
    size_t offset = 0;
    for (int i = 0; i < index; ++i) {
        offset += static_cast<size_t>(baseTypeSize(_spec->arguments[static_cast<size_t>(i)].type));
    }
    const BaseType type = _spec->arguments[static_cast<size_t>(index)].type;
    const size_t size = static_cast<size_t>(baseTypeSize(type));
    // An argument may end exactly at byte 40: five uint64_t values fill the area, and a sixth
    // would end at 48 and reads as 0.
    if (size == 0 || offset + size > kArgumentAreaSize) {
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        // Bytes are joined with the lowest first. The cast must come before the shift, because a
        // plain byte is promoted to int and shifts of 32 or more would be undefined.
        value |= static_cast<uint64_t>(_eventData.arguments[offset + i]) << (8 * i);
    }
    // An int8_t of 0xFF has bit 7 set, so all bits from 8 up are filled and the result reads as
    // -1. Eight-byte types are left out: they need no extension, and shifting by 64 is undefined.
    if (baseTypeIsSigned(type) && size < 8 && (value & (uint64_t(1) << (8 * size - 1)))) {
        value |= ~uint64_t(0) << (8 * size);    // sign extension
    }
    return value;
}

std::string ParsedEvent::argumentText(int index, int decimalPlaces, const std::string& unit) const
{
    // Only the upper end is limited here; a negative value stays negative and means that no fixed
    // number of places was asked for.
    decimalPlaces = std::min(decimalPlaces, kMaxDecimalPlaces);
    if (index < 0 || index >= numArguments()) {
        return "(unknown)";
    }
    const ArgumentSpec& argument = _spec->arguments[static_cast<size_t>(index)];
    if (argument.type == BaseType::Invalid) {
        return "(unknown)";
    }
    const uint64_t value = argumentValue(index);

    if (argument.enumSpec) {
        const EnumSpec& enumSpec = *argument.enumSpec;
        if (enumSpec.isBitfield) {
            std::string text;
            bool first = true;
            // Only the bits of the declared width are visited. A signed type arrives
            // sign-extended, so without this limit an int8_t of -128 would list bits 7 to 63
            // instead of bit 7 alone.
            const int bits = baseTypeSize(argument.type) * 8;
            for (int bit = 0; bit < bits && bit < 64; ++bit) {
                const uint64_t mask = uint64_t(1) << bit;
                // Clear bits add nothing: value 5 with entries 1 "A" and 4 "B" gives "A|B", and
                // value 0 gives an empty text.
                if (!(value & mask)) {
                    continue;
                }
                const auto entry = enumSpec.entries.find(mask);
                const std::string item = entry == enumSpec.entries.end() ? unknownValueText(value) : entry->second.description;
                if (!first) {
                    text += "|";    // before every item but the first
                }
                first = false;
                text += item;
            }
            return text;
        }
        const auto entry = enumSpec.entries.find(value);
        return entry == enumSpec.entries.end() ? unknownValueText(value) : entry->second.description;
    }

    std::ostringstream stream;
    float floatValue = 0.0f;
    if (argument.type == BaseType::Float) {
        // The value holds the float's bit pattern in its low 32 bits. Copying the bytes
        // reinterprets them, where a numeric cast would turn 0x3F800000 into about 1.07e9 instead
        // of 1.0.
        const uint32_t bits = static_cast<uint32_t>(value);
        std::memcpy(&floatValue, &bits, sizeof(floatValue));
        // With 2 places 1.5 prints as "1.50"; without a given number the stream's default format
        // prints "1.5".
        if (decimalPlaces >= 0) {
            stream << std::fixed << std::setprecision(decimalPlaces);
        }
        stream << floatValue;
    } else if (baseTypeIsSigned(argument.type)) {
        stream << static_cast<int64_t>(value);
    } else {
        stream << value;
    }
    std::string text = stream.str();

    // Enumeration arguments have returned by now, so a unit has no effect on them. A hook's result
    // replaces the whole text, so the hook must add the unit itself; it receives "m_v" unchanged,
    // while the fallback shows "m".
    if (!unit.empty()) {
        const std::string shownUnit = unit == "m_v" ? std::string("m") : unit;
        if (argument.type == BaseType::Float && _config->floatValue) {
            text = _config->floatValue(floatValue, decimalPlaces, unit);
        } else if (argument.type != BaseType::Float && _config->intValue) {
            text = _config->intValue(static_cast<int64_t>(value), unit);
        } else {
            text += " " + shownUnit;
        }
    }
    return text;
}

// Works in place with one index: everything before i is finished output, everything from i on is
// still source. Each branch either moves i past what it wrote or leaves i there so that the new
// text is interpreted in turn.
std::string ParsedEvent::formatText(const std::string& source) const
{
    const bool escape = _config->escapeMarkup;
    const auto markupSafe = [escape](const std::string& text) { return escape ? escapeMarkup(text) : text; };

    std::string text = source;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];

        if (c == '\\') {
            // The escaped character stands at i now and is taken as it is.
            text.erase(i, 1);
            // A backslash at the very end of the text has nothing to escape and simply disappears.
            if (i < text.size()) {
                const char* entity = escape ? entityFor(text[i]) : nullptr;
                if (entity) {
                    text.replace(i, 1, entity);
                    i += std::strlen(entity);
                } else {
                    ++i;
                }
            }
            continue;
        }

        if (c == '<') {
            const size_t nameEnd = findUnescaped(text, "> ", i);
            const size_t tagEnd  = findUnescaped(text, ">", i);
            size_t closing = std::string::npos;
            std::string tagName;
            if (nameEnd != std::string::npos && tagEnd != std::string::npos) {
                tagName = text.substr(i + 1, nameEnd - i - 1);
                closing = findClosingTag(text, nameEnd, tagName);
            }
            // The closing tag is searched from the end of the name, so it can lie before tagEnd:
            // in "<a </a>" closing is 3 and tagEnd is 6. Without this test the content length
            // would underflow.
            if (closing != std::string::npos && closing > tagEnd) {
                const std::string content = text.substr(tagEnd + 1, closing - tagEnd - 1);
                // The 3 covers "</" and ">". In "<param>X</param>" closing is 8, so the element
                // ends at 8 + 5 + 3 = 16.
                const size_t elementEnd = closing + tagName.size() + 3;

                std::string attributeName;
                std::string attributeValue;
                if (text[nameEnd] == ' ') {
                    const std::string attribute = text.substr(nameEnd + 1, tagEnd - nameEnd - 1);
                    const size_t equals = attribute.find("=\"");
                    if (equals != std::string::npos) {
                        // Only the first attribute is read. If its closing quote is missing, name
                        // and value both stay empty and the tag is treated as having no attribute.
                        const size_t valueEnd = findUnescaped(attribute, "\"", equals + 2);
                        if (valueEnd != std::string::npos) {
                            attributeName  = attribute.substr(0, equals);
                            attributeValue = attribute.substr(equals + 2, valueEnd - equals - 2);
                        }
                    }
                }

                std::string result;
                bool rescan = false;
                if (tagName == "param") {
                    // The param and url hooks are called without a check, so they must stay set;
                    // an empty std::function would throw. Their results are skipped, not scanned
                    // for tags or placeholders.
                    result = _config->param(markupSafe(content));
                } else if (tagName == "a") {
                    const std::string link = attributeName == "href" && !attributeValue.empty() ? attributeValue : content;
                    result = _config->url(markupSafe(content), markupSafe(link));
                } else if (tagName == "profile") {
                    // Content without a profile name is shown to everyone. The name "dev" shows it
                    // only for that profile, "!dev" for every other one.
                    bool show = true;
                    if (attributeName == "name" && !attributeValue.empty()) {
                        if (attributeValue[0] == '!') {
                            show = _config->profile != attributeValue.substr(1);
                        } else {
                            show = _config->profile == attributeValue;
                        }
                    }
                    if (show) {
                        result = content;
                    }
                    // The content is inserted raw and i stays, so nested tags, placeholders and
                    // escapes in it are handled next. Escaping it here as well would escape it
                    // twice.
                    rescan = true;
                } else {
                    rescan = true;  // unknown tags are removed with their content
                }
                text.replace(i, elementEnd - i, result);
                if (!rescan) {
                    i += result.size();
                }
                continue;
            }
            // Not a tag: the "<" is text.
        }

        if (c == '{') {
            const size_t close = text.find('}', i);
            if (close != std::string::npos && close > i + 1) {
                const std::string inside = text.substr(i + 1, close - i - 1);
                // "{}" was refused above, so a first character exists. The digit test is needed
                // because strtol would also accept leading spaces or a sign.
                if (inside[0] >= '0' && inside[0] <= '9') {
                    char* end = nullptr;
                    const long number = std::strtol(inside.c_str(), &end, 0);
                    // Placeholders count from 1: "{1}" is argument 0, while "{0}" gives -1 and
                    // stays in the text.
                    const long index = number - 1;
                    if (index >= 0 && index < numArguments()) {
                        size_t rest = static_cast<size_t>(end - inside.c_str());
                        int decimalPlaces = -1;
                        if (rest + 1 < inside.size() && inside[rest] == ':' && inside[rest + 1] == '.') {
                            char* placesEnd = nullptr;
                            // Places from the metadata are clamped: an unbounded precision makes
                            // the stream write past what it can hold.
                            const long places = std::strtol(inside.c_str() + rest + 2, &placesEnd, 10);
                            decimalPlaces = static_cast<int>(std::clamp(places, 0L, static_cast<long>(kMaxDecimalPlaces)));
                            rest = static_cast<size_t>(placesEnd - inside.c_str());
                        }
                        // What follows the number and places is the unit. "2:.1m/s" selects index
                        // 1 with one decimal place, rest becomes 4, and the unit is "m/s".
                        const std::string unit = inside.substr(rest);
                        const std::string argument = markupSafe(argumentText(static_cast<int>(index), decimalPlaces, unit));
                        text.replace(i, close - i + 1, argument);
                        // Moving past the inserted text keeps braces, tags or backslashes in an
                        // enumeration description from being interpreted.
                        i += argument.size();
                        continue;
                    }
                }
            }
            // Not a placeholder: the "{" is text.
        }

        const char* entity = escape ? entityFor(text[i]) : nullptr;
        if (entity) {
            text.replace(i, 1, entity);
            i += std::strlen(entity);
        } else {
            ++i;
        }
    }

    trimRight(text);
    trimLeft(text);
    return text;
}

} // namespace parser
} // namespace events
