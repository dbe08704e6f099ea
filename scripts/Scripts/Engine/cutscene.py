"""Cut-scenes played with the engine: the player's control taken away, the scene run part by
part, each part skippable (Escape, or both mouse buttons).

A scene module offers `RunFMV(game, plate)`, made by `SceneDispatcher({"01": IntroKitchen})`.
A scene function places its actors and plays its parts:

    def IntroKitchen(game):
        with CutScene(game) as scene:
            scene.Part(Breakfast, End(quarlo, "table", "window", "sit"), End(mum, "stove"))
            scene.Part(Phone, End(quarlo, "phone", pose="talk"))

A part is a function of the game; parallel actions inside it use `game.ScheduleEvent(0.0,
...)` and `Wait()`.  When the player skips, the part stops where it is and its actors are put
where it would have left them: the events it scheduled are killed (with what they started),
walks stop, a fade half done is settled, and each `End` is applied.  So a skipped part leaves
every actor in the same place and pose as the part played to its end.
"""
from Scripts.Engine import fades
from Scripts.Engine.services import ScriptSkip


class End(object):
    """The state an actor is left in at the end of a part: position (a locator name, an item,
    a map point), the point it looks at, its pose (an animation held still; None: its static
    pose), shown or hidden (None: as it is)."""

    def __init__(self, actor, position=None, lookat=None, pose=None, visible=None):
        self.actor = actor
        self.position = position
        self.lookat = lookat
        self.pose = pose
        self.visible = visible

    def Stop(self):
        stop = getattr(self.actor, "Stop", None)
        if stop is not None:
            stop()

    def Apply(self):
        actor = self.actor
        if self.visible is True:
            actor.Show()
        elif self.visible is False:
            actor.Hide()
        if self.position is not None:
            actor.SetPosition(self.position)
        if self.lookat is not None:
            actor.LookAtNow(self.lookat)
        if self.pose is not None:
            actor.DoStaticPoseNow(self.pose)
        elif hasattr(actor, "DoStatic"):
            actor.DoStatic(force=True)


class _CollectEvents(object):
    """Stands for the game's `ScheduleEvent` while a part runs and keeps what it scheduled."""

    def __init__(self, game):
        self.game = game
        self.events = []

    def __call__(self, *args, **kwargs):
        event = type(self.game).ScheduleEvent(self.game, *args, **kwargs)
        self.events.append(event)
        return event


def SettleFade(game):
    """A fade cut short is finished at once: one that was closing leaves the screen black,
    one that was opening leaves it open."""
    fade = game.fade
    if fade is None or fade.IsFinished() or isinstance(fade, fades.BlackScreen):
        return
    closing = fade.end > 0 if isinstance(fade, fades.FadeScreen) else fade.end <= 0
    if closing:
        game.BlackScreen()
    else:
        game.fade = None


def RunPart(game, part, ends=()):
    """Plays `part(game)` skippably; True when it was skipped.  `ends`: the part's `End`s."""
    collector = _CollectEvents(game)
    game.ScheduleEvent = collector
    game.EnableSkipping()
    skipped = False
    try:
        part(game)
    except ScriptSkip:
        skipped = True
    finally:
        game.__dict__.pop("ScheduleEvent", None)
    game.DisableSkipping()
    if skipped:
        for event in collector.events:
            event.Kill()
        for end in ends:
            end.Stop()
        SettleFade(game)
        for end in ends:
            end.Apply()
    return skipped


class CutScene(object):
    """`with CutScene(game) as scene:` the player's control is taken away and the main
    character set aside for the scene, and both given back afterwards (also after an
    error)."""

    def __init__(self, game):
        self.game = game
        self.skipped = []       # per part played: whether the player skipped it

    def __enter__(self):
        game = self.game
        self.interaction = game.IsInteractionEnabled()
        if self.interaction:
            game.DisableInteraction()
        game.SaveMainCharacter()
        game.SetMainCharacter(None)
        return self

    def Part(self, part, *ends):
        skipped = RunPart(self.game, part, ends)
        self.skipped.append(skipped)
        return skipped

    def __exit__(self, kind, value, traceback):
        game = self.game
        game.RestoreMainCharacter()
        if self.interaction and kind is None:
            game.EnableInteraction()
        return False


def SceneDispatcher(scenes):
    """The `RunFMV(game, plate)` of a scene module: runs the scene of the plate; a plate with
    no scene is an error."""
    def RunFMV(game, plate):
        scene = scenes.get(plate)
        if scene is None:
            raise RuntimeError("No cut-scene for plate %r (the scenes are for %s)"
                               % (plate, ", ".join(sorted(scenes)) or "no plate"))
        return scene(game)
    return RunFMV
