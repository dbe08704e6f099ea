"""Recorded sessions (replay files, written by the game with $KAVORIN_RECORD): `kavtool dump`
lists them frame by frame; `kavtool replay DESCRIPTION.json OUT.krp` writes one from a
readable description (the game's own reader and writer, Scripts/Engine/replay.py):

    {"seed": 1, "step": 0.05, "event_size": 56, "title": "",
     "frames": [{"readings": [], "events": "<hex of the input event records>", "state": null}]}
"""
import json

from kavtools.formats.translation import use_scripts
from kavtools.userio import UserError, read_input, write_output

use_scripts()
from Scripts.Engine import replay  # noqa: E402


def dump(path):
    try:
        return replay.Dump(path) + "\n"
    except replay.ReplayError as e:
        raise UserError(str(e))


def _write(args):
    try:
        desc = json.loads(read_input(args.description, "replay description").decode("utf-8"))
        header = {k: desc[k] for k in ("seed", "step", "event_size")}
        header["title"] = desc.get("title", "")
        frames = [(list(f.get("readings", [])), bytes.fromhex(f.get("events", "")),
                   f.get("state")) for f in desc["frames"]]
    except (ValueError, KeyError, TypeError, AttributeError) as e:
        raise UserError("%s is not a replay description: %s" % (args.description, e))
    data = replay.Pack(header, frames)
    try:
        replay.Parse(data, args.description)      # what the game would refuse, refused here
    except replay.ReplayError as e:
        raise UserError(str(e))
    write_output(args.output, data)
    return 0


def register(sub):
    p = sub.add_parser("replay", help="write a replay file from a JSON description")
    p.add_argument("description", help="the JSON description (see `kavtool dump` of a replay)")
    p.add_argument("output", help="the replay file to write (.krp)")
    p.set_defaults(func=_write)


DUMPERS = {"KRP1": dump, "krp": dump}
