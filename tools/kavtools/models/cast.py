"""Character descriptions: what makes one generated humanoid a different person from the next.

A description is a small JSON object; every key is optional and falls back to the plain
humanoid's look:

    {"height": 165,
     "body": {"build": 1.1, "shoulders": 1.0, "hips": 1.0, "head": 1.0, "legs": 0.95,
              "arms": 1.0, "torso": 1.0},
     "skin": "#e8c4a8",
     "hair": {"style": "balding", "colour": "#d8d8d0"},
     "face": {"eyes": "#405060", "brows": "bushy", "mouth": "smile", "beard": "full",
              "beard_colour": "#e0e0d8", "glasses": true, "cheeks": "#d08070"},
     "clothes": {"top": "shirt", "top_colour": "#7090a0", "pattern": "stripes",
                 "pattern_colour": "#e0e0d0", "apron": "#806040",
                 "legs": "trousers", "legs_colour": "#403830",
                 "feet": "shoes", "feet_colour": "#302018"},
     "hat": {"style": "none", "colour": "#202020"}}

Body factors scale the part against the plain humanoid (1 = as it is); the model is then
scaled as a whole so the top of its head is at `height`. Colours are "#rrggbb". A mistake is
a UserError naming the file and the key, in one line.
"""
import json

from kavtools.userio import UserError, read_input

HAIR_STYLES = ("short", "long", "bald", "balding", "bun", "ponytail")
BROWS = ("thin", "normal", "bushy", "none")
MOUTHS = ("flat", "smile", "frown", "open")
BEARDS = ("none", "full", "moustache", "goatee", "stubble")
TOPS = ("shirt", "coat", "dress")
PATTERNS = ("plain", "stripes", "checks")
LEGS = ("trousers", "skirt", "shorts")
FEET = ("shoes", "boots")
HATS = ("none", "bowler", "cap", "top_hat", "bonnet", "sou'wester")

# name: (lowest, highest)
BODY_FACTORS = {"build": (0.6, 1.6), "shoulders": (0.7, 1.4), "hips": (0.7, 1.5),
                "head": (0.7, 1.5), "legs": (0.6, 1.4), "arms": (0.7, 1.3), "torso": (0.7, 1.3)}
HEIGHT_RANGE = (20.0, 1000.0)


class Look:
    """A parsed description with every default filled in."""

    def __init__(self):
        self.height = 170.0
        self.body = {k: 1.0 for k in BODY_FACTORS}
        self.skin = (0.93, 0.75, 0.62)
        self.hair_style, self.hair = "short", (0.30, 0.18, 0.10)
        self.eyes, self.brows, self.mouth = (0.10, 0.10, 0.15), "normal", "flat"
        self.beard, self.beard_colour = "none", None
        self.glasses, self.cheeks = False, None
        self.top, self.top_colour = "shirt", (0.20, 0.55, 0.45)
        self.pattern, self.pattern_colour = "stripes", (0.95, 0.90, 0.70)
        self.apron = None
        self.legs, self.legs_colour = "trousers", (0.16, 0.20, 0.42)
        self.feet, self.feet_colour = "shoes", (0.30, 0.17, 0.08)
        self.hat, self.hat_colour = "bowler", (0.55, 0.12, 0.10)

    @property
    def beard_rgb(self):
        return self.beard_colour or self.hair


class _Reader:
    def __init__(self, source):
        self.source = source

    def fail(self, key, text):
        raise UserError("%s: %s %s" % (self.source, key, text))

    def section(self, data, key, known):
        value = data.get(key, {})
        if not isinstance(value, dict):
            self.fail(key, "must be an object {...}, not %s" % json.dumps(value))
        self.unknown(value, known, key + ".")
        return value

    def unknown(self, data, known, prefix=""):
        for k in data:
            if k not in known:
                raise UserError("%s: unknown key '%s%s' (known: %s)"
                                % (self.source, prefix, k, ", ".join(sorted(known))))

    def number(self, data, key, name, lo, hi, default):
        if key not in data:
            return default
        v = data[key]
        if isinstance(v, bool) or not isinstance(v, (int, float)) or not lo <= v <= hi:
            self.fail(name, "must be a number from %g to %g, not %s" % (lo, hi, json.dumps(v)))
        return float(v)

    def choice(self, data, key, name, choices, default):
        if key not in data:
            return default
        v = data[key]
        if v not in choices:
            self.fail(name, "must be one of %s, not %s" % (", ".join(choices), json.dumps(v)))
        return v

    def colour(self, data, key, name, default):
        if key not in data:
            return default
        return parse_colour(data[key], lambda: self.fail(
            name, "must be a colour \"#rrggbb\", not %s" % json.dumps(data[key])))

    def flag(self, data, key, name, default):
        if key not in data:
            return default
        if not isinstance(data[key], bool):
            self.fail(name, "must be true or false, not %s" % json.dumps(data[key]))
        return data[key]


def parse_colour(text, fail):
    if not isinstance(text, str) or len(text) != 7 or text[0] != "#":
        fail()
    try:
        value = int(text[1:], 16)
    except ValueError:
        fail()
    return tuple(round(((value >> s) & 255) / 255.0, 4) for s in (16, 8, 0))


SECTIONS = {
    "body": tuple(BODY_FACTORS),
    "hair": ("style", "colour"),
    "face": ("eyes", "brows", "mouth", "beard", "beard_colour", "glasses", "cheeks"),
    "clothes": ("top", "top_colour", "pattern", "pattern_colour", "apron", "legs",
                "legs_colour", "feet", "feet_colour"),
    "hat": ("style", "colour"),
}
TOP_KEYS = ("name", "height", "skin") + tuple(SECTIONS)


def parse(text, source):
    """A Look from the JSON text of a description; `source` names it in errors."""
    try:
        data = json.loads(text)
    except ValueError as e:
        line = getattr(e, "lineno", None)
        raise UserError("%s%s: not a JSON object (%s)" % (
            source, ":%d" % line if line else "", getattr(e, "msg", str(e))))
    if not isinstance(data, dict):
        raise UserError("%s: not a JSON object {...}" % source)
    r = _Reader(source)
    r.unknown(data, TOP_KEYS)
    s = {name: r.section(data, name, keys) for name, keys in SECTIONS.items()}
    look = Look()
    look.height = r.number(data, "height", "height", *HEIGHT_RANGE, look.height)
    for k, (lo, hi) in BODY_FACTORS.items():
        look.body[k] = r.number(s["body"], k, "body." + k, lo, hi, 1.0)
    look.skin = r.colour(data, "skin", "skin", look.skin)
    h, f, c, hat = s["hair"], s["face"], s["clothes"], s["hat"]
    look.hair_style = r.choice(h, "style", "hair.style", HAIR_STYLES, look.hair_style)
    look.hair = r.colour(h, "colour", "hair.colour", look.hair)
    look.eyes = r.colour(f, "eyes", "face.eyes", look.eyes)
    look.brows = r.choice(f, "brows", "face.brows", BROWS, look.brows)
    look.mouth = r.choice(f, "mouth", "face.mouth", MOUTHS, look.mouth)
    look.beard = r.choice(f, "beard", "face.beard", BEARDS, look.beard)
    look.beard_colour = r.colour(f, "beard_colour", "face.beard_colour", None)
    look.glasses = r.flag(f, "glasses", "face.glasses", False)
    look.cheeks = r.colour(f, "cheeks", "face.cheeks", None)
    look.top = r.choice(c, "top", "clothes.top", TOPS, look.top)
    look.top_colour = r.colour(c, "top_colour", "clothes.top_colour", look.top_colour)
    look.pattern = r.choice(c, "pattern", "clothes.pattern", PATTERNS, look.pattern)
    look.pattern_colour = r.colour(c, "pattern_colour", "clothes.pattern_colour",
                                   look.pattern_colour)
    look.apron = r.colour(c, "apron", "clothes.apron", None)
    look.legs = r.choice(c, "legs", "clothes.legs", LEGS, look.legs)
    look.legs_colour = r.colour(c, "legs_colour", "clothes.legs_colour", look.legs_colour)
    look.feet = r.choice(c, "feet", "clothes.feet", FEET, look.feet)
    look.feet_colour = r.colour(c, "feet_colour", "clothes.feet_colour", look.feet_colour)
    look.hat = r.choice(hat, "style", "hat.style", HATS, look.hat)
    look.hat_colour = r.colour(hat, "colour", "hat.colour", look.hat_colour)
    if "name" in data and not isinstance(data["name"], str):
        r.fail("name", "must be a text, not %s" % json.dumps(data["name"]))
    return look


def load(path):
    """The Look of a description file."""
    data = read_input(path, "character description")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise UserError("%s: not UTF-8 text" % path)
    return parse(text, path)
