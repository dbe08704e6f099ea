"""The size of the framework's two largest classes: the methods `Game` and `Character` have
over their whole class hierarchy (own and inherited, `object`'s left out), and how many of
them each class defines itself.  Run with the scripts folder to measure (default: this tree's):

    /usr/bin/python3 tests/python/runtime/framework_sizes.py [scripts-folder]
"""
import inspect
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def Methods(cls):
    names = set()
    for klass in cls.__mro__:
        if klass is object:
            continue
        names.update(n for n, v in vars(klass).items()
                     if inspect.isfunction(v) or isinstance(v, (staticmethod, classmethod)))
    return names


def Report(scripts):
    sys.path.insert(0, scripts)         # with its stackless.py
    from Scripts.Engine.character import Character
    from Scripts.Engine.game import Game
    from Scripts.Engine.playinggame import PlayingGame
    lines = []
    for cls in (Game, PlayingGame, Character):
        chain = [k.__name__ for k in cls.__mro__ if k is not object]
        own = [n for n, v in vars(cls).items() if inspect.isfunction(v)]
        lines.append("%-12s %3d methods over %d classes (%s); %d its own"
                     % (cls.__name__, len(Methods(cls)), len(chain), ", ".join(chain), len(own)))
    return "\n".join(lines)


if __name__ == "__main__":
    print(Report(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                                 os.path.join(ROOT, "scripts"))))
