"""Positions as scripts give them, turned into points of the location's maps."""
from Scripts.Engine.geometry import Vector2D


def ConvertInputPointParameter(game, parm):
    """A position as scripts give it -> a map point (`Vector2D`), in this order: a vector; an
    object (an object whose class says `map_point = "viewpoint"`, a 2D item, gives its
    viewpoint; `map_point = "position"`, a 3D item, its real position); a locator name; an
    item class of the current location; None; anything else is a pair."""
    if isinstance(parm, Vector2D):
        return parm
    # Strings, pairs and classes are objects too: they are told apart before "any object".
    if isinstance(parm, str):
        return Vector2D(game.current_location.cloc.GetLocator(parm))
    if parm is None:
        return None
    if isinstance(parm, (tuple, list)):
        return Vector2D(parm)
    if isinstance(parm, type):
        item = game.current_location.GetItem(parm)
        if item is None:
            raise RuntimeError("No item of class '%s' in the current location" % parm.__name__)
        return ConvertInputPointParameter(game, item.GetViewpoint())
    kind = getattr(type(parm), "map_point", None)
    if kind == "viewpoint":
        return ConvertInputPointParameter(game, parm.GetViewpoint())
    if kind == "position":
        return parm.GetRealPosition()
    return parm
