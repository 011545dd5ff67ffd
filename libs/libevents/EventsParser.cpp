/*
 * Loads event definitions from JSON into a store of enumerations and a store of events, and binds
 * received events to them by id. Loading makes two passes over the components, because event
 * arguments are resolved against enumerations that must already be stored. Events keep plain
 * pointers to those enumerations, and each ParsedEvent points to its EventSpec and to the parser's
 * config, so stored entries are not replaced and the parser must outlive what it hands out. Errors
 * in a document surface as exceptions inside the load and leave it as a false result.
 */
#include "EventsParser.h"

#include "definitions.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <stdexcept>

namespace events {
namespace parser {

namespace {

using json = nlohmann::json;

/// A load error: a required key missing, a value of the wrong kind or a bad numeric key.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A key that must be an unsigned decimal number: digits only, within 64 bits.
uint64_t parseDecimalKey(const std::string& key)
{
    if (key.empty()) {
        throw LoadError("empty numeric key");
    }
    uint64_t value = 0;
    for (const char c : key) {
        if (c < '0' || c > '9') {
            throw LoadError("numeric key is not decimal: " + key);
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently. With value
        // 1844674407370955161 a last digit of 5 just reaches the 64-bit maximum and passes, while
        // 6 throws.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            throw LoadError("numeric key out of range: " + key);
        }
        value = value * 10 + digit;
    }
    return value;
}

// A missing key and a value that is not a string both throw a json::exception, which ends the load
// in loadDefinitions.
std::string requiredString(const json& object, const char* key)
{
    return object.at(key).get<std::string>();
}

// Only absence is tolerated: a key that is present with something other than a string still
// throws.
std::string optionalString(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::string() : it->get<std::string>();
}

// The pointer refers into the document and is valid only while that document lives. Null means the
// key is absent; a JSON null under the key is an error like any other non-object.
const json* optionalObject(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return nullptr;
    }
    if (!it->is_object()) {
        throw LoadError(std::string(key) + " is not an object");
    }
    return &*it;
}

} // namespace

BaseType baseTypeFromString(const std::string& type)
{
    static const std::map<std::string, BaseType> types = {
        { "uint8_t",  BaseType::UInt8 },
        { "int8_t",   BaseType::Int8 },
        { "uint16_t", BaseType::UInt16 },
        { "int16_t",  BaseType::Int16 },
        { "uint32_t", BaseType::UInt32 },
        { "int32_t",  BaseType::Int32 },
        { "uint64_t", BaseType::UInt64 },
        { "int64_t",  BaseType::Int64 },
        { "float",    BaseType::Float },
    };
    const auto it = types.find(type);
    // Invalid is not an error in itself: for an event argument, loadDefinitions takes it as a sign
    // that the type string names an enumeration.
    return it == types.end() ? BaseType::Invalid : it->second;
}

// argumentValue adds these sizes up to find where an argument starts, so they must match the
// widths used in the message.
int baseTypeSize(BaseType type)
{
    switch (type) {
    case BaseType::UInt8:
    case BaseType::Int8:
        return 1;
    case BaseType::UInt16:
    case BaseType::Int16:
        return 2;
    case BaseType::UInt32:
    case BaseType::Int32:
    case BaseType::Float:
        return 4;
    case BaseType::UInt64:
    case BaseType::Int64:
        return 8;
    case BaseType::Invalid:
        break;
    }
    return 0;
}

// Float is not counted as signed: its value is carried as a bit pattern, which sign extension
// would spoil, and argumentText prints it on a path of its own.
bool baseTypeIsSigned(BaseType type)
{
    return type == BaseType::Int8 || type == BaseType::Int16 || type == BaseType::Int32 || type == BaseType::Int64;
}

//-----------------------------------------------------------------------------

bool DefinitionParser::loadDefinitionsFile(const std::string& path, const TranslateFunction& translate)
{
    std::ifstream stream(path);
    if (!stream) {
        return false;
    }
    json root;
    // Parse errors are caught here because the text is parsed before loadDefinitions and its own
    // handlers are entered.
    try {
        root = json::parse(stream);
    } catch (const json::exception&) {
        return false;
    }
    return loadDefinitions(root, translate);
}

bool DefinitionParser::loadDefinitions(const nlohmann::json& root, const TranslateFunction& translate)
{
    // A missing translate function is replaced by one that returns its input, so the code below
    // can call tr without testing it.
    const TranslateFunction tr = translate ? translate : [](const std::string& text) { return text; };

    try {
        if (!root.is_object()) {
            return false;
        }
        const auto versionIt = root.find("version");
        if (versionIt == root.end()) {
            return false;
        }
        // Only whether the version is at least 1 matters, so most kinds of value are reduced to 0
        // or 1.
        int64_t version = 0;
        // Unsigned must be tested first, because is_number_integer is true for unsigned numbers
        // too. Reducing the value here keeps one above the int64_t range from turning negative.
        if (versionIt->is_number_unsigned()) {
            const uint64_t value = versionIt->get<uint64_t>();
            version = value > 0 ? 1 : 0;
        } else if (versionIt->is_number_integer()) {
            version = versionIt->get<int64_t>();
        } else if (versionIt->is_number_float()) {
            const double value = versionIt->get<double>();
            // A version of 0.9 counts as 0 and is refused, 1.5 counts as 1.
            version = value >= 1.0 ? 1 : 0;     // truncated toward zero
        } else if (versionIt->is_boolean()) {
            version = versionIt->get<bool>() ? 1 : 0;
        } else {
            return false;
        }
        if (version < 1) {
            return false;
        }

        const auto componentsIt = root.find("components");
        // A document with a valid version but no components is a success that adds nothing.
        if (componentsIt == root.end()) {
            return true;
        }
        if (!componentsIt->is_object()) {
            return false;
        }
        const json& components = *componentsIt;

        // All enumerations first, so that events may name those of any component of the file.
        for (const auto& component : components.items()) {
            const json& componentObj = component.value();
            // This pass checks every component, so the second pass can rely on each one being an
            // object.
            if (!componentObj.is_object()) {
                throw LoadError("component is not an object");
            }
            // A component without a namespace is skipped here and again in the event pass; its key
            // is then not even checked for being a number.
            if (!componentObj.contains("namespace")) {
                continue;
            }
            const std::string eventNamespace = requiredString(componentObj, "namespace");
            const json* enums = optionalObject(componentObj, "enums");
            if (!enums) {
                continue;
            }
            for (const auto& enumItem : enums->items()) {
                const json& enumObj = enumItem.value();
                auto spec = std::make_unique<EnumSpec>();
                spec->name = enumItem.key();
                spec->eventNamespace = eventNamespace;
                spec->type = baseTypeFromString(requiredString(enumObj, "type"));
                const auto descriptionIt = enumObj.find("description");
                if (descriptionIt != enumObj.end()) {
                    spec->description = tr(descriptionIt->get<std::string>());
                }
                const auto bitfieldIt = enumObj.find("is_bitfield");
                if (bitfieldIt != enumObj.end()) {
                    if (!bitfieldIt->is_boolean()) {
                        throw LoadError("is_bitfield is not a boolean");
                    }
                    spec->isBitfield = bitfieldIt->get<bool>();
                }
                // An enumeration whose type is not a known base type is left out without failing
                // the load. An argument that refers to it later stays unresolved, unless the same
                // key is already stored.
                if (spec->type == BaseType::Invalid) {
                    continue;
                }
                if (const json* entries = optionalObject(enumObj, "entries")) {
                    for (const auto& entry : entries->items()) {
                        // Different keys can give the same number, such as "01" and "1"; the map
                        // then keeps the entry that was inserted first.
                        const uint64_t value = parseDecimalKey(entry.key());
                        EnumEntrySpec entrySpec;
                        entrySpec.name = requiredString(entry.value(), "name");
                        entrySpec.description = tr(requiredString(entry.value(), "description"));
                        spec->entries.emplace(value, std::move(entrySpec));     // the first value wins
                    }
                }
                const std::string key = eventNamespace + "::" + spec->name;
                // Replacing a stored enumeration would destroy the object that arguments of
                // already loaded events point to through enumSpec. The map holds it by unique_ptr,
                // so its address stays the same as the map grows.
                if (enumSpecs.find(key) == enumSpecs.end()) {
                    enumSpecs.emplace(key, std::move(spec));
                }
            }
        }

        // Then the events.
        for (const auto& component : components.items()) {
            const json& componentObj = component.value();
            if (!componentObj.contains("namespace")) {
                continue;
            }
            const std::string eventNamespace = requiredString(componentObj, "namespace");
            // Only the low byte of the component key is kept, so "257" becomes 1.
            const uint8_t componentId = static_cast<uint8_t>(parseDecimalKey(component.key()) & 0xFF);

            if (const json* groups = optionalObject(componentObj, "event_groups")) {
                for (const auto& group : groups->items()) {
                    const json& events = group.value().at("events");
                    if (!events.is_object()) {
                        throw LoadError("events is not an object");
                    }
                    for (const auto& eventItem : events.items()) {
                        const json& eventObj = eventItem.value();
                        const uint64_t number = parseDecimalKey(eventItem.key());
                        auto spec = std::make_unique<EventSpec>();
                        spec->eventNamespace = eventNamespace;
                        spec->group = group.key();
                        // Component 1 with event 1234 gives 0x010004D2. The component is widened
                        // to 32 unsigned bits before the shift, because a plain uint8_t would be
                        // promoted to signed int and 200 << 24 does not fit there.
                        spec->id = (static_cast<uint32_t>(componentId) << 24) | static_cast<uint32_t>(number & 0xFFFFFF);
                        spec->name = requiredString(eventObj, "name");
                        spec->message = tr(requiredString(eventObj, "message"));
                        const std::string description = optionalString(eventObj, "description");
                        if (!description.empty()) {
                            spec->description = tr(description);
                        }

                        // After an unresolved argument the loop still runs on, so a malformed
                        // later argument is reported as a load error all the same.
                        bool resolved = true;
                        const auto argumentsIt = eventObj.find("arguments");
                        if (argumentsIt != eventObj.end()) {
                            if (!argumentsIt->is_array()) {
                                throw LoadError("arguments is not an array");
                            }
                            for (const json& argumentObj : *argumentsIt) {
                                ArgumentSpec argument;
                                argument.name = requiredString(argumentObj, "name");
                                const std::string argumentDescription = optionalString(argumentObj, "description");
                                if (!argumentDescription.empty()) {
                                    argument.description = tr(argumentDescription);
                                }
                                const std::string type = requiredString(argumentObj, "type");
                                argument.type = baseTypeFromString(type);
                                if (argument.type == BaseType::Invalid) {
                                    // A bare name is looked up in the event's own namespace, a
                                    // qualified one as written: in namespace "a", "mode" becomes
                                    // "a::mode" and "b::mode" stays "b::mode". Enumerations from
                                    // earlier loads are found as well.
                                    const size_t separator = type.find("::");
                                    const std::string key = separator == std::string::npos
                                            ? eventNamespace + "::" + type
                                            : type.substr(0, separator) + "::" + type.substr(separator + 2);
                                    const auto enumIt = enumSpecs.find(key);
                                    if (enumIt == enumSpecs.end()) {
                                        resolved = false;
                                    } else {
                                        // The argument takes over the enumeration's base type, so
                                        // size, offset and sign handling work as for a plain
                                        // argument; enumSpec only changes how the value is
                                        // displayed.
                                        argument.type = enumIt->second->type;
                                        argument.enumSpec = enumIt->second.get();
                                    }
                                }
                                spec->arguments.push_back(std::move(argument));
                            }
                        }
                        // Only this event is dropped, and the load can still succeed. Argument
                        // offsets depend on the sizes of all arguments before them, so a single
                        // unknown type would make the later ones unreadable.
                        if (!resolved) {
                            continue;   // an argument of unknown type: the event cannot be decoded
                        }
                        const uint32_t id = spec->id;
                        // An event already stored under this id stays, because ParsedEvent objects
                        // made earlier may still point to it.
                        if (eventSpecs.find(id) == eventSpecs.end()) {
                            eventSpecs.emplace(id, std::move(spec));
                        }
                    }
                }
            }

            const auto protocolsIt = componentObj.find("supported_protocols");
            if (protocolsIt != componentObj.end()) {
                if (!protocolsIt->is_array()) {
                    throw LoadError("supported_protocols is not an array");
                }
                for (const json& protocol : *protocolsIt) {
                    // Protocols from several loads are merged per component, and the set drops
                    // repeated names.
                    supportedProtocols[componentId].insert(protocol.get<std::string>());
                }
            }
        }
    } catch (const json::exception& e) {
        vyr_events_parser_debug_printf("Event definitions: %s\n", e.what());
        return false;
    } catch (const LoadError& e) {
        vyr_events_parser_debug_printf("Event definitions: %s\n", e.what());
        return false;
    }
    return true;
}

std::unique_ptr<ParsedEvent> DefinitionParser::parse(const mavlink_event_t& event) const
{
    // The message is packed: its id is read into an aligned copy, never bound by reference.
    const uint32_t id = event.id;
    const auto it = eventSpecs.find(id);
    if (it == eventSpecs.end()) {
        return nullptr;
    }
    // The message is copied into the ParsedEvent, but config is shared. A later change to it, for
    // example through setProfile, also affects events that were parsed before.
    return std::make_unique<ParsedEvent>(event, config, *it->second);
}

void DefinitionParser::setProfile(const std::string& profile)
{
    // Any other name is ignored and the previous profile stays in force.
    if (profile == "dev" || profile == "normal") {
        config.profile = profile;
    }
}

} // namespace parser
} // namespace events
