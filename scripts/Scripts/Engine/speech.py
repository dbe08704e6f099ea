"""Spoken lines: voices without a body (`Speaker`), the spelling checks a line passes in
development, and how long a line stays on the screen without a recorded voice.  Characters
(module character) speak through the same `Speaker.Say`."""
import random
import re

from Scripts.Engine.holder import EngineHolder


# Each typographic character is caught in both forms a line may hold it in: the C1 control
# code the code page's byte becomes when read as Latin-1, and the character itself (typed or
# pasted into a script: U+2019, U+201C, U+201D, U+2026).
ORTHOGRAPHY = (
    (re.compile("[`\x92\u2019]"), "apice inverso"),
    (re.compile("[\x93\x94\u201c\u201d]"), "virgolette al contrario"),
    (re.compile(r'.\.\.\.[^ "$]'), "puntini di sospensione senza spazio"),
    (re.compile(r" $"), "spazio alla fine della frase"),
    (re.compile(r"^ "), "spazio all'inizio della frase"),
    (re.compile(r"^$"), "stringa vuota"),
    (re.compile("[\x85\u2026]"), "carattere di puntini di sospensione sbagliato"),
    (re.compile(r"\b(?!(?:po|E)')(\w+)'\s"), "spazio dopo l'apostrofo"),
)


def CheckOrthographicErrors(sentence):
    for rule, message in ORTHOGRAPHY:
        if rule.search(sentence):
            raise RuntimeError("WARNING: Errore ortografico '%s' nella seguente frase:\n%s"
                               % (message, sentence))


class Speaker(EngineHolder):
    font_color = (255, 255, 255)
    engine_fields = ("curtext",)

    def __init__(self, game, font_color=None, register_in_game=True):
        self.game = game
        if font_color is not None:
            self.font_color = font_color
        self.curtext = None
        self.textpos = None
        if register_in_game:
            game.RegisterGlobalItem(self)

    def Entering(self, loc, fullEntering=True):
        pass

    def Exiting(self, fullExiting=True):
        pass

    def SetTextPosition(self, pos):
        self.textpos = tuple(pos)

    def GetTextPosition(self):
        if self.textpos is None:
            raise RuntimeError("Speaker position not found - did you call SetTextPosition on "
                               "this object?")
        return self.textpos

    def _IsBackground(self):
        return False

    def Say(self, sentence, bkg=False):
        game = self.game
        if not game.bootfromexe:
            CheckOrthographicErrors(sentence)
        voice = getattr(self, "name", None) or type(self).__name__
        font = getattr(self, "font", None) or game.default_font
        handle = None
        try:
            self.curtext, handle = game.WriteTextDub(font, sentence, dub=voice, bkg=bkg)
            speed = game.options.values.get("speechspeed", 50)
            if self.curtext is not None:
                engine = game.engine
                x, y = self.GetTextPosition()
                self.curtext.SetPosition(int(x), int(y))
                self.curtext.SetColor(*self.font_color)
                self.curtext.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_BOTTOM)
                self.curtext.SetPriority(3)
            duration = SpeechDuration(sentence, speed)
            tps = game.num_ticks_per_second
            unskippable = 0.5 if game.bootfromexe else 0.0
            for _ in range(int(unskippable * tps)):
                game.WaitFrameEnd()
            mouse = game.mouse
            if not bkg and mouse is not None:
                mouse.ResetClickStatus()
            remaining = int(max(0.0, duration - unskippable) * tps)
            ticks = 0
            while True:
                if handle is not None:
                    if handle.IsFinished():
                        break
                elif speed < 100 and ticks >= remaining:
                    break
                if not bkg and mouse is not None and (mouse.ButtonPressed(0)
                                                      or mouse.ButtonDoublePressed(0)):
                    break
                game.WaitFrameEnd()
                ticks += 1
        finally:
            if handle is not None:
                handle.Kill()
            self.curtext = None

    def _SayEntry(self, entry):
        if isinstance(entry, (tuple, list)):
            self.Say(*entry)
        else:
            self.Say(entry)

    def SayRandomBadCombine(self):
        sentences = getattr(self, "random_badcombine", None)
        if not sentences:
            return False
        self._SayEntry(random.choice(sentences))
        return True

    def SayRandomRefuse(self):
        entries = getattr(self, "random_refuses", None)
        if not entries:
            return False
        mouse = self.game.mouse
        verb = mouse.CurVerb() if mouse is not None else None
        # An entry is (sentence, animation, verbs or None).
        fitting = [e for e in entries if len(e) < 3 or e[2] is None or verb in e[2]]
        if not fitting:
            return False
        entry = random.choice(fitting)
        self._SayEntry(tuple(entry[:2]))
        return True

    def SayRandomCannotReach(self):
        sentences = getattr(self, "random_cannot_reach", None)
        if not sentences:
            return False
        self._SayEntry(random.choice(sentences))
        return True

    def Update(self, frame_interval):
        if self.curtext is not None:
            self.curtext.Draw()

    def DoDialogChoice(self, *args):
        return self.game.DoDialogChoice(self, *args)


def SpeechDuration(sentence, speed):
    """Seconds a line stays without a voice: 1 s plus a reading time per character."""
    factor = (100 - speed) * 3 / 50.0
    return 1.0 + len(sentence) * factor * 0.014


class SpeakerWithInventory(Speaker):

    def __init__(self, game, font_color=None, register_in_game=True, inventory=None):
        Speaker.__init__(self, game, font_color, register_in_game)
        self.inventory = inventory

    def AddInventory(self, object):
        return self.inventory.Add(object, self)

    def RemoveInventory(self, object):
        return self.inventory.Remove(object)

    def ResetInventory(self):
        return self.inventory.Reset()

    def GetInventoryItem(self, object):
        return self.inventory.GetObject(object)
