"""How a character moves: the path it walks on the collision map, the turn it makes towards a
point, and the tasklet that starts a walk.  A `Character` owns one `Movement` (saved with it)
and keeps the scripts' method names (`MoveTo`, `LookAt`, `Stop`...), handing the work here;
the poses (walk, run, turn animations) stay the character's."""
import stackless

from Scripts.Engine.geometry import Vector2D
from Scripts.Engine.holder import EngineHolder, Savable
from Scripts.Engine.points import ConvertInputPointParameter
from Scripts.Engine.tasklets import Kill


class SmoothRotation(Savable):
    """A turn from one unit vector to another at `speed` radians a second."""

    def __init__(self, start, end, speed, perfect=False):
        self.angle = Vector2D(start).Angle(Vector2D(end))
        self.speed = speed
        self.finished = abs(self.angle) < (1e-05 if perfect else 0.1)

    def IsFinished(self):
        return self.finished

    def Update(self, dt):
        step = self.speed * dt
        if abs(self.angle) < step:
            self.finished = True
            value, self.angle = -self.angle, 0.0
            return value
        if self.angle > 0:
            self.angle -= step
            return -step
        self.angle += step
        return step


class Movement(EngineHolder):
    """The walk and the turn of the character `owner`.  `curpath` is the rest of the path
    (map points), `curpathpos` where the walk has got to; `rotation` the turn in progress."""
    engine_fields = ("moving_tasklet", "rotation")

    def __init__(self, owner):
        self.owner = owner
        self.curpath = []
        self.curpathpos = None
        self.walking = False
        self.moving_tasklet = None
        self.rotation = None
        self.lookat_rotation_anim = False

    # -- walking ---------------------------------------------------------------------------

    def IsMoving(self):
        t = self.moving_tasklet
        return bool(self.curpath) or (t is not None and t.alive)

    def MoveToAsync(self, target, run=False):
        ch = self.owner
        target = ConvertInputPointParameter(ch.game, target)
        wasInPath = self.IsMoving()
        self.curpath = [Vector2D(p) for p in
                        ch._Loc().cloc.ComputeMinPath(tuple(ch.curpos), tuple(target))]
        self.curpathpos = Vector2D(ch.curpos)
        Kill(self.moving_tasklet)
        self.moving_tasklet = None
        self.walking = False
        if self.curpath:
            self.curpath.pop(0)
        if not self.curpath:
            ch.DoStatic()
            return target
        self.moving_tasklet = stackless.tasklet(self._Moving)(run, 2 if wasInPath else 1)
        self.moving_tasklet.run()
        return target

    def _Moving(self, run, factor):
        ch = self.owner
        if self.curpath:
            self.LookAt(self.curpath[0], factor, False, wait=True)
        if self.curpath:
            if run:
                ch.DoRun()
            else:
                ch.DoWalk()
            # The walk goes on from here whatever animation is played meanwhile (a line said
            # on the way): it ends with the path, or with Stop.
            self.walking = True
        while self.curpath:
            ch.game.WaitFrameEnd()
        self.walking = False

    def Stop(self):
        t, self.moving_tasklet = self.moving_tasklet, None
        Kill(t)
        self.curpath = []
        self.walking = False
        self.rotation = None

    def OnChangeFloor(self, cloc):
        """The floor changed under a walking character: the walk goes on to the same target
        on the new floor."""
        if self.IsMoving() and self.curpath:
            target = Vector2D(cloc.RecalculateTarget(tuple(self.curpath[-1])))
            self.owner.MoveToAsync(target, run=self.owner.wasrunning)

    def _StepDistance(self, dt):
        cloc = self.owner._CLoc()
        a = Vector2D(cloc.ConvertWorldToCMapInfinite((0.0, 0.0, 0.0)))
        b = Vector2D(cloc.ConvertWorldToCMapInfinite((0.0, 0.0, self.owner.speed * dt)))
        return a.Distance(b)

    def _FollowPath(self, dt):
        step = self._StepDistance(dt)
        pos = Vector2D(self.curpathpos)
        while self.curpath and step > 0:
            nxt = self.curpath[0]
            d = pos.Distance(nxt)
            if d < step:
                step -= d
                pos = Vector2D(nxt)
                self.curpath.pop(0)
                if self.curpath:
                    # Turning while walking: twice the speed, no turn animation.
                    self.StartTurn(self.curpath[0], 2, False, anim=False, origin=pos)
            else:
                pos = pos + (nxt - pos) * (step / d)
                step = 0
        self.curpathpos = pos
        self.owner.SetPosition(pos)
        if not self.curpath:
            self.walking = False
            self.owner.DoStatic()

    def Update(self, dt):
        """One frame of the turn and the walk (the model is loaded and in a location)."""
        ch = self.owner
        if self.rotation is not None:
            ch.cchar.Rotate(self.rotation.Update(dt))
            if self.rotation.IsFinished():
                self.rotation = None
                if self.lookat_rotation_anim:
                    self.lookat_rotation_anim = False
                    ch.DoStatic()
        if self.walking and self.curpath:
            self._FollowPath(dt)

    # -- turning ---------------------------------------------------------------------------

    def Facing(self):
        """Where the model faces on the ground plane, world (x, z).  The engine's look-at
        vector has its z mirrored: a model turned towards (x, z) has (x - px, -(z - pz))."""
        x, _, z = self.owner.cchar.GetCurrentLookAt()
        v = Vector2D(x, -z)
        return v.Normalize() if v.Length() > 0 else Vector2D(0.0, 1.0)

    def _WorldDirectionTo(self, parm, origin=None):
        """The unit ground-plane direction from the character (or `origin`) to a point."""
        ch = self.owner
        cloc = ch._CLoc()
        point = ConvertInputPointParameter(ch.game, parm)
        here = origin if origin is not None else ch.curpos
        if here is None:
            here = ch.GetRealPosition()
        a = cloc.ConvertCMapToWorldNoHeight(tuple(here))
        b = cloc.ConvertCMapToWorldNoHeight(tuple(point))
        d = Vector2D(b[0] - a[0], b[2] - a[2])
        if d.Length() < 1e-9:
            print("INFO: Division by zero caught - we were asked to look at ourselves")
            return None
        return d.Normalize()

    def StartTurn(self, parm, factor, perfect, anim=True, origin=None):
        """Sets up a turn; False when none is needed."""
        direction = self._WorldDirectionTo(parm, origin)
        if direction is None:
            return False
        rotation = SmoothRotation(self.Facing(), direction, self.owner.turn_speed * factor,
                                  perfect)
        if rotation.IsFinished():
            return False
        self.rotation = rotation
        self.lookat_rotation_anim = anim
        if anim:
            if rotation.angle > 0:
                self.owner.DoTurnR()
            else:
                self.owner.DoTurnL()
        return True

    def LookAt(self, parm, speedFactor, perfect, wait, anim=True):
        if not self.StartTurn(parm, speedFactor, perfect, anim):
            return False
        if wait:
            while self.rotation is not None:
                self.owner.game.WaitFrameEnd()
            self.owner.DoStatic()
        return True

    def CameraPoint(self, away):
        """The camera's point on the map, or the point as far on the other side."""
        ch = self.owner
        cam = Vector2D(ch._CLoc().GetCameraPosition())
        pos = Vector2D(ch.curpos)
        return pos + (pos - cam) if away else cam

    def NearestViewpoint(self, viewpoint):
        """Of an object's viewpoints (a list), the one nearest to the character."""
        if not isinstance(viewpoint, list):
            return viewpoint
        if not viewpoint:
            return None
        here = Vector2D(self.owner.curpos)
        points = [(here.DistanceSq(ConvertInputPointParameter(self.owner.game, v)), i)
                  for i, v in enumerate(viewpoint)]
        return viewpoint[min(points)[1]]

