"""Outdoor locations whose look follows the time of day: the location file carries one set of
maps per time of day (camera views, colours, shadow colours, shadow alpha numbered 0 morning,
1 afternoon, 2 evening), and entering picks the set of the game's `GetWeather()`.  A street
that `QUIET_IN_EVENING` also loses its background music in the evening."""
from Scripts.Engine.location import Location
from Scripts.Engine.progress import EVENING

# The maps that follow the time of day, in the order they are changed.
DAYTIME_MAPS = ("ChangeCameraViewMap", "ChangeColorMap", "ChangeShadowColorMap",
                "ChangeShadowAlphaMap")


class TimeOfDayLocation(Location):
    QUIET_IN_EVENING = False

    def Entering(self, fullEntering=True):
        Location.Entering(self, fullEntering)
        if not fullEntering:
            return
        weather = self.game.GetWeather()
        for change in DAYTIME_MAPS:
            getattr(self, change)(weather)

    def AfterLoading(self):
        """After the location change's music event (which starts the location's music)."""
        if self.QUIET_IN_EVENING and self.game.GetWeather() == EVENING:
            self.game.NoBkgMusic()
