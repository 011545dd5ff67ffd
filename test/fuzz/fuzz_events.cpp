// Fuzzes the events library: an events definitions document (JSON) followed by the argument bytes
// of one event. Every event the document defines is formatted with those arguments: its message,
// its description and each argument with a range of decimal places.
#include "EventsParser.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The last 40 bytes are the arguments; the rest is the document.
    constexpr size_t kArguments = sizeof(mavlink_event_t::arguments);
    if (size < kArguments) {
        return 0;
    }
    const size_t documentSize = size - kArguments;
    const nlohmann::json document = nlohmann::json::parse(data, data + documentSize, nullptr, false);
    if (document.is_discarded()) {
        return 0;
    }

    events::parser::DefinitionParser parser;
    parser.config.escapeMarkup = (data[documentSize] & 1) != 0;
    try {
        parser.loadDefinitions(document, [](const std::string& text) { return text; });
    } catch (const nlohmann::json::exception&) {
        // The library may refuse a document with an exception: that is not a fault.
        return 0;
    }

    mavlink_event_t event{};
    std::memcpy(event.arguments, data + documentSize, kArguments);
    for (const auto& spec : parser.eventSpecs) {
        event.id = spec.first;
        const auto parsed = parser.parse(event);
        if (!parsed) {
            continue;
        }
        (void)parsed->formattedMessage();
        (void)parsed->formattedDescription();
        for (int i = -1; i <= parsed->numArguments(); ++i) {
            (void)parsed->argumentValue(i);
            for (int places : {-1, 0, 3, 20, 100000000}) {
                (void)parsed->argumentText(i, places, i % 2 ? std::string("m_v") : std::string());
            }
        }
    }
    return 0;
}
