"""Things in a location that are not part of its picture: 3D objects (`Item3D`), voices
without a body (`Speaker`), and characters that walk, turn, talk and act (`Character`).

`Item3D` and `Character` wrap an engine `cCharacter` that exists only between a full entry into
their location and a full exit (a global one, registered with the game, loads it when it is
registered).  Blocking calls (`PlayAnimation`, `MoveTo`, `LookAt`, `Say`, smooth animation
starts) wait tick by tick and may be interrupted by a kill or a skip at any of those points.
"""
import math
import random

import stackless

from Scripts.Engine import log
from Scripts.Engine.dialog import DialogClasses, JoinDialogs, LeaveDialogs
from Scripts.Engine.geometry import Rect, Vector2D
from Scripts.Engine.holder import EngineHolder
from Scripts.Engine.item import ViewRules
from Scripts.Engine.movement import Movement, SmoothRotation  # noqa: F401
from Scripts.Engine.points import ConvertInputPointParameter
from Scripts.Engine.speech import (CheckOrthographicErrors, ORTHOGRAPHY, Speaker,  # noqa: F401
                                   SpeakerWithInventory, SpeechDuration)
from Scripts.Engine.tasklets import IsMainTasklet, Kill, RunRestart, RunScript  # noqa: F401


def NormalizeFilename(name):
    name = name.replace("\\", "/")
    if "." not in name.rsplit("/", 1)[-1]:
        name += ".chr"
    return name


# --- 3D items -----------------------------------------------------------------------------

class Item3D(ViewRules, RunScript, EngineHolder):
    engine_fields = ("cchar", "run_tasklet", "neck_tasklet", "box", "oldpos")
    map_point = "position"
    has_model = True
    filename = None
    vertex_shader = None
    pixel_shader = None
    priority = None
    light = None
    vertex_blending = False
    shadowfile = None
    curanim = None
    cancombine = True
    autocreate = True

    def __init__(self, game, location=None, register_in_game=True):
        if not getattr(self, "name", None):
            raise RuntimeError("Item3D '%s' does not have a name defined" % type(self).__name__)
        self.game = game
        self.loc = location
        self.filename = NormalizeFilename(type(self).filename or type(self).__name__)
        self.nextanimation = None
        self.nextanimation_randomstart = False
        self.nextanimation_interpolationtime = None
        self.nextanimation_fps = -1
        self.nextanimation_smoothbegin = False
        self.nextanimation_loopcounter = 0
        self.nextanimation_emiterror = True
        self.run_tasklet = None
        self.enabled = True
        self.show = True
        self.box = None
        self.locked_neck = None
        self.neck_tasklet = None
        self.hideobjs = []
        self.cchar = None
        self.curpos = None
        self.oldpos = None
        self.lookatw = None
        self.viewpoint = None
        self.viewdir = None
        if register_in_game:
            game.RegisterGlobalItem(self)

    # -- the location it is drawn in -------------------------------------------------------

    def _Loc(self):
        return self.loc if self.loc is not None else self.game.current_location

    def _CLoc(self):
        loc = self._Loc()
        return loc.cloc if loc is not None else None

    # -- entering and leaving --------------------------------------------------------------

    def Entering(self, loc, fullEntering=True):
        if fullEntering:
            self.LoadGraphics(loc)
        if loc is None:
            return      # registered with the game: no location, no background script
        self.loc = loc
        if fullEntering and self.cchar is not None:
            if self.curpos is not None:
                self.SetPosition(self.curpos)
            if self.lookatw is not None:
                self.LookAtWorldPos(self.lookatw)
        self.RunStart()

    def Exiting(self, fullExiting=True):
        self.RunStop()
        if fullExiting:
            self.NeckUnlockNow(keep=True)
            self.UnloadGraphics()

    # -- saving ----------------------------------------------------------------------------

    def SavedState(self, state):
        # The facing is kept as a point to look at: the world position plus the current
        # look-at vector (its z mirrored, see Character's Facing), so turns made by walking
        # and by a smooth LookAt count as well as LookAtNow.
        if self.cchar is not None:
            x, y, z = self.GetPosition3d()
            dx, _, dz = self.cchar.GetCurrentLookAt()
            if dx or dz:
                state["lookatw"] = (x + dx, y, z - dz)
        return state

    def RebuildEngineObjects(self):
        """After loading, for an item registered with the game: its model again and, for the
        main character, its place and facing in the current location."""
        self.Entering(None)
        loc = self.game.current_location
        if self.cchar is None or loc is None or loc.cloc is None \
                or not self.game.IsMainCharacter(self):
            return
        if self.curpos is not None:
            self.SetPosition(self.curpos)
        if self.lookatw is not None:
            self.LookAtWorldPos(self.lookatw)

    def EnterView(self):
        if self.curanim:
            self.PlayAnimationAsync(self.curanim, False, interpolation_time=0)
        ViewRules.EnterView(self)

    def ChangeView(self, oldView, newView):
        # OnChangeView (below, or the content's) recomputes the screen box and viewpoint.
        self.ApplyViewRules(oldView, newView)

    def OnChangeView(self, oldView, newView):
        self.UpdateScreenRect()
        self.UpdateScreenPosition()

    # -- model and shadow ------------------------------------------------------------------

    def LoadGraphics(self, location=None):
        if self.cchar is not None:
            return False
        if location is not None and type(self) not in location.items:
            raise RuntimeError("%s is not an item of %s" % (type(self).__name__,
                                                           type(location).__name__))
        game = self.game
        engine = game.engine
        game.timer.PauseBegin()
        try:
            path = "Characters/" + self.filename
            if self.vertex_shader and self.pixel_shader:
                cchar = engine.cCharacter(path, False, "fx/" + self.vertex_shader,
                                          "fx/" + self.pixel_shader)
            else:
                cchar = engine.cCharacter(path)
            self.cchar = cchar
            if self.priority is not None:
                cchar.SetPriority(self.priority)
            if self.light is not None:
                cchar.EnableLight() if self.light else cchar.DisableLight()
            cchar.SetVertexBlending(bool(self.vertex_blending))
            try:
                loaded = self.LoadShadow()
            except RuntimeError as e:
                log.Log(str(e))
                loaded = False
            if loaded is False:
                log.Log("WARNING: Shadow not loaded for object '%s'" % self.name)
            for name, lodname in self.hideobjs:
                cchar.HideObject(name, lodname)
            self.StopAnimation()
            self.GraphicsLoaded()
        finally:
            game.timer.PauseEnd()
        return True

    def GraphicsLoaded(self):
        """After the model is loaded: characters read their speeds and take a pose."""

    def UnloadGraphics(self):
        self.cchar = None
        self.box = None
        self.oldpos = None

    def LoadShadow(self, force_pos=False):
        """The shadow the option "shadowtype" asks for; False when it could not be made."""
        if not self.shadowfile or self.cchar is None:
            return True
        game = self.game
        game.timer.PauseBegin()
        try:
            # A new shadow takes the colour and alpha of the maps at the next update, even
            # when the character stands still.
            self.oldpos = None
            cchar = self.cchar
            # One shadow kind at a time: when the option changes, the kind drawn before goes.
            if game.options.values.get("shadowtype", 1) == 0:
                cchar.RemoveShadowPlane()
                if getattr(game, "default_shadow", None):
                    cchar.CreateShadow(game.default_shadow)
                    cchar.EnableShadow()
                else:
                    cchar.DisableShadow()
                return True
            base = "Characters/" + self.filename
            if self.shadowfile in ("plane", "volume"):
                cchar.DisableShadow()
                load = (cchar.LoadShadowPlaneFromFile if self.shadowfile == "plane"
                        else cchar.LoadShadowStencil)
                extra = (force_pos,) if self.shadowfile == "plane" else ()
                for path in (base + ".lod", base):
                    try:
                        if load(path, *extra) is not False:
                            return True
                    except RuntimeError:
                        continue
                return False
            cchar.RemoveShadowPlane()
            cchar.CreateShadow(self.shadowfile)
            cchar.EnableShadow()
            return True
        finally:
            game.timer.PauseEnd()

    def ReloadShadow(self, force_pos=False):
        return self.LoadShadow(force_pos)

    # -- show, enable ----------------------------------------------------------------------

    def Show(self):
        self.show = True

    def Hide(self, stop_animation=True):
        self.show = False

    def Enable(self):
        self.enabled = True
        self.game.UpdateActiveItems()

    def Disable(self):
        self.enabled = False
        self.game.UpdateActiveItems()

    def IsEnabled(self):
        return self.enabled

    # -- animation -------------------------------------------------------------------------

    def PlayAnimationAsync(self, anim, emiterror=None, randomstart=False, smooth_begin=False,
                           interpolation_time=None, fps=-1):
        self.nextanimation = anim
        self.nextanimation_emiterror = emiterror is not False
        self.nextanimation_randomstart = randomstart
        self.nextanimation_interpolationtime = interpolation_time
        self.nextanimation_fps = fps
        self.nextanimation_smoothbegin = smooth_begin
        if not smooth_begin:
            return
        assert not IsMainTasklet(), "a smooth animation start waits: not in the main tasklet"
        self.nextanimation_loopcounter = (self.cchar.GetAnimationLoopCount()
                                          if self.cchar is not None else 0)
        while self.nextanimation is anim and self.nextanimation_smoothbegin:
            self.game.WaitFrameEnd()

    def _StartQueuedAnimation(self):
        anim = self.nextanimation
        cchar = self.cchar
        if anim is None or cchar is None:
            return
        if self.nextanimation_smoothbegin and not (
                cchar.IsAnimationFinished()
                or cchar.GetAnimationLoopCount() != self.nextanimation_loopcounter):
            return      # a cycle is never cut: wait for its end
        blend = self.nextanimation_interpolationtime
        self.curanim = anim
        self.nextanimation = None
        self.nextanimation_smoothbegin = False
        try:
            cchar.PlayAnimation(anim, bool(self.nextanimation_randomstart),
                                -1.0 if blend is None else float(blend),
                                float(self.nextanimation_fps))
        except RuntimeError:
            if self.nextanimation_emiterror:
                raise

    def PlayAnimation(self, *args, **kwargs):
        self.PlayAnimationAsync(*args, **kwargs)
        self.game.WaitFrameEnd()
        while not self.IsAnimationFinished():
            self.game.WaitFrameEnd()

    def StopAnimation(self, value=False):
        if self.cchar is not None:
            self.cchar.StopAnimation(value)

    def IsAnimationPending(self):
        return self.nextanimation is not None

    def IsAnimationFinished(self):
        if self.nextanimation is not None:
            return False
        return self.cchar is None or self.cchar.IsAnimationFinished()

    def GetAnimationLoopCount(self):
        return self.cchar.GetAnimationLoopCount()

    # -- position --------------------------------------------------------------------------

    def SetPosition(self, parm, location=None):
        loc = location if location is not None else self._Loc()
        point = ConvertInputPointParameter(self.game, parm)
        self.curpos = Vector2D(self.cchar.CalcPosition(tuple(point), loc.cloc))

    def GetRealPositionAndDirection(self):
        return self.cchar.GetRealPositionAndDirection()

    def GetRealPosition(self):
        x, y, z = self.cchar.GetRealPositionAndDirection()[:3]
        return Vector2D(self._CLoc().ConvertWorldToCMap((x, y, z)))

    def GetRealDirection(self):
        x, y, z, dx, dy, dz = self.cchar.GetRealPositionAndDirection()
        cloc = self._CLoc()
        origin = Vector2D(cloc.ConvertWorldToCMapInfinite((0.0, 0.0, 0.0)))
        ahead = Vector2D(cloc.ConvertWorldToCMapInfinite((dx, dy, dz))) - origin
        if ahead.Length() == 0:
            return self.GetRealPosition()
        return self.GetRealPosition() + ahead.Normalize() * 0.01

    def GetPosition3d(self):
        return tuple(self.cchar.GetRealPositionAndDirection()[:3])

    def GetBonePosition(self, name):
        return tuple(self.cchar.GetBonePosition(name))

    def SetRealPosition3d(self, pos):
        self.cchar.SetRealPosition3d(*pos)

    def ResetPosition(self):
        self.cchar.ResetPosition()

    def InvalidatePosition(self):
        self.curpos = None
        self.oldpos = None

    def _WorldNoHeight(self, parm):
        point = ConvertInputPointParameter(self.game, parm)
        return tuple(self._CLoc().ConvertCMapToWorldNoHeight(tuple(point)))

    def LookAt(self, cmap_pos):
        self.LookAtWorldPos(self._WorldNoHeight(cmap_pos))

    def LookAtWorldPos(self, pos):
        self.lookatw = tuple(pos)
        self.cchar.LookAt(*pos)

    # -- neck ------------------------------------------------------------------------------

    def NeckLock(self, target):
        """Keeps the head turned to `target` (a point parameter, so a moving character can be
        followed).  The target is what is stored: a tasklet is remade after loading."""
        self.NeckUnlockNow()
        self.locked_neck = target
        self.neck_tasklet = stackless.tasklet(self._NeckLoop)()

    def _NeckLoop(self):
        while self.locked_neck is not None and self.cchar is not None:
            self.cchar.NeckLookAt(*self._WorldNoHeight(self.locked_neck))
            self.game.WaitFrameEnd()

    def NeckUnlock(self):
        self.NeckUnlockNow()

    def NeckUnlockNow(self, keep=False):
        t, self.neck_tasklet = self.neck_tasklet, None
        Kill(t)
        if not keep:
            self.locked_neck = None
        if self.cchar is not None:
            self.cchar.NeckReset()

    # -- screen box and viewpoint ----------------------------------------------------------

    def UpdateScreenRect(self):
        cloc = self._CLoc()
        if self.show and self.cchar is not None and cloc is not None:
            rect = Rect(*self.cchar.ComputeScreenRect(cloc))
            self.box = rect if rect.Area() > 0 else None
        else:
            self.box = None

    def UpdateScreenPosition(self):
        cloc = self._CLoc()
        if self.cchar is None or cloc is None:
            return
        x, y, z, dx, dy, dz = self.cchar.GetRealPositionAndDirection()
        self.viewpoint = Vector2D(cloc.ConvertWorldToCMapInfinite((x + dx, y, z + dz)))
        self.viewdir = Vector2D(cloc.ConvertWorldToCMapInfinite((x, y, z)))

    def GetBox(self):
        return self.box if self.enabled else None

    def GetViewpoint(self):
        return self.viewpoint

    def GetViewDirection(self):
        return self.viewdir

    # -- every frame -----------------------------------------------------------------------

    def Update(self, frame_interval):
        cchar = self.cchar
        if cchar is None:
            return
        self._StartQueuedAnimation()
        cloc = self._CLoc()
        if cloc is None:
            return
        if self.show:
            cchar.Update(frame_interval, cloc)
        else:
            cchar.UpdateAnimation(frame_interval, cloc, True)
        if self.curpos is None:
            return
        pos = self.GetRealPosition()
        if self.oldpos is not None and pos.IsAlmostEqual(self.oldpos):
            return
        # Map queries only when the position changed.
        self.oldpos = pos
        p = tuple(pos)
        cchar.SetColor(*cloc.QueryColorMap(p))
        cchar.SetShadowColor(*cloc.QueryShadowColor(p))
        cchar.SetShadowAlpha(_First(cloc.QueryShadowAlpha(p)))
        self.CheckSoundMapVolume()

    def CheckSoundMapVolume(self):
        """The music volume of the sound volume map where the main character stands: where a
        frame last saw it, or (just loaded, no frame yet) its current position."""
        if not self.game.IsMainCharacter(self):
            return
        pos = self.oldpos if self.oldpos is not None else self.curpos
        cloc = self._CLoc()
        if pos is not None and cloc is not None:
            self.game.ChangeMusicVolume(_First(cloc.QuerySoundVolume(tuple(pos))))

    # -- pass-throughs ---------------------------------------------------------------------

    def SetPriority(self, p):
        self.priority = p
        if self.cchar is not None:
            self.cchar.SetPriority(p)

    def SetSoundVolume(self, vol):
        if self.cchar is not None:
            self.cchar.SetSoundVolume(int(vol))

    def SetSoundPause(self, v):
        if self.cchar is not None:
            self.cchar.SetSoundPause(bool(v))

    def EnableShadow(self):
        self.cchar.EnableShadow()

    def DisableShadow(self):
        self.cchar.DisableShadow()

    def EnableLight(self):
        self.light = True
        self.cchar.EnableLight()

    def DisableLight(self):
        self.light = False
        self.cchar.DisableLight()

    def VertexBlending(self, value):
        self.vertex_blending = value
        self.cchar.SetVertexBlending(bool(value))

    def DynamicShadow(self, x, y, z):
        self.cchar.AddShadowPlane()
        self.cchar.SetShadowPlaneLight(x, y, z)

    def AddShadowPlane(self):
        self.cchar.AddShadowPlane()

    def RemoveShadowPlane(self):
        self.cchar.RemoveShadowPlane()

    def SetShadowPlaneLight(self, x, y, z):
        self.cchar.SetShadowPlaneLight(x, y, z)

    def SetNormalPlane(self, x, y, z, w):
        self.cchar.SetNormalPlane(x, y, z, w)

    def SetShadowColor(self, r, g, b):
        self.cchar.SetShadowColor(r, g, b)

    def SetShadowAlpha(self, value):
        self.cchar.SetShadowAlpha(value)

    def Match(self, other_item):
        self.cchar.Match(other_item.cchar)

    def GetTrianglesDrawed(self):
        return self.cchar.GetTrianglesDrawed()

    def HideInternalObject(self, name, lodname=None, store=True):
        lodname = lodname or name
        if self.cchar is not None:
            self.cchar.HideObject(name, lodname)
        if store and (name, lodname) not in self.hideobjs:
            self.hideobjs.append((name, lodname))

    def ShowInternalObject(self, name, lodname=None):
        lodname = lodname or name
        if self.cchar is not None:
            self.cchar.ShowObject(name, lodname)
        self.hideobjs = [(n, l) for n, l in self.hideobjs
                         if not (n.lower() == name.lower() and l.lower() == lodname.lower())]


def _First(value):
    if isinstance(value, (tuple, list)):
        return value[0]
    return value


# --- characters ---------------------------------------------------------------------------

STATE_STATIC, STATE_WALK, STATE_RUN, STATE_SPEAK, STATE_TURNL, STATE_TURNR = range(6)


class Character(Item3D, SpeakerWithInventory):
    """A 3D item that walks, turns, talks and acts.  Its walk and turns are its `movement`'s
    (module movement), its lines the speech module's `Speaker.Say` with poses around them."""
    engine_fields = ("action_thread", "idle_tasklet")
    can_be_taken = False
    can_be_talked_to = True
    # Animation presets: lists are chosen from at random.
    static_anims = ["stand"]
    walk_anims = ["walk"]
    run_anims = ["run"]
    speak_anims = ["talk"]
    idle_anims = []
    turn_left_anim = "turn_left"
    turn_right_anim = "turn_right"
    turn_speed = 2 * math.pi        # radians a second
    font_space = 10

    def __init__(self, game, location=None, register_in_game=True):
        self.state = None
        self.can_move = True
        self.cameraupdate = True
        self.movement = Movement(self)
        self.action_thread = None
        self.idle_tasklet = None
        self.speed = 0.0
        self.walk_speed = self.run_speed = 0.0
        self.wasrunning = False
        self.doing_action = False
        self.location = location
        SpeakerWithInventory.__init__(self, game, getattr(type(self), "font_color", None),
                                      False)
        Item3D.__init__(self, game, location, register_in_game)

    def Entering(self, loc, fullEntering=True):
        Item3D.Entering(self, loc, fullEntering)
        if fullEntering and loc is not None:
            JoinDialogs(self)

    def Exiting(self, fullExiting=True):
        self.IdleStop()
        Item3D.Exiting(self, fullExiting)
        if fullExiting:
            LeaveDialogs(self)

    def GraphicsLoaded(self):
        self.walk_speed, self.run_speed = self.cchar.GetSpeedParameters()
        for value in (self.walk_speed, self.run_speed):
            if value < 1e-05:
                raise RuntimeError("Speed of character %s is 0, please check the configuration "
                                   "of the character (file Characters/%s)"
                                   % (self.name, self.filename))
        self.state = None
        self.DoStatic(force=True)

    def SetInventory(self, parameters):
        if parameters is None:
            self.inventory = self.game.CreateInventory()
        else:
            self.inventory = self.game.CreateInventoryParameters(parameters)

    # -- state -----------------------------------------------------------------------------

    def IsMoving(self):
        return self.movement.IsMoving()

    @property
    def curpath(self):
        """The rest of the path being walked (map points)."""
        return self.movement.curpath

    def IsRunning(self):
        return self.state == STATE_RUN

    def WasRunning(self):
        return self.wasrunning

    def IsDoingAction(self):
        t = self.action_thread
        return (t is not None and t.alive) or self.doing_action or self.IsMoving() \
            or self.state != STATE_STATIC

    def EnableMove(self):
        self.can_move = True

    def DisableMove(self):
        self.can_move = False

    def EnableCameraMap(self):
        self.cameraupdate = True

    def DisableCameraMap(self):
        self.cameraupdate = False

    def GetCurrentFloor(self):
        cloc = self._CLoc()
        return cloc.GetCurrentFloor() if cloc is not None else 0

    # -- position --------------------------------------------------------------------------

    def SetPosition(self, parm, location=None, cameraupdate=True):
        loc = location if location is not None else self._Loc()
        cloc = loc.cloc
        point = ConvertInputPointParameter(self.game, parm)
        old = self.curpos
        floor = cloc.GetCurrentFloor()
        if not loc.InsideCollisionMap(point):
            log.Log("WARNING: The character is walking outside the collision map!")
        try:
            self.curpos = Vector2D(self.cchar.CalcPosition(tuple(point), cloc))
        except RuntimeError as e:
            # The engine's placement error only: a kill (TaskletExit) must go through.
            log.Log("ERROR in __CalcPosition of %s: %s" % (self.name, e))
            return
        assert cloc.GetCurrentFloor() == floor, "the floor changed while placing a character"
        if not self.game.IsMainCharacter(self):
            return
        if old is not None:
            loc.ActiveAreas(self, loc.QueryActiveAreas(self.curpos, old))
        if cameraupdate and self.cameraupdate:
            self.UpdateView()

    def UpdateView(self):
        loc = self._Loc()
        if loc is None or self.curpos is None:
            return
        view = loc.cloc.QueryCameraViewMap(tuple(self.curpos))
        if view:
            loc.SetView(view)

    def OnChangeFloor(self):
        cloc = self._CLoc()
        self.curpos = Vector2D(self.cchar.FloorChanged(cloc))
        self.movement.OnChangeFloor(cloc)

    # -- walking ---------------------------------------------------------------------------

    def MoveToAsync(self, target, run=False, *args, **kwargs):
        if not self.can_move:
            return None
        return self.movement.MoveToAsync(target, run)

    def MoveTo(self, target, run=False, updatebox=False, *args, **kwargs):
        if not self.can_move:
            return None
        target = self.MoveToAsync(target, run, *args, **kwargs)
        while self.IsMoving():
            if updatebox:
                self.UpdateScreenPosition()
                self.UpdateScreenRect()
            self.game.WaitFrameEnd()
        if target is None or self.curpos is None:
            return False
        return (abs(self.curpos[0] - target[0]) <= 0.1
                and abs(self.curpos[1] - target[1]) <= 0.1)

    def Stop(self):
        self.movement.Stop()
        if self.game.IsInteractionEnabled():
            self.StopActions()
        self.DoStatic()

    def StopActions(self):
        hook = getattr(self, "OnInventoryOut", None)
        if hook is not None:
            hook()
        t = self.action_thread
        if t is not None and t is not stackless.getcurrent():
            self.action_thread = None
            Kill(t)

    def Update(self, frame_interval):
        if self.cchar is not None and self._CLoc() is not None:
            self.movement.Update(frame_interval)
        Item3D.Update(self, frame_interval)
        Speaker.Update(self, frame_interval)

    # -- turning ---------------------------------------------------------------------------

    def LookAt(self, parm, speedFactor=1, perfect=False):
        if not self.can_move:
            return None
        return self.movement.LookAt(parm, speedFactor, perfect, True)

    def LookAtAsync(self, parm, speedFactor=1, perfect=False):
        if not self.can_move:
            return None
        return self.movement.LookAt(parm, speedFactor, perfect, False)

    def LookAtNow(self, cmap_pos):
        self.movement.rotation = None
        Item3D.LookAt(self, cmap_pos)

    def FaceToMe(self):
        return self.LookAt(self.movement.CameraPoint(False))

    def BackToMe(self):
        return self.LookAt(self.movement.CameraPoint(True))

    def FaceToMeNow(self):
        self.LookAtNow(self.movement.CameraPoint(False))

    def BackToMeNow(self):
        self.LookAtNow(self.movement.CameraPoint(True))

    # -- poses -----------------------------------------------------------------------------

    def _Pick(self, anims):
        if isinstance(anims, str):
            return anims
        return random.choice(anims) if anims else None

    def _Play(self, anim, **kwargs):
        if anim is not None and self.cchar is not None:
            self.PlayAnimationAsync(anim, **kwargs)

    def DoStatic(self, force=False, **kwargs):
        if self.state == STATE_STATIC and not force:
            return
        self.state = STATE_STATIC
        self._Play(self._Pick(self.static_anims), **kwargs)
        self.IdleStart()

    def _Speed(self, anim, speed):
        info = self.cchar.GetAnimationInfo(anim)
        frames = len(info.frames) if not isinstance(info.frames, int) else info.frames
        if frames and info.fps:
            return speed / (frames / float(info.fps))
        return speed

    def DoWalk(self, anim=None, speed=None):
        if self.state == STATE_WALK:
            return
        self.state = STATE_WALK
        self.wasrunning = False
        self.IdleStop()
        anim = anim or self._Pick(self.walk_anims)
        self._Play(anim)
        self.speed = self._Speed(anim, speed or self.walk_speed)

    def DoRun(self, anim=None, speed=None):
        if self.state == STATE_RUN:
            return
        self.state = STATE_RUN
        self.wasrunning = True
        self.IdleStop()
        anim = anim or self._Pick(self.run_anims)
        self._Play(anim)
        self.speed = self._Speed(anim, speed or self.run_speed)

    def DoSpeak(self, **kwargs):
        if self.state == STATE_SPEAK:
            return
        self.state = STATE_SPEAK
        self.IdleStop()
        kwargs.setdefault("randomstart", True)
        self._Play(self._Pick(self.speak_anims), **kwargs)

    def DoTurnL(self):
        if self.state == STATE_TURNL:
            return
        self.state = STATE_TURNL
        self.IdleStop()
        self._Play(self.turn_left_anim)

    def DoTurnR(self):
        if self.state == STATE_TURNR:
            return
        self.state = STATE_TURNR
        self.IdleStop()
        self._Play(self.turn_right_anim)

    def DoStaticAndPause(self, time_to_wait=0.3):
        self.DoStatic(force=True, fps=0, interpolation_time=time_to_wait)
        self.game.Sleep(time_to_wait)

    def DoStaticPoseNow(self, anim=None):
        self.state = STATE_STATIC
        self._Play(anim or self._Pick(self.static_anims), fps=0, interpolation_time=0)

    def DoStaticAndPauseNow(self):
        self.DoStaticPoseNow()

    # -- idling ----------------------------------------------------------------------------

    def IdleStart(self):
        if not self.idle_anims or not self.game.IsInteractionEnabled():
            return
        if self.idle_tasklet is not None and self.idle_tasklet.alive:
            return
        self.idle_tasklet = stackless.tasklet(self._Idle)()

    def _Idle(self):
        game = self.game
        while True:
            game.Sleep(random.uniform(5.0, 8.0))
            if not game.IsInteractionEnabled():
                return
            self.PlayAnimationAsync(self._Pick(self.idle_anims), smooth_begin=True)
            self.PlayAnimationAsync(self._Pick(self.static_anims), smooth_begin=True)

    def IdleStop(self):
        t, self.idle_tasklet = self.idle_tasklet, None
        Kill(t)

    # -- speech ----------------------------------------------------------------------------

    def _IsOwnRunScript(self):
        t = self.run_tasklet
        return t is not None and t is stackless.getcurrent()

    def Say(self, sentence, anim="", endanim=True, **kwargs):
        # A line said on the way (an area's action) leaves the walk and its animation alone.
        moving = self.IsMoving()
        if moving:
            anim = endanim = None
        if anim == "":
            self.DoSpeak()
        elif anim:
            self.state = STATE_SPEAK
            self.IdleStop()
            self._Play(anim)
        kwargs.setdefault("bkg", self._IsOwnRunScript())
        Speaker.Say(self, sentence, **kwargs)
        if isinstance(endanim, str):
            self._Play(endanim)
        elif endanim:
            self.DoStatic()

    def GetTextPosition(self, checkfixed=True):
        fixed = getattr(self, "GetTextFixedPosition", None)
        if checkfixed and fixed is not None:
            return fixed()
        self.UpdateScreenRect()
        if self.box is None:
            return (self.game.engine.GetResX() // 2, self.game.engine.GetResY() // 4)
        return ((self.box.start[0] + self.box.end[0]) // 2, self.box.start[1] - self.font_space)

    # -- dialogs, fakes --------------------------------------------------------------------

    def PlayDialogSequence(self, ch, seqname, *args):
        item = self.game.current_location.GetItem(ch)
        # A character names its dialog in `dialog` (or several in `dialogs`).
        dialogs = DialogClasses(item) if item is not None else []
        if not dialogs:
            raise RuntimeError("Character '%s' does not have a dialog defined"
                               % getattr(item, "name", ch))
        # This character (the one the player controls) is the sequence's main character.
        return self.game.GetDialog(dialogs[0]).PlaySequence(seqname, self, *args)

    def CreateFake(self, createinventory=True):
        if createinventory:
            fake = SpeakerWithInventory(self.game, self.font_color, False, self.inventory)
        else:
            fake = Speaker(self.game, self.font_color, False)
        fake.name = self.name
        for attr in ("random_badcombine", "random_refuses", "random_cannot_reach"):
            if hasattr(self, attr):
                setattr(fake, attr, getattr(self, attr))
        return fake

    def SetVertexBlending(self, value):
        self.VertexBlending(value)

    def CreateDynamicShadow(self, x, y, z):
        self.DynamicShadow(x, y, z)

    # -- actions ---------------------------------------------------------------------------

    def DoAction(self, *args):
        self.IdleStop()
        hook = getattr(self, "OnInventoryOut", None)
        if hook is not None and self.game.IsInInventory():
            hook()
        t = self.action_thread
        if t is not None and t.alive:
            assert t is not stackless.getcurrent(), "an action cannot break itself"
            print("breaking current action thread")
            Kill(t)
        self.action_thread = stackless.tasklet(self._DoAction)(*args)
        self.action_thread.run()

    def _DoAction(self, action, target, doubleclick=False):
        game = self.game
        if getattr(target, "is_inventory_object", False):
            if self.IsMoving():
                self.Stop()
            if action == "Examine":
                self.FaceToMe()
            game.ExecuteAction(self, action, target)
            return
        if action is None:
            pos = self._Loc().cloc.ConvertMouseToCMap(int(target[0]), int(target[1]))
            self.MoveTo(Vector2D(pos), run=doubleclick)
            return
        reached = True
        perfect = bool(getattr(target, "perfect_viewpoint", False))
        if self.can_move and self.cchar is not None:
            viewpoint = self.movement.NearestViewpoint(target.GetViewpoint())
            if viewpoint is not None:
                viewpoint = ConvertInputPointParameter(game, viewpoint)
                cloc = self._CLoc()
                a = cloc.ConvertCMapToWorldNoHeight(tuple(self.curpos))
                b = cloc.ConvertCMapToWorldNoHeight(tuple(viewpoint))
                dist = (a[0] - b[0]) ** 2 + (a[2] - b[2]) ** 2
                if dist > 0.03 or perfect:
                    reached = self.MoveTo(viewpoint, run=doubleclick)
            if self.IsMoving():
                self.Stop()
            direction = target.GetViewDirection()
            if direction is not None:
                self.LookAt(direction, perfect=perfect)
        # A character that cannot move counts as having reached the object.
        verb = action
        if not reached and not getattr(target, "always_reach", False):
            verb = "NotReached"
        assert not self.IsMoving()
        game.ExecuteAction(self, verb, target)
