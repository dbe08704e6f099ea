"""Particle effects placed in a location: snow, a spray or an explosion from a particle file,
stopped and hidden until `Start()`.  The engine item exists only between a full entry into
the location and a full exit."""
from Scripts.Engine import log
from Scripts.Engine.geometry import Rect, Vector2D
from Scripts.Engine.holder import EngineHolder
from Scripts.Engine.item import ViewRules
from Scripts.Engine.tasklets import RunScript

PARTICLE_SNOW = 0
PARTICLE_SPRAY = 1
PARTICLE_EXPLOSION = 2

ENGINE_CLASSES = {PARTICLE_SNOW: "cItemSnow", PARTICLE_SPRAY: "cItemSpray",
                  PARTICLE_EXPLOSION: "cItemExplosion"}


class Particle(ViewRules, RunScript, EngineHolder):
    engine_fields = ("particle", "run_tasklet", "box")
    cancombine = True
    autocreate = True

    def __init__(self, game, loc, register_in_game=False):
        if not getattr(self, "name", None):
            raise RuntimeError("Particle '%s' does not have a 'name' defined" % type(self).__name__)
        if not hasattr(type(self), "type"):
            log.Log("Particle type for %s not defined. Default type: spray" % type(self).__name__)
            self.type = PARTICLE_SPRAY
        self.filename = getattr(type(self), "filename", None) or \
            "Data/" + type(self).__name__ + ".psb"
        self.game = game
        self.loc = loc
        self.enable = True
        self.enabled = True
        self.show = True
        self.box = None
        self.viewpoint = None
        self.viewdir = None
        self.run_tasklet = None
        self.particle = None
        self.position = None

    # -- entering and leaving --------------------------------------------------------------

    def Entering(self, loc, fullEntering=True):
        self.loc = loc
        if fullEntering:
            self.LoadGraphics(loc)
        self.RunStart()

    def Exiting(self, fullExiting=True):
        self.RunStop()
        if fullExiting:
            self.UnloadGraphics()

    def LoadGraphics(self, loc):
        engine_class = ENGINE_CLASSES.get(self.type)
        if engine_class is None:
            raise RuntimeError("Invalid particle type for %s" % type(self).__name__)
        particle = getattr(self.game.engine, engine_class)()
        if not particle.Load(self.filename):
            raise RuntimeError("Cannot load the particle file %s of %s"
                               % (self.filename, type(self).__name__))
        particle.Stop()
        self.particle = particle
        self.show = False
        if self.position is not None:
            particle.SetPosition(*self.position)

    def UnloadGraphics(self):
        self.particle = None
        self.box = None

    def ChangeView(self, oldView, newView):
        # OnChangeView (below, or the content's) recomputes the screen box and viewpoint.
        self.ApplyViewRules(oldView, newView)

    def OnChangeView(self, oldView, newView):
        self.UpdateScreenRect()
        self.UpdateScreenPosition()

    # -- control ---------------------------------------------------------------------------

    def Start(self):
        self.particle.Start()
        self.Show()

    def Stop(self):
        self.particle.Stop()
        self.Hide()

    def Show(self):
        self.show = True

    def Hide(self):
        self.show = False

    def Enable(self):
        self.enable = self.enabled = True
        self.game.UpdateActiveItems()

    def Disable(self):
        self.enable = self.enabled = False
        self.game.UpdateActiveItems()

    def IsEnabled(self):
        return self.enable

    def Update(self, time_interval):
        if self.particle is not None and self.show:
            self.particle.Update(time_interval)

    # -- screen box and viewpoint ----------------------------------------------------------

    def _CLoc(self):
        loc = self.loc if self.loc is not None else self.game.current_location
        return loc.cloc if loc is not None else None

    def UpdateScreenRect(self):
        cloc = self._CLoc()
        if self.type == PARTICLE_SNOW or self.particle is None or cloc is None:
            self.box = None
            return
        rect = Rect(*self.particle.ComputeScreenRect(cloc))
        self.box = rect if rect.Area() > 0 else None

    def UpdateScreenPosition(self):
        cloc = self._CLoc()
        if self.type == PARTICLE_SNOW or self.particle is None or cloc is None:
            return
        x, y, z = self.particle.GetRealPosition()
        dx, dy, dz = self.particle.GetRealDirection()
        self.viewpoint = Vector2D(cloc.ConvertWorldToCMapInfinite((x + 3 * dx, y, z + 3 * dz)))
        self.viewdir = Vector2D(cloc.ConvertWorldToCMapInfinite((x, y, z)))

    def GetBox(self):
        return self.box if self.enable else None

    def GetViewpoint(self):
        return self.viewpoint

    def GetViewDirection(self):
        return self.viewdir

    # -- placement -------------------------------------------------------------------------

    def SetPosition(self, x, y, z):
        self.position = (x, y, z)
        if self.particle is not None:
            self.particle.SetPosition(x, y, z)

    def SetLocatorPosition(self, locator):
        cloc = self._CLoc()
        self.SetPosition(*cloc.ConvertCMapToWorld(tuple(cloc.GetLocator(locator))))

    def _Forward(self, name, x, y, z):
        method = getattr(self.particle, name, None)
        if method is None:
            log.Log("Invalid call function <%s> for %s object" % (name, type(self).__name__))
            return
        method(x, y, z)

    def SetRotation(self, x, y, z):
        self._Forward("SetRotation", x, y, z)

    def SetScale(self, x, y, z):
        self._Forward("SetScale", x, y, z)

    def SetPriority(self, value):
        self.particle.SetPriority(value)
