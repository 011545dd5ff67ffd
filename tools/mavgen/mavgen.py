#!/usr/bin/env python3
"""Generates the MAVLink C library headers for one dialect from the XML message definitions.

Usage: mavgen.py --definitions DIR --dialect NAME --output DIR

The dialect file DIR/NAME.xml and every file it includes (recursively) are read. The output holds
the framing layer (copied from the c/ folder next to this script), one folder per definition file
with its enums and one header per message, the dialect's mavlink.h with the table of CRC extras,
and mavlink_get_info.h with the message-information table. Output is deterministic; files whose
content did not change are left untouched. --list-outputs prints the paths instead, so that the
build knows every generated header.
"""

import argparse
import os
import sys
import xml.etree.ElementTree as ET

# Wire types: size in bytes and the MAVLINK_TYPE_* name.
TYPES = {
    "char": (1, "MAVLINK_TYPE_CHAR"),
    "uint8_t": (1, "MAVLINK_TYPE_UINT8_T"),
    "int8_t": (1, "MAVLINK_TYPE_INT8_T"),
    "uint16_t": (2, "MAVLINK_TYPE_UINT16_T"),
    "int16_t": (2, "MAVLINK_TYPE_INT16_T"),
    "uint32_t": (4, "MAVLINK_TYPE_UINT32_T"),
    "int32_t": (4, "MAVLINK_TYPE_INT32_T"),
    "uint64_t": (8, "MAVLINK_TYPE_UINT64_T"),
    "int64_t": (8, "MAVLINK_TYPE_INT64_T"),
    "float": (4, "MAVLINK_TYPE_FLOAT"),
    "double": (8, "MAVLINK_TYPE_DOUBLE"),
}

# HEARTBEAT's protocol version field: a uint8_t that the packing functions fill in themselves.
VERSION_TYPE = "uint8_t_mavlink_version"

STATIC_HEADERS = ["checksum.h", "mavlink_sha256.h", "mavlink_types.h", "protocol.h",
                  "mavlink_helpers.h", "mavlink_conversions.h"]


class DefinitionError(Exception):
    pass


def x25_crc(data, crc=0xFFFF):
    """CRC-16/MCRF4XX, the MAVLink checksum."""
    for byte in data:
        tmp = (byte ^ crc) & 0xFF
        tmp = (tmp ^ (tmp << 4)) & 0xFF
        crc = ((crc >> 8) ^ (tmp << 8) ^ (tmp << 3) ^ (tmp >> 4)) & 0xFFFF
    return crc


class Field:
    def __init__(self, element, is_extension, message_name):
        self.name = element.get("name")
        raw_type = element.get("type")
        if not self.name or not raw_type:
            raise DefinitionError("%s: field without name or type" % message_name)
        self.is_version = raw_type == VERSION_TYPE
        if self.is_version:
            raw_type = "uint8_t"
        self.array_length = 0
        if "[" in raw_type:
            base, _, rest = raw_type.partition("[")
            if not rest.endswith("]") or not rest[:-1].isdigit() or int(rest[:-1]) == 0:
                raise DefinitionError("%s.%s: bad array type '%s'" % (message_name, self.name, raw_type))
            raw_type = base
            self.array_length = int(rest[:-1])
        if raw_type not in TYPES:
            raise DefinitionError("%s.%s: unknown type '%s'" % (message_name, self.name, raw_type))
        self.type = raw_type
        self.is_extension = is_extension
        self.print_format = element.get("print_format")
        self.units = element.get("units")
        self.description = " ".join((element.text or "").split())
        self.wire_offset = 0

    @property
    def element_size(self):
        return TYPES[self.type][0]

    @property
    def size(self):
        return self.element_size * max(1, self.array_length)


class Message:
    def __init__(self, element, source):
        self.name = element.get("name")
        try:
            self.id = int(element.get("id"))
        except (TypeError, ValueError):
            raise DefinitionError("%s: message %s has no numeric id" % (source, self.name))
        if not self.name or not 0 <= self.id <= 0xFFFFFF:
            raise DefinitionError("%s: bad message %s id %s" % (source, self.name, self.id))
        self.source = source
        self.description = " ".join((element.findtext("description") or "").split())
        self.fields = []
        is_extension = False
        for child in element:
            if child.tag == "extensions":
                is_extension = True
            elif child.tag == "field":
                self.fields.append(Field(child, is_extension, self.name))
        names = [f.name for f in self.fields]
        if len(set(names)) != len(names):
            raise DefinitionError("%s: duplicate field names in %s" % (source, self.name))
        if not self.fields:
            raise DefinitionError("%s: message %s has no fields" % (source, self.name))

        # Wire order: the base fields sorted by element size, largest first, keeping their
        # definition order among equals; then the extension fields in definition order.
        base = [f for f in self.fields if not f.is_extension]
        extensions = [f for f in self.fields if f.is_extension]
        self.base_fields = sorted(base, key=lambda f: -f.element_size)
        self.wire_fields = self.base_fields + extensions
        offset = 0
        for field in self.wire_fields:
            field.wire_offset = offset
            offset += field.size
        self.length = offset
        self.min_length = sum(f.size for f in base)
        if self.length > 255:
            raise DefinitionError("%s: payload of %s is %d bytes, more than 255" % (source, self.name, self.length))
        self.crc_extra = self._crc_extra()

    def _crc_extra(self):
        """The seed byte that ties a frame's checksum to this message's base-field layout."""
        crc = x25_crc((self.name + " ").encode())
        for field in self.base_fields:
            crc = x25_crc((field.type + " ").encode(), crc)
            crc = x25_crc((field.name + " ").encode(), crc)
            if field.array_length:
                crc = x25_crc(bytes([field.array_length]), crc)
        return (crc & 0xFF) ^ (crc >> 8)

    def field(self, name):
        for f in self.fields:
            if f.name == name:
                return f
        return None


class Enum:
    def __init__(self, name, source):
        self.name = name
        self.source = source
        self.description = ""
        self.bitmask = False
        self.entries = []  # (name, value, description)

    def add_entries(self, element):
        if element.get("bitmask") == "true":
            self.bitmask = True
        if not self.description:
            self.description = " ".join((element.findtext("description") or "").split())
        known = {name: value for name, value, _ in self.entries}
        next_value = (self.entries[-1][1] + 1) if self.entries else 0
        for entry in element.findall("entry"):
            name = entry.get("name")
            text = entry.get("value")
            if not name:
                raise DefinitionError("%s: entry without name in enum %s" % (self.source, self.name))
            value = int(text, 0) if text is not None else next_value
            next_value = value + 1
            if name in known:
                if known[name] != value:
                    raise DefinitionError("enum %s: entry %s defined as %d and %d" % (self.name, name, known[name], value))
                continue
            known[name] = value
            self.entries.append((name, value, " ".join((entry.findtext("description") or "").split())))

    @property
    def end_value(self):
        return max([v for _, v, _ in self.entries], default=0) + 1


class Definitions:
    """The dialect file and all files it includes, in include order (included files first)."""

    def __init__(self, folder, dialect):
        self.folder = folder
        self.files = []          # (name, [included names], [Message]) in dependency order
        self.enums = {}          # name -> Enum, merged over all files
        self.enum_order = []
        self.version = None
        self._load(dialect, [])
        self.messages = sorted((m for _, _, msgs in self.files for m in msgs), key=lambda m: m.id)
        ids = {}
        for m in self.messages:
            if m.id in ids:
                raise DefinitionError("message id %d used by %s and %s" % (m.id, ids[m.id].name, m.name))
            ids[m.id] = m
        names = {}
        for m in self.messages:
            if m.name in names:
                raise DefinitionError("message name %s defined twice" % m.name)
            names[m.name] = m

    def _load(self, name, stack):
        if any(n == name for n, _, _ in self.files):
            return
        if name in stack:
            raise DefinitionError("include cycle: %s" % " -> ".join(stack + [name]))
        path = os.path.join(self.folder, name + ".xml")
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as error:
            raise DefinitionError("cannot read %s: %s" % (path, error))
        includes = []
        for include in root.findall("include"):
            included = os.path.splitext(os.path.basename((include.text or "").strip()))[0]
            if not included:
                raise DefinitionError("%s: empty include" % path)
            includes.append(included)
            self._load(included, stack + [name])
        version = root.findtext("version")
        for element in root.findall("enums/enum"):
            enum_name = element.get("name")
            if enum_name not in self.enums:
                self.enums[enum_name] = Enum(enum_name, name)
                self.enum_order.append(enum_name)
            self.enums[enum_name].add_entries(element)
        messages = [Message(element, name) for element in root.findall("messages/message")]
        self.files.append((name, includes, messages))
        # The dialect's own version wins; without one, the first included file's that has one.
        if version is not None and (self.version is None or not stack):
            self.version = int(version)


def comment(text):
    """Text made safe for a C block comment."""
    return text.replace("*/", "* /").replace("/*", "/ *")


def c_param(field):
    if field.array_length:
        return "const %s *%s" % (field.type, field.name)
    return "%s %s" % (field.type, field.name)


def message_header(m):
    lower = m.name.lower()
    upper = m.name
    out = []
    w = out.append
    w("/* MAVLink message %s (%d), from %s.xml. Generated file, do not edit. */" % (upper, m.id, m.source))
    w("#pragma once")
    w("")
    w("#define MAVLINK_MSG_ID_%s %d" % (upper, m.id))
    w("")
    if m.description:
        w("/* %s */" % comment(m.description))
    w("#pragma pack(push, 1)")
    w("typedef struct __mavlink_%s_t {" % lower)
    for f in m.wire_fields:
        declaration = "%s %s%s;" % (f.type, f.name, "[%d]" % f.array_length if f.array_length else "")
        notes = []
        if f.units:
            notes.append("[%s]" % f.units)
        if f.description:
            notes.append(f.description)
        if f.is_extension:
            notes.append("(extension)")
        w("    %s%s" % (declaration, ("  /*< %s */" % comment(" ".join(notes))) if notes else ""))
    w("} mavlink_%s_t;" % lower)
    w("#pragma pack(pop)")
    w("")
    for key in (upper, str(m.id)):
        w("#define MAVLINK_MSG_ID_%s_LEN %d" % (key, m.length))
        w("#define MAVLINK_MSG_ID_%s_MIN_LEN %d" % (key, m.min_length))
        w("#define MAVLINK_MSG_ID_%s_CRC %d" % (key, m.crc_extra))
    for f in m.wire_fields:
        if f.array_length:
            w("#define MAVLINK_MSG_%s_FIELD_%s_LEN %d" % (upper, f.name.upper(), f.array_length))
    w("")

    params = [f for f in m.fields if not f.is_version]

    def put_fields(buffer):
        for f in m.wire_fields:
            if f.is_version:
                w("    _mav_put_uint8_t(%s, %d, MAVLINK_VERSION);" % (buffer, f.wire_offset))
            elif f.array_length and f.type == "char":
                w("    _mav_put_char_array(%s, %d, %s, %d);" % (buffer, f.wire_offset, f.name, f.array_length))
            elif f.array_length:
                w("    _mav_put_array(%s, %d, %s, %d);" % (buffer, f.wire_offset, f.name, f.size))
            else:
                w("    _mav_put_%s(%s, %d, %s);" % (f.type, buffer, f.wire_offset, f.name))

    param_list = "".join(", %s" % c_param(f) for f in params)
    arg_list = "".join(", %s" % f.name for f in params)
    finalize_args = "MAVLINK_MSG_ID_%s_MIN_LEN, MAVLINK_MSG_ID_%s_LEN, MAVLINK_MSG_ID_%s_CRC" % (upper, upper, upper)

    w("/* Packs a %s message for sending on a channel; returns the frame length. */" % upper)
    w("static inline uint16_t mavlink_msg_%s_pack_chan(uint8_t system_id, uint8_t component_id, uint8_t chan, "
      "mavlink_message_t *msg%s)" % (lower, param_list))
    w("{")
    w("    char *_mav_buf = _MAV_PAYLOAD_NON_CONST(msg);")
    w("    memset(_mav_buf, 0, MAVLINK_MSG_ID_%s_LEN);" % upper)
    put_fields("_mav_buf")
    w("    msg->msgid = MAVLINK_MSG_ID_%s;" % upper)
    w("    return mavlink_finalize_message_chan(msg, system_id, component_id, chan, %s);" % finalize_args)
    w("}")
    w("")
    w("/* Packs a %s message for sending on channel 0; returns the frame length. */" % upper)
    w("static inline uint16_t mavlink_msg_%s_pack(uint8_t system_id, uint8_t component_id, "
      "mavlink_message_t *msg%s)" % (lower, param_list))
    w("{")
    w("    return mavlink_msg_%s_pack_chan(system_id, component_id, MAVLINK_COMM_0, msg%s);" % (lower, arg_list))
    w("}")
    w("")
    w("/* Packs a %s message from its structure for sending on a channel. */" % upper)
    w("static inline uint16_t mavlink_msg_%s_encode_chan(uint8_t system_id, uint8_t component_id, uint8_t chan, "
      "mavlink_message_t *msg, const mavlink_%s_t *%s)" % (lower, lower, lower))
    w("{")
    w("    char *_mav_buf = _MAV_PAYLOAD_NON_CONST(msg);")
    w("    memcpy(_mav_buf, %s, MAVLINK_MSG_ID_%s_LEN);" % (lower, upper))
    for f in m.wire_fields:
        if f.is_version:
            w("    _mav_put_uint8_t(_mav_buf, %d, MAVLINK_VERSION);" % f.wire_offset)
    w("    msg->msgid = MAVLINK_MSG_ID_%s;" % upper)
    w("    return mavlink_finalize_message_chan(msg, system_id, component_id, chan, %s);" % finalize_args)
    w("}")
    w("")
    w("/* Packs a %s message from its structure for sending on channel 0. */" % upper)
    w("static inline uint16_t mavlink_msg_%s_encode(uint8_t system_id, uint8_t component_id, "
      "mavlink_message_t *msg, const mavlink_%s_t *%s)" % (lower, lower, lower))
    w("{")
    w("    return mavlink_msg_%s_encode_chan(system_id, component_id, MAVLINK_COMM_0, msg, %s);" % (lower, lower))
    w("}")
    w("")
    for f in m.fields:
        if f.array_length:
            w("/* Copies %s.%s (%d elements) to %s; returns the number of elements. */"
              % (upper, f.name, f.array_length, f.name))
            w("static inline uint16_t mavlink_msg_%s_get_%s(const mavlink_message_t *msg, %s *%s)"
              % (lower, f.name, f.type, f.name))
            w("{")
            w("    return _mav_get_array(msg, %s, %d, %d, %d);" % (f.name, f.array_length, f.element_size, f.wire_offset))
            w("}")
        else:
            w("static inline %s mavlink_msg_%s_get_%s(const mavlink_message_t *msg)" % (f.type, lower, f.name))
            w("{")
            w("    return _MAV_RETURN_%s(msg, %d);" % (f.type, f.wire_offset))
            w("}")
        w("")
    w("/* Decodes a %s message; fields beyond a truncated payload read as zero. */" % upper)
    w("static inline void mavlink_msg_%s_decode(const mavlink_message_t *msg, mavlink_%s_t *%s)"
      % (lower, lower, lower))
    w("{")
    w("    const uint8_t len = msg->len < MAVLINK_MSG_ID_%s_LEN ? msg->len : MAVLINK_MSG_ID_%s_LEN;" % (upper, upper))
    w("    memset(%s, 0, MAVLINK_MSG_ID_%s_LEN);" % (lower, upper))
    w("    memcpy(%s, _MAV_PAYLOAD(msg), len);" % lower)
    w("}")
    w("")
    return "\n".join(out)


def enum_block(enum):
    out = []
    w = out.append
    w("#ifndef HAVE_ENUM_%s" % enum.name)
    w("#define HAVE_ENUM_%s" % enum.name)
    if enum.description:
        w("/* %s%s */" % (comment(enum.description), " (bitmask)" if enum.bitmask else ""))
    w("typedef enum %s {" % enum.name)
    for name, value, description in enum.entries:
        w("    %s = %d,%s" % (name, value, ("  /* %s */" % comment(description)) if description else ""))
    w("    %s_ENUM_END = %d" % (enum.name, enum.end_value))
    w("} %s;" % enum.name)
    w("#endif")
    w("")
    return "\n".join(out)


def file_header(definitions, name, includes, messages):
    out = []
    w = out.append
    w("/* MAVLink definitions of %s.xml. Generated file, do not edit. */" % name)
    w("#pragma once")
    w("")
    w("#ifndef MAVLINK_MESSAGE_CRCS")
    w("#error \"Include the dialect's mavlink.h\"")
    w("#endif")
    w("")
    for included in includes:
        w("#include \"../%s/%s.h\"" % (included, included))
    w("")
    for enum_name in definitions.enum_order:
        enum = definitions.enums[enum_name]
        if enum.source == name:
            w(enum_block(enum))
    for m in messages:
        w("#include \"./mavlink_msg_%s.h\"" % m.name.lower())
    w("")
    return "\n".join(out)


def target_offset(message, name):
    field = message.field(name)
    if field is not None and field.type == "uint8_t" and not field.array_length:
        return field.wire_offset
    return None


def dialect_header(definitions, dialect):
    out = []
    w = out.append
    w("/* MAVLink dialect %s. Generated file, do not edit. */" % dialect)
    w("#pragma once")
    w("")
    w("#define MAVLINK_H")
    w("#define MAVLINK_VERSION %d" % (definitions.version or 0))
    w("#define MAVLINK_DIALECT \"%s\"" % dialect)
    w("")
    w("/* msgid, CRC extra, min length, max length, flags, target system offset, target component offset */")
    rows = []
    for m in definitions.messages:
        sys_ofs = target_offset(m, "target_system")
        comp_ofs = target_offset(m, "target_component")
        flags = (1 if sys_ofs is not None else 0) | (2 if comp_ofs is not None else 0)
        rows.append("{%d, %d, %d, %d, %d, %d, %d}" % (m.id, m.crc_extra, m.min_length, m.length, flags,
                                                     sys_ofs or 0, comp_ofs or 0))
    w("#define MAVLINK_MESSAGE_CRCS { \\")
    for i, row in enumerate(rows):
        w("    %s%s \\" % (row, "," if i + 1 < len(rows) else ""))
    w("}")
    w("")
    # Position (plus one; 0: none) in the table above of each message id below 256, so that the
    # parser finds the common messages without a search.
    index = [0] * 256
    for i, m in enumerate(definitions.messages):
        if m.id < 256:
            index[m.id] = i + 1
    w("#define MAVLINK_MESSAGE_ENTRY_INDEX_LOW { \\")
    for start in range(0, 256, 16):
        w("    %s%s \\" % (", ".join(str(v) for v in index[start:start + 16]), "," if start + 16 < 256 else ""))
    w("}")
    w("")
    w("#include \"../protocol.h\"")
    w("#include \"./%s.h\"" % dialect)
    w("")
    w("#ifdef MAVLINK_USE_MESSAGE_INFO")
    w("#include \"../mavlink_get_info.h\"")
    w("#endif")
    w("")
    return "\n".join(out)


def info_header(definitions):
    out = []
    w = out.append
    w("/* Message-information table: decodes any message of the dialect by field name.")
    w("   Generated file, do not edit. */")
    w("#pragma once")
    w("")
    w("/* Information on a message id, or NULL for an id that the dialect does not define. */")
    w("MAVLINK_HELPER const mavlink_message_info_t *mavlink_get_message_info_by_id(uint32_t msgid)")
    w("{")
    for m in definitions.messages:
        w("    static const mavlink_field_info_t _fields_%d[] = {" % m.id)
        for f in m.fields:
            print_format = "\"%s\"" % f.print_format if f.print_format else "NULL"
            w("        {\"%s\", %s, %s, %d, %d, %d}," % (f.name, print_format, TYPES[f.type][1], f.array_length,
                                                     f.wire_offset, f.wire_offset))
        w("    };")
    w("    static const mavlink_message_info_t infos[] = {")
    for m in definitions.messages:
        w("        {%d, \"%s\", %d, _fields_%d}," % (m.id, m.name, len(m.fields), m.id))
    w("    };")
    w("    size_t low = 0;")
    w("    size_t high = sizeof(infos) / sizeof(infos[0]);")
    w("    while (low < high) {")
    w("        size_t mid = low + (high - low) / 2;")
    w("        if (infos[mid].msgid < msgid) {")
    w("            low = mid + 1;")
    w("        } else if (infos[mid].msgid > msgid) {")
    w("            high = mid;")
    w("        } else {")
    w("            return &infos[mid];")
    w("        }")
    w("    }")
    w("    return NULL;")
    w("}")
    w("")
    w("MAVLINK_HELPER const mavlink_message_info_t *mavlink_get_message_info(const mavlink_message_t *msg)")
    w("{")
    w("    return mavlink_get_message_info_by_id(msg->msgid);")
    w("}")
    w("")
    w("/* Information on a message by its name (\"HEARTBEAT\"), or NULL. */")
    w("MAVLINK_HELPER const mavlink_message_info_t *mavlink_get_message_info_by_name(const char *name)")
    w("{")
    w("    static const struct {")
    w("        const char *name;")
    w("        uint32_t msgid;")
    w("    } names[] = {")
    # Sorted by byte value, the order strcmp uses.
    for m in sorted(definitions.messages, key=lambda m: m.name.encode()):
        w("        {\"%s\", %d}," % (m.name, m.id))
    w("    };")
    w("    size_t low = 0;")
    w("    size_t high = sizeof(names) / sizeof(names[0]);")
    w("    if (name == NULL) {")
    w("        return NULL;")
    w("    }")
    w("    while (low < high) {")
    w("        size_t mid = low + (high - low) / 2;")
    w("        const int order = strcmp(names[mid].name, name);")
    w("        if (order < 0) {")
    w("            low = mid + 1;")
    w("        } else if (order > 0) {")
    w("            high = mid;")
    w("        } else {")
    w("            return mavlink_get_message_info_by_id(names[mid].msgid);")
    w("        }")
    w("    }")
    w("    return NULL;")
    w("}")
    w("")
    return "\n".join(out)


def write_if_changed(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = content.encode()
    try:
        with open(path, "rb") as existing:
            if existing.read() == data:
                return
    except OSError:
        pass
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


def render(definitions_folder, dialect):
    """All output files of a dialect: relative path -> content."""
    definitions = Definitions(definitions_folder, dialect)
    files = {}
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "c")
    for name in STATIC_HEADERS:
        with open(os.path.join(here, name), encoding="utf-8") as source:
            files[name] = source.read()
    for name, includes, messages in definitions.files:
        files["%s/%s.h" % (name, name)] = file_header(definitions, name, includes, messages)
        for m in messages:
            files["%s/mavlink_msg_%s.h" % (name, m.name.lower())] = message_header(m)
    files["%s/mavlink.h" % dialect] = dialect_header(definitions, dialect)
    files["mavlink_get_info.h"] = info_header(definitions)
    files["mavlink_dialect.h"] = ("/* The generated dialect. Generated file, do not edit. */\n#pragma once\n\n"
                                  "#include \"%s/mavlink.h\"\n" % dialect)
    return definitions, files


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--definitions", required=True, help="folder of the XML message definitions")
    parser.add_argument("--dialect", required=True, help="dialect name (file name without .xml)")
    parser.add_argument("--output", required=True, help="output folder")
    parser.add_argument("--list-outputs", action="store_true",
                        help="print the paths of the files that would be written, one a line, and write nothing")
    args = parser.parse_args(argv)
    try:
        definitions, files = render(args.definitions, args.dialect)
    except DefinitionError as error:
        print("mavgen: error: %s" % error, file=sys.stderr)
        return 1
    if args.list_outputs:
        for path in sorted(files):
            print(os.path.join(args.output, path).replace(os.sep, "/"))
        return 0
    for path in sorted(files):
        write_if_changed(os.path.join(args.output, path), files[path])
    print("mavgen: %s: %d messages, %d enums from %d files" % (args.dialect, len(definitions.messages),
                                                              len(definitions.enums), len(definitions.files)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
