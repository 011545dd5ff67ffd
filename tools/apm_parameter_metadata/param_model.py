"""The parameter record of the metadata generator and how a field is resolved for one file."""

COPTER, PLANE, ROVER, SUB = "Copter", "Plane", "Rover", "Sub"
ALL = (COPTER, PLANE, ROVER, SUB)
VERSIONS = ("4.0", "4.1")


class P:
    def __init__(self, name, human, doc, user="Standard", units=None, range=None, inc=None,
                 values=None, bits=None, reboot=False, readonly=False, only=ALL, versions=VERSIONS):
        self.name = name
        self.human = human
        self.doc = doc
        self.user = user
        self.units = units
        self.range = range
        self.inc = inc
        self.values = values
        self.bits = bits
        self.reboot = reboot
        self.readonly = readonly
        self.only = only
        self.versions = versions


def resolve(field, kind, version):
    """The field's value for one vehicle kind and firmware version (None when it has none)."""
    if isinstance(field, dict) and field and all(key in ALL for key in field):
        field = field.get(kind)
    if isinstance(field, dict) and field and all(key in VERSIONS for key in field):
        field = field.get(version)
    return field


def merged(base, extra):
    """`base` with the entries of `extra` added (a later firmware's longer list)."""
    result = dict(base)
    result.update(extra)
    return result
