#!/usr/bin/env python3
"""Writes the compiled-in ArduPilot parameter metadata files, in the XML form ArduPilot itself
publishes for its parameters ("paramfile" of one vehicle section and library sections).

    python3 tools/apm_parameter_metadata/generate.py

writes resources/FirmwarePlugin/APM/APMParameterFactMetaData.<Kind>.<Version>.xml for Copter,
Plane, Rover and Sub, 4.0 and 4.1. The files are committed; run this after changing the tables.
"""

import os
import sys
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from param_model import ALL, VERSIONS, resolve  # noqa: E402
from params_common import libraries  # noqa: E402
from params_vehicles import VEHICLES  # noqa: E402

# Unit words, written next to each unit as ArduPilot's files do.
UNIT_TEXT = {
    "%": "percent", "d%": "decipercent", "mAh": "milliampere hour", "m": "meters", "cm": "centimeters",
    "deg": "degrees", "cdeg": "centidegrees", "rad": "radians", "deg/s": "degrees per second",
    "cdeg/s/s": "centidegrees per square second", "m/s": "meters per second", "cm/s": "centimeters per second",
    "m/s/s": "meters per square second", "cm/s/s": "centimeters per square second",
    "cm/s/s/s": "centimeters per cubic second", "s": "seconds", "ds": "deciseconds", "ms": "milliseconds",
    "Hz": "hertz", "degC": "degrees Celsius", "A/V": "ampere per volt", "V": "volt", "PWM": "PWM in microseconds",
    "Pa": "pascal", "mGauss": "milligauss", "kB": "kilobytes", "rpm": "Revolutions Per Minute",
    "rad/s": "radians per second", "mGauss/A": "milligauss per ampere", "Gauss": "gauss", "dB": "decibel",
    "cdeg/s": "centidegrees per second",
}

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(ROOT, "resources", "FirmwarePlugin", "APM")


def number(value):
    if isinstance(value, float):
        text = repr(value)
        return text[:-2] if text.endswith(".0") else text
    return str(value)


def code_list(block, element, entries):
    """A values block of value elements, or a bitmask block of bit elements."""
    if not entries:
        return []
    return (['<%s>' % block]
            + ['<%s code=%s>%s</%s>' % (element, quoteattr(number(code)), escape(text), element)
               for code, text in entries.items()]
            + ['</%s>' % block])


def param_xml(param, qualified_name, kind, version):
    lines = ['<param humanName=%s name=%s documentation=%s user=%s>' % (
        quoteattr(param.human), quoteattr(qualified_name), quoteattr(param.doc), quoteattr(param.user))]
    rng = resolve(param.range, kind, version)
    if rng:
        lines.append('<field name="Range">%s %s</field>' % (number(rng[0]), number(rng[1])))
    inc = resolve(param.inc, kind, version)
    if inc is not None:
        lines.append('<field name="Increment">%s</field>' % number(inc))
    units = resolve(param.units, kind, version)
    if units:
        lines.append('<field name="Units">%s</field>' % escape(units))
        lines.append('<field name="UnitText">%s</field>' % escape(UNIT_TEXT[units]))
    if param.readonly:
        lines.append('<field name="ReadOnly">True</field>')
    if param.reboot:
        lines.append('<field name="RebootRequired">True</field>')
    lines += code_list("values", "value", resolve(param.values, kind, version))
    bits = resolve(param.bits, kind, version)
    lines += code_list("bitmask", "bit", dict(sorted(bits.items())) if bits else None)
    lines.append('</param>')
    return lines


def applies(param, kind, version):
    return kind in param.only and version in param.versions


def library_sections(params):
    """Library parameters grouped by their prefix (the text up to the first underscore)."""
    sections = {}
    for param in params:
        prefix = param.name.split("_", 1)[0] + "_"
        sections.setdefault(prefix, []).append(param)
    return sections


def write_file(kind, version):
    section, build = VEHICLES[kind]
    vehicle_params, vehicle_libraries = build(version)
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<!-- ArduPilot %s %s parameter metadata of this program, written by '
             'tools/apm_parameter_metadata/generate.py -->' % (kind, version),
             '<paramfile>', '<vehicles>', '<parameters name=%s>' % quoteattr(section)]
    seen = set()
    for param in vehicle_params:
        if applies(param, kind, version):
            assert param.name not in seen, param.name
            seen.add(param.name)
            lines += param_xml(param, "%s:%s" % (section, param.name), kind, version)
    lines += ['</parameters>', '</vehicles>', '<libraries>']
    for prefix, params in library_sections(libraries() + vehicle_libraries).items():
        params = [p for p in params if applies(p, kind, version)]
        if not params:
            continue
        lines.append('<parameters name=%s>' % quoteattr(prefix))
        for param in params:
            assert param.name not in seen, param.name
            seen.add(param.name)
            lines += param_xml(param, param.name, kind, version)
        lines.append('</parameters>')
    lines += ['</libraries>', '</paramfile>', '']
    path = os.path.join(OUT_DIR, "APMParameterFactMetaData.%s.%s.xml" % (kind, version))
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines))
    return path, len(seen)


def main():
    for kind in ALL:
        for version in VERSIONS:
            path, count = write_file(kind, version)
            print("%s: %d parameters" % (os.path.relpath(path, ROOT), count))


if __name__ == "__main__":
    main()
