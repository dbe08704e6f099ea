"""Boot script: starts the engine, alternates between the menu and the playing game until the
player quits, and shuts everything down, also when an error escapes.

Run from source (`/usr/bin/python3 scripts/boot.py`) it is development mode: checks that raise,
the console, the FPS counter and the quit key.  The launcher imports it and calls `main()`: the
frozen game, whose standard output is discarded.
"""
import gc
import importlib
import os
import re
import shlex
import subprocess
import sys
import traceback
import types

BootFromExe = __name__ != "__main__"

_HERE = os.path.dirname(os.path.abspath(__file__))
_ROOT = os.path.dirname(_HERE)

if not BootFromExe:
    # Folders given relative to where the program was started mean the same thing to the
    # asset build, which runs elsewhere.
    for _name in ("KAVORIN_BUILD", "KAVORIN_DATA", "KAVORIN_ASSETS"):
        if os.environ.get(_name):
            os.environ[_name] = os.path.abspath(os.environ[_name])
    # Development mode: the framework from this folder, the engine module from the build tree.
    _BUILD = os.environ.get("KAVORIN_BUILD", os.path.join(_ROOT, "build"))
    for _p in (os.path.join(_BUILD, "python"), _HERE):
        if _p not in sys.path:
            sys.path.insert(0, _p)
    # Game modules that `import boot` must see this module, not a second copy of it.
    sys.modules.setdefault("boot", sys.modules[__name__])

import stackless  # noqa: E402  (needs the path above)

# The game title names the window, the per-user document folder and the single-instance lock:
# $KAVORIN_TITLE, else the game's own (see TitleOf), decided when the game is known.
GameTitle = os.environ.get("KAVORIN_TITLE") or "Kavorin"

# The module holding the games to play.  None: the game's own modules.  Otherwise a module with
# the class `Game` (the playing game) and, optionally, `MenuGame` (the menu; without one the
# game starts at once and the program ends when it returns) and `Music` (the music manager):
# set it before `main()` or name it in $KAVORIN_GAME, as a module name or as a game folder
# (a package; see GameFolder).
GameModule = None
# What is played while the game's own modules do not exist yet.
ShowcaseModule = "Scripts.Showcase"

RESX, RESY = 1024, 768


class VoidPrint(object):
    """Standard output of the frozen game: everything written is dropped."""

    def write(self, *args):
        pass

    def flush(self):
        pass


if BootFromExe:
    sys.stdout = VoidPrint()


class Version(object):
    def GetVersion(self):
        return "r" + str(_BuildNumberModule().buildnr)


def _BuildNumberModule():
    if BootFromExe:
        try:
            return importlib.import_module("_buildnr")
        except ImportError:
            return types.SimpleNamespace(buildnr="0")
    # Development mode: the number is the source tree's revision count, made afresh each run.
    try:
        out = subprocess.run(["git", "-C", _ROOT, "rev-list", "--count", "HEAD"],
                             capture_output=True, text=True, timeout=10)
        number = out.stdout.strip() if out.returncode == 0 and out.stdout.strip() else "0"
    except (OSError, subprocess.SubprocessError):
        number = "0"
    module = types.ModuleType("_buildnr")
    module.buildnr = number
    sys.modules["_buildnr"] = module
    return module


def GameFolder():
    """The game folder named by $KAVORIN_GAME, or None when it names a module.  A game folder
    is a package (`__init__.py` with the game's classes) beside its asset sources `assets/`
    and the data folder `data/` made from them."""
    name = GameModule or os.environ.get("KAVORIN_GAME")
    if not name or not (os.sep in name or name.startswith(".") or os.path.isdir(name)):
        return None
    return os.path.abspath(name)


def DataFolder():
    if BootFromExe:
        # The shipped game folder holds the program and its data, wherever it was started from.
        return os.path.dirname(os.path.abspath(sys.executable)) or "."
    if os.environ.get("KAVORIN_DATA"):
        return os.environ["KAVORIN_DATA"]
    if GameFolder() is not None:
        return os.path.join(GameFolder(), "data")
    build = os.environ.get("KAVORIN_BUILD", os.path.join(_ROOT, "build"))
    return os.path.join(build, "data")


def AssetSources():
    """The folder the development-mode build makes the data folder from: $KAVORIN_ASSETS,
    else the game folder's assets/, else the checkout's game/."""
    if os.environ.get("KAVORIN_ASSETS"):
        return os.environ["KAVORIN_ASSETS"]
    if GameFolder() is not None:
        return os.path.join(GameFolder(), "assets")
    return os.path.join(_ROOT, "game")


def BuildAssets():
    """Development mode: rebuild the game's data from its sources before playing.  The command
    is $KAVORIN_BUILD_ASSETS, else the toolchain's `build`; a toolchain without it is skipped."""
    command = os.environ.get("KAVORIN_BUILD_ASSETS")
    if command is None:
        kavtool = os.path.join(_ROOT, "tools", "kavtool")
        if not os.path.exists(kavtool) or not os.path.isdir(AssetSources()):
            return
        command = " ".join(shlex.quote(a) for a in (kavtool, "build", AssetSources(),
                                                     DataFolder()))
    cwd = os.getcwd()
    os.chdir(_ROOT)
    try:
        result = subprocess.run(command, shell=True, capture_output=True, text=True)
    finally:
        os.chdir(cwd)
    if result.returncode != 0:
        print("WARNING: asset build '%s' failed (%d), playing the data as it is"
              % (command, result.returncode))
        if result.stderr:
            print(result.stderr.rstrip())


def GameClasses():
    """(playing game class, menu class, music manager class or None)."""
    name = GameModule or os.environ.get("KAVORIN_GAME")
    if name:
        folder = GameFolder()
        if folder is not None:
            parent, name = os.path.split(folder)
            if not os.path.isfile(os.path.join(folder, "__init__.py")):
                raise RuntimeError("No game to play: the game folder %s has no __init__.py"
                                   % folder)
            if not name.isidentifier():
                raise RuntimeError("No game to play: a game folder's name must be a Python "
                                   "name (letters, digits, _), not '%s'" % name)
            if parent not in sys.path:
                sys.path.insert(0, parent)
        module = importlib.import_module(name)
        AllowGamePackage(module.__name__)
        menu = getattr(module, "MenuGame", None)
        if menu is None:
            from Scripts.Engine.startmenu import StartMenu as menu
        return module.Game, menu, getattr(module, "Music", None)
    try:
        from Scripts.Quarlo2Game import Quarlo2Game
        from Scripts.MenuGame import MenuGame
        from Scripts.quarlo2music import Quarlo2Music
    except ModuleNotFoundError as e:
        if e.name not in ("Scripts.Quarlo2Game", "Scripts.MenuGame", "Scripts.quarlo2music"):
            raise
        # Until the game itself is written, the showcase game is what the program plays.
        try:
            module = importlib.import_module(ShowcaseModule)
        except ModuleNotFoundError:
            raise RuntimeError("No game to play: %s (name a game module in $KAVORIN_GAME)" % e)
        return module.Game, module.MenuGame, getattr(module, "Music", None)
    return Quarlo2Game, MenuGame, Quarlo2Music


def TitleOf(gameclass):
    """The title of a game: $KAVORIN_TITLE, else the class's `name`, else the class's own name,
    so two untitled games never share a folder or a lock."""
    if os.environ.get("KAVORIN_TITLE"):
        return os.environ["KAVORIN_TITLE"]
    name = getattr(gameclass, "name", None)
    if isinstance(name, str) and name.strip():
        return name.strip()
    return gameclass.__name__


def AllowGamePackage(modulename):
    """A game played from outside the Scripts package (a game folder, a module on the path)
    saves its own classes: the saves' reader accepts that one package like Scripts."""
    package = modulename.split(".")[0]
    if package != "Scripts":
        from Scripts.Engine import safe_pickle
        safe_pickle.allow_game_package(package)


def CopyToClipboard(text):
    """Puts `text` on the system clipboard; returns True when it is there.  Through the engine
    when it offers a clipboard, else straight through SDL, which the engine already loaded."""
    try:
        from Scripts.Engine import Kavorin
    except ImportError:
        Kavorin = None
    if Kavorin is not None and hasattr(Kavorin, "SetClipboardText"):
        return bool(Kavorin.SetClipboardText(text))
    import ctypes
    try:
        sdl = ctypes.CDLL("libSDL2-2.0.so.0")
    except OSError:
        return False
    SDL_INIT_VIDEO = 0x20
    # The engine's Quit has already closed the video subsystem; the clipboard needs it.
    if not sdl.SDL_WasInit(SDL_INIT_VIDEO) and sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0:
        return False
    sdl.SDL_SetClipboardText.argtypes = [ctypes.c_char_p]
    return sdl.SDL_SetClipboardText(text.encode("utf-8")) == 0


def main():
    print("Python %s on %s" % (sys.version, sys.platform))
    from Scripts.Engine.replay import TakeSwitches
    TakeSwitches(sys.argv)
    if not BootFromExe and (os.environ.get("KAVORIN_RECORD") or os.environ.get("KAVORIN_REPLAY")) \
            and os.environ.get("PYTHONHASHSEED") != "0":
        # A session replays the same only with the same string hashes (the shipped program
        # always has them): the interpreter starts again with a fixed seed.
        os.environ["PYTHONHASHSEED"] = "0"
        sys.stdout.flush()
        os.execv(sys.executable, [sys.executable] + sys.argv)
    if not BootFromExe:
        BuildAssets()
    try:
        play()
    except Exception as e:
        text = traceback.format_exc()
        ReportFatalError(e, text)
        CopyToClipboard(text.replace("\n", "\r\n"))
        raise


def _EngineOrNone():
    try:
        from Scripts.Engine import Kavorin
    except ImportError:
        return None
    return Kavorin


# "KAVORIN: source(line): " in front of an engine error says nothing to the player.
_ENGINE_ERROR_HEAD = re.compile(r"^KAVORIN: [^:()]*\(\d+\): ")


def ErrorSummary(error):
    """What went wrong, in one line for the player: the engine's and the framework's errors
    name the file they could not read."""
    message = str(error).strip()
    if isinstance(error, RuntimeError) and _ENGINE_ERROR_HEAD.match(message):
        return _ENGINE_ERROR_HEAD.sub("", message)
    if not message:
        return type(error).__name__
    return message if isinstance(error, RuntimeError) else "%s: %s" % (type(error).__name__, message)


def ReportFatalError(error, text):
    """The error that ends the game: its whole traceback into the engine's log and one box that
    tells the player what is wrong (unless the engine has already shown its own)."""
    Kavorin = _EngineOrNone()
    if Kavorin is None or not hasattr(Kavorin, "DebugOutput"):
        return
    Kavorin.DebugOutput("ERROR: the game ended with this error:\n" + text)
    if getattr(error, "reported", False):
        return
    box = "%s has stopped because of an error:\n\n%s" % (GameTitle, ErrorSummary(error))
    Kavorin.ShowErrorBox(GameTitle, box + WhereTheReportIs(Kavorin))


def WhereTheReportIs(Kavorin):
    """The box's last lines: the log really written (the documents folder's, or the temp
    folder's when the home folder is read-only or full), or that none could be written."""
    logpath = Kavorin.GetDebugLogPath() if hasattr(Kavorin, "GetDebugLogPath") else ""
    problem = Kavorin.GetDebugLogProblem() if hasattr(Kavorin, "GetDebugLogProblem") else ""
    if logpath and not problem:
        return "\n\nThe full report is in %s" % logpath
    if logpath:
        return "\n\nThe full report is in %s\n(%s)" % (logpath, problem)
    if problem:
        return "\n\nNo report could be written: %s" % problem
    return ""


def _Music(music, method, *args, **kwargs):
    if music is not None:
        getattr(music, method)(*args, **kwargs)


def _InEvening(game):
    weather = getattr(game, "GetWeather", None)
    return weather is not None and weather() == 2


def _ResumeMusic(music, game, **fade):
    if _InEvening(game):
        game.NoBkgMusic()
    else:
        _Music(music, "OnMusicFadeIn", **fade)


def play():
    from Scripts.Engine import Kavorin
    from Scripts.Engine.Options import Options, ReadFullScreen
    from Scripts.Engine.game import QuitGameException

    version = Version()
    buildcode = version.GetVersion()
    path = DataFolder()
    print("PATH:", path)
    global GameTitle
    GameClass, MenuClass, MusicClass = GameClasses()
    title = GameTitle = TitleOf(GameClass)
    Kavorin.SetDirectory(path)
    fullscreen = ReadFullScreen(Kavorin.GetDocumentPath(title), BootFromExe)
    if not BootFromExe:
        fullscreen = False
    if not Kavorin.Init(fullscreen, title, BootFromExe, buildcode, RESX, RESY):
        error = RuntimeError("Cannot initialize Kavorin engine")
        error.reported = True       # the engine's own box has told the player why
        raise error

    music = game = menugame = session = None
    try:
        from Scripts.Engine import replay
        session = replay.FromEnvironment(Kavorin, title)
        translation = _ReadTranslation(Kavorin.SearchFile("Data/translation.dat", False) or None)
        options = Options(Kavorin.GetDocumentPath(title))
        if MusicClass is not None:
            music = MusicClass()
            music.GetOptions(options)
            music.OpenVoiceDatabase("voices/voices.vdb", BootFromExe)
        gameargs = dict(boot=BootFromExe, name=title, version=version, translation=translation,
                        options=options)
        game = GameClass(music, **gameargs)
        _RemoveUnfinishedSaves(game)
        menugame = MenuClass(music, realgame=game, **gameargs)
        started = False         # the playing game has run (new game or loaded)
        menugame.start()

        while True:
            try:
                menugame.main()
            except QuitGameException:
                menugame.FreeAll()
                break
            _Music(music, "GetOptions", menugame.options)
            code = menugame.returnvalue
            if code == 0:
                game.run = True
            elif code == 1:
                print("[bMuse] New Game - Fading Music Out")
                _Music(music, "OnMusicFadeOut", step=0.001, vol=0)
                game.KillContext()
                game = None
                game = GameClass(music, **gameargs)
                game.start()
                started = True
                _Music(music, "OnMusicFadeIn", step=0.1)
                menugame.realgame = game
            elif code == 2:
                _Music(music, "OnMusicFadeOut")
                _Music(music, "PauseSfx")
                loaded = _LoadGame(menugame.file, type(game), options, translation)
                if loaded is not None:
                    game.KillContext()
                    game = loaded
                    game.name = title
                    game.version = version
                    game.bootfromexe = BootFromExe
                    game.translation = translation
                    game.options = options
                    menugame.realgame = game
                    menugame.__dict__.pop("file", None)
                    game.AfterLoad(music)
                    started = True
                _Music(music, "UnPauseSfx")
                _ResumeMusic(music, game, step=0.1)
                if not started:
                    # Nothing was ever played, so there is no game to go back to.
                    menugame.Initialize(1)
                    continue
            elif code == 3:
                game.GameSaved()
            elif code == 4:
                break
            game.__dict__.pop("thumb", None)
            try:
                game.main()
            except QuitGameException:
                break
            menugame.Initialize(game.returnvalue)
            _Music(music, "UnPauseSfx")
            _ResumeMusic(music, game)
    finally:
        try:
            ShutDown(music, game, menugame)
            if session is not None:
                replay.Stop(session, Kavorin)
        finally:
            music = game = menugame = None
            KillAllTasklets()
            CollectGarbage()
            Kavorin.Quit()


def _ReadTranslation(path):
    """The translation table; a damaged file leaves the texts untranslated, with a warning
    that names it, rather than ending the game."""
    from Scripts.Engine import log
    from Scripts.Engine.translation import Translation, TranslationError
    try:
        return Translation(path)
    except TranslationError as e:
        log.Warning("translation file %s cannot be read (%s), texts stay untranslated"
                    % (path, e))
        return Translation(None)


def _RemoveUnfinishedSaves(game):
    """The temporary files of saves that a kill interrupted; the single-instance lock that
    Init took means no other copy of the game is writing one now."""
    from Scripts.Engine import log, savegame
    folder = game.GetDocumentPath()
    removed = savegame.RemoveStaleTemps(folder)
    if removed:
        log.Log("Removed %d unfinished save file(s) in %s" % (len(removed), folder))


def _LoadGame(filename, gameclass, options, translation):
    """The saved game, or None: a save of another game class is refused, and the loaded game
    shares the program's options and translation from the start."""
    from Scripts.Engine import game as gamemodule
    load = getattr(gamemodule, "Load", None)
    if load is None:
        print("EXCEPTION WHILE LOADING: Invalid savegame")
        return None
    return load(filename, gameclass, options=options, translation=translation)


def ShutDown(music, game, menugame):
    try:
        _Music(music, "MusicStop")
    finally:
        try:
            if game is not None:
                game.KillContext()
        finally:
            if menugame is not None:
                menugame.KillContext()


def KillAllTasklets():
    while stackless.getruncount() > 1:
        t = stackless.getcurrent().next
        t.kill()
        if t.next is not None and t is stackless.getcurrent().next:
            # It caught the exit and went on waiting: it leaves the queue all the same.
            t.remove()


def CollectGarbage():
    print("Collect:", gc.collect())
    if gc.garbage:
        print("MEMORY LEAK! Leaked objects:", gc.garbage)


if __name__ == "__main__":
    main()
