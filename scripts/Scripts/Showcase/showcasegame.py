"""The showcase game: one screen that puts the framework through its paces until the real game
is written.  A title and a paragraph of translated text, a solid and a masked fade at the start
and on keys, a music track on the "BKG" channel, a spoken line with subtitles from the voice
database, a movie on a key, snow falling outside, a fountain and a burst on a key, a location
screen on a key (see locationscreen); Escape quits.

The scripts write the Italian source texts; what the player reads comes from Data/translation.dat.
Pieces the engine of this build lacks are left out, each with one "[Showcase] skipped" line.
"""

import stackless

from Scripts.Engine import game as framework
from Scripts.Engine.bMuse import SpokenTextDuration
from Scripts.Engine.Options import Options
# The watched-movies list is the framework's, under this module's names too.
from Scripts.Engine.playinggame import (MOVIES_MAGIC, ReadWatchedMovies,  # noqa: F401
                                        RecordsWatchedMovies, RecordWatchedMovie)
from Scripts.Engine.translation import Translation
from Scripts.Showcase.locationscreen import LocationScreen
from Scripts.Showcase.scene import Scene, SceneMouse

RESX, RESY = 1024, 768

TITLE = "Vetrina di Kavorin"
PARAGRAPH = ("Questa schermata usa il framework: testo tradotto, dissolvenze, musica, una battuta "
             "doppiata con i sottotitoli e un filmato.")
KEYS_HELP = ("M filmato - D dissolvenza - C maschera - V voce - E esplosione - L luogo - W scena - "
             "P pausa - Esc esci")
SPOKEN_LINE = "Benvenuti nella vetrina di Kavorin!"
NARRATOR = "Narratore"
MOVIE = "showcase"
THEME = "Showcase"
MASKS = ("Circle", "Star", "Diamond")
# Particle effects: (engine item class, file, started at once).
PARTICLES = (("cItemSnow", "Data/Snow.psb", True), ("cItemSpray", "Data/Fountain.psb", True),
             ("cItemExplosion", "Data/Explosion.psb", False))


def EngineHas(engine, *names):
    return all(hasattr(engine, n) for n in names)


class ShowcaseScreen(object):
    """The screen's texts, a global item of the game: the frame loop updates it every frame."""

    def __init__(self, game):
        self.game = game
        self.texts = []
        self.subtitle = None
        self.particles = {}     # engine item class name -> loaded item
        self.explosions = 0
        self.location = None    # the location screen, loaded on the first L
        self.in_location = False

    def Entering(self, location):
        self._LoadParticles()
        game = self.game
        engine = game.engine
        if not EngineHas(engine, "WriteText", "cText_HOTSPOT_CENTER"):
            game.Skipped("text", "the engine has no WriteText")
            return
        self.texts = [
            self._Place(game.WriteText("TITOLO", TITLE, 900), 130, (255, 220, 120)),
            self._Place(game.WriteText("TESTO", PARAGRAPH, 700), 300, (255, 255, 255)),
            self._Place(game.WriteText("TESTO", KEYS_HELP, 1000), 700, (170, 170, 190)),
        ]
        print("[Showcase] title: %s" % game.translation.translate(TITLE)[0])

    def _Place(self, text, y, color, priority=6):
        engine = self.game.engine
        text.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_CENTER)
        text.SetPosition(RESX // 2, y)
        text.SetColor(*color)
        # Behind the fades (priority 4), which must cover the whole screen.
        text.SetPriority(priority)
        return text

    def _LoadParticles(self):
        engine = self.game.engine
        for classname, filename, start in PARTICLES:
            if not EngineHas(engine, classname):
                self.game.Skipped("particles", "the engine has no %s" % classname)
                continue
            item = getattr(engine, classname)()
            if not item.Load(filename):
                self.game.Skipped("particles", "%s did not load" % filename)
                continue
            if start:
                item.Start()
            self.particles[classname] = item
        if self.particles:
            print("[Showcase] particles: %s" % ", ".join(sorted(self.particles)))

    def Explode(self):
        item = self.particles.get("cItemExplosion")
        if item is not None:
            item.Start()
            self.explosions += 1
            print("[Showcase] explosion")

    def ShowSubtitle(self, text):
        self.subtitle = self._Place(text, 560, (255, 255, 0), 5) if text is not None else None

    def ToggleLocation(self):
        if self.location is None:
            if not EngineHas(self.game.engine, "cLocation"):
                self.game.Skipped("location", "the engine has no cLocation")
                return
            self.location = LocationScreen(self.game.engine)
        self.in_location = not self.in_location
        print("[Showcase] location screen %s" % ("on" if self.in_location else "off"))

    def NextLocationView(self):
        if self.in_location:
            self.location.NextView()

    def Update(self, dt):
        if self.game.scene.active:
            return              # the scene is the game's current location: it draws itself
        if self.in_location:
            self.location.Update(dt)
            return
        for item in self.particles.values():
            item.Update(dt)
        for text in self.texts:
            text.Draw()
        if self.subtitle is not None:
            self.subtitle.Draw()


def KeyEscapeShowcase(game):
    """Escape skips the running cut-scene; otherwise it asks whether to leave the showcase."""
    t = game.skipping_tasklet
    if t is not None and t.alive:
        game.KeyEscape()
    else:
        game.RequestQuit()


def KeyExplosion(game):
    if game.screen is not None:
        game.screen.Explode()


def KeyLocation(game):
    if game.screen is not None and game.ready:
        game.screen.ToggleLocation()


def KeyScene(game):
    if game.screen is not None and game.ready:
        if game.screen.in_location:
            game.screen.ToggleLocation()
        game.scene.Toggle()


def KeyLocationView(game):
    if game.screen is not None:
        game.screen.NextLocationView()


def _Demo(method):
    def handler(game):
        game.StartDemo(method)
    return handler


class ShowcaseGame(RecordsWatchedMovies, framework.Game):
    name = "Kavorin"
    optionsclass = Options
    inventory = None
    dialog = None
    fonts = {"TITOLO": "Data/FontTitle.fnt", "TESTO": "Data/FontText.fnt"}
    default_font = "TESTO"
    fadefile = "Data/fades.gfx"
    default_shadow = None
    mouseclass = SceneMouse     # the playable scene's verbs (W)
    PauseText = "Pausa"
    PauseFont = "TESTO"
    QuitQuestion = "Uscire dalla vetrina?   S si   N no"
    YesKeys = "sy"          # the translated question answers yes with Y

    key_actions = dict(framework.key_actions)
    key_actions.update({
        (27, 0): KeyEscapeShowcase,
        ("m", 0): _Demo("DemoMovie"),
        ("d", 0): _Demo("DemoSolidFade"),
        ("c", 0): _Demo("DemoMaskedFade"),
        ("v", 0): _Demo("DemoVoice"),
        ("e", 0): KeyExplosion,
        ("l", 0): KeyLocation,
        ("w", 0): KeyScene,
        (9, 0): KeyLocationView,        # Tab
    })

    def __init__(self, music, boot=True, name="Kavorin", version=None, translation=None,
                 options=None):
        self.name = name
        self.skipped = []
        engine = framework.DefaultEngine()
        if not EngineHas(engine, "LoadFont"):
            self.fonts = {}
            self.Skipped("fonts", "the engine has no LoadFont")
        framework.Game.__init__(self, music)
        self.bootfromexe = boot
        self.version = version
        self.translation = translation if translation is not None else Translation(None)
        if options is not None:
            self.options = options
        self.screen = None
        self.demo = None            # the tasklet of the running key demo
        self.movies_played = 0
        self.mask_turn = 0
        self.ready = False          # the start sequence has run
        self.scene = Scene(self)
        self.scene_log = []         # what the player did in the scene

    def Skipped(self, what, why):
        if what not in self.skipped:
            self.skipped.append(what)
            print("[Showcase] skipped: %s (%s)" % (what, why))

    def CanFade(self, maskName):
        engine = self.engine
        needed = ("cSolidRect",) if maskName is None else ("cFade",)
        if not EngineHas(engine, *needed):
            self.Skipped("fade " + needed[0], "the engine has no %s" % needed[0])
            return False
        return True

    # -- start script ---------------------------------------------------------------------

    def run(self):
        engine = self.engine
        if EngineHas(engine, "cSolidRect"):
            self.BlackScreen()
        self.WaitFrameEnd()
        self.SetClearColor(24, 32, 64)
        self.screen = ShowcaseScreen(self)
        self.RegisterGlobalItem(self.screen)
        self.PlayTheme()
        self.DemoSolidFade(fade_out=False)
        self.DemoVoice()
        self.DemoMaskedFade()
        self.ready = True
        print("[Showcase] ready")

    def PlayTheme(self):
        music = self.bMuse
        if music is None:
            self.Skipped("music", "no music manager")
            return
        music.PlayMusic("BKG", THEME)
        if music.IsMusicPlaying("BKG"):
            print("[Showcase] music: %s on BKG" % THEME)

    # -- demos, at the start and on keys --------------------------------------------------

    def StartDemo(self, name):
        """Runs a demo in a tasklet of its own (fades wait for frames); one at a time, and
        none before the start sequence has finished with the screen."""
        if not self.ready or (self.demo is not None and self.demo.alive):
            return
        self.demo = stackless.tasklet(getattr(self, name))()

    def DemoSolidFade(self, fade_out=True):
        if not self.CanFade(None):
            return
        if fade_out:
            self.FadeOut(None, 0.6)
            self.BlackScreen()
            self.WaitFrameEnd()
        self.FadeIn(None, 1.0)
        print("[Showcase] solid fade")

    def DemoMaskedFade(self):
        if not self.CanFade("Star"):
            return
        mask = MASKS[self.mask_turn % len(MASKS)]
        self.mask_turn += 1
        self.FadeOut(mask, 0.8)
        self.BlackScreen()
        self.WaitFrameEnd()
        self.FadeIn(mask, 0.8)
        print("[Showcase] masked fade: %s" % mask)

    def DemoVoice(self):
        if self.screen is None or not EngineHas(self.engine, "WriteText"):
            self.Skipped("voice", "its subtitles need the engine's WriteText")
            return
        # The showcase shows what is spoken even when the player's subtitles are off.
        self.options.values["subtitles"] = True
        text, dub = self.WriteTextDub("TESTO", SPOKEN_LINE, 800, dub=NARRATOR)
        self.screen.ShowSubtitle(text)
        if dub is not None:
            print("[Showcase] voice: %s" % NARRATOR)
            dub.Wait()
        else:
            # No voice (no sound device, no recording): the line stays for its reading time.
            self.Skipped("voice", "no recording played; subtitles only")
            self.Sleep(SpokenTextDuration(SPOKEN_LINE, self.options.values.get("speechspeed")))
        self.screen.ShowSubtitle(None)

    def DemoMovie(self):
        if not EngineHas(self.engine, "PlayMovie"):
            self.Skipped("movie", "the engine has no PlayMovie")
            return
        self.PlayMovie(MOVIE)
        self.movies_played += 1
        print("[Showcase] movie played: %s" % MOVIE)


class ShowcaseMenu(framework.Game):
    """The menu of the boot loop: there is only the showcase, so it starts it at once and, when
    the showcase comes back to it, leaves the program."""
    optionsclass = Options
    inventory = None
    dialog = None
    fonts = ShowcaseGame.fonts
    default_font = ShowcaseGame.default_font
    fadefile = ShowcaseGame.fadefile
    default_shadow = None
    mouseclass = None

    def __init__(self, music, boot=True, realgame=None, name="Kavorin", version=None,
                 translation=None, options=None):
        self.name = name
        if not EngineHas(framework.DefaultEngine(), "LoadFont"):
            self.fonts = {}
        framework.Game.__init__(self, music)
        self.bootfromexe = boot
        self.realgame = realgame
        self.version = version
        self.translation = translation if translation is not None else Translation(None)
        self.options = options if options is not None else getattr(realgame, "options",
                                                                     self.options)
        self.returnvalue = 0
        self.next_code = 1          # new game first, then leave

    def run(self):
        # `start()` runs the script up to its first wait; the answers begin with `main()`.
        self.WaitFrameEnd()
        while True:
            self.returnvalue = self.next_code
            self.next_code = 4
            self.run = False
            self.WaitFrameEnd()

    def Initialize(self, menu):
        self.run = True
        self.engine.ClearKeyPressed()

    def FreeAll(self):
        pass
