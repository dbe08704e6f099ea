"""The location screen's walker: the generated character standing on the "start" locator. A
click gives it the floor's shortest path; it turns towards each corner and walks along the path
with its blob shadow, stands when it arrives and idles after a while; its head follows the
pointer. Where it stands, the floor's colour and shadow maps light it, as the framework lights
its characters: darker in the shade of the rendered room."""
import math

CHARACTER_FILE = "Characters/Hero.chr"
SHADOW_FILE = "Characters/blob.png"
WALK_SPEED = 120.0      # world units per second when the file gives no speed
HEAD_HEIGHT = 160.0     # the pointer's floor point is looked at from this high
IDLE_AFTER = 3.0        # seconds standing before the idle animation


class Walker(object):
    def __init__(self, engine, location, start):
        self.engine = engine
        self.location = location
        self.character = engine.cCharacter(CHARACTER_FILE)
        try:
            self.character.CreateShadow(SHADOW_FILE)
        except RuntimeError as e:
            print("[Showcase] walker without a shadow: %s" % e)
        speed = self.character.GetSpeedParameters()[0]
        self.speed = speed if speed > 0 else WALK_SPEED
        self.cmap = tuple(start)
        self.character.CalcPosition(self.cmap, location)
        self._Light()
        self.path = []          # collision-map corners still to reach
        self.standing = 0.0
        self.state = None
        self._Play("stand")

    def _Play(self, name):
        if self.state != name:
            self.state = name
            try:
                self.character.PlayAnimation(name)
            except RuntimeError as e:
                print("[Showcase] %s" % e)

    def WalkTo(self, path):
        """Follows the collision-map path from where the character stands."""
        self.path = [tuple(p) for p in path[1:]] if path else []
        if self.path:
            self._Face(self.path[0])
            self._Play("walk")

    def _Face(self, target):
        x, y, z = self.location.ConvertCMapToWorld(target)
        # The engine's LookAt turns a mesh's +z axis towards (x, -z) around the mesh, and the
        # generated humanoid faces +z: it is given the point mirrored in z to face the walk.
        pz = self.character.GetRealPositionAndDirection()[2]
        self.character.LookAt(x, y, 2 * pz - z)

    def _Step(self, dt):
        """Moves along the path by the walking speed, corner by corner."""
        left = self.speed * dt
        while self.path and left > 0:
            here = self.location.ConvertCMapToWorld(self.cmap)
            there = self.location.ConvertCMapToWorld(self.path[0])
            distance = math.hypot(there[0] - here[0], there[2] - here[2])
            if distance <= left:
                left -= distance
                self.cmap = self.path.pop(0)
                if self.path:
                    self._Face(self.path[0])
            else:
                k = left / distance
                target = self.path[0]
                self.cmap = (self.cmap[0] + (target[0] - self.cmap[0]) * k,
                             self.cmap[1] + (target[1] - self.cmap[1]) * k)
                left = 0
        self.cmap = tuple(self.character.CalcPosition(self.cmap, self.location))
        self._Light()

    def _Light(self):
        """The maps' light where the character stands."""
        loc, character = self.location, self.character
        character.SetColor(*loc.QueryColorMap(self.cmap))
        character.SetShadowColor(*loc.QueryShadowColor(self.cmap))
        alpha = loc.QueryShadowAlpha(self.cmap)
        character.SetShadowAlpha(alpha[0] if isinstance(alpha, (tuple, list)) else alpha)

    def LookAtPointer(self, mx, my):
        point = self.location.ConvertCMapToWorld(self.location.ConvertMouseToCMap(mx, my))
        try:
            self.character.NeckLookAt(point[0], point[1] + HEAD_HEIGHT, point[2])
        except RuntimeError as e:
            print("[Showcase] %s" % e)

    def Update(self, dt):
        if self.path:
            self._Step(dt)
            if not self.path:
                self.standing = 0.0
                self._Play("stand")
        else:
            self.standing += dt
            if self.state == "stand" and self.standing > IDLE_AFTER:
                self._Play("idle")
            elif self.state == "idle" and self.character.IsAnimationFinished():
                self.standing = 0.0
                self._Play("stand")
        self.LookAtPointer(self.engine.MouseGetX(), self.engine.MouseGetY())
        self.character.Update(dt, self.location)
