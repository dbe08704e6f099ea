"""The showcase's music manager: one looping track on the "BKG" channel."""
from Scripts.Engine.bMuse import bMuse


class ShowcaseMusic(bMuse):
    # The narrator is heard over the track: the music goes 10 dB down while he speaks.
    music_ducking_db = 10
    # The events the framework sends on its own; the showcase has no location changes to
    # follow, its track simply plays on.
    events = {
        "CHANGE_LOCATION": "OnChangeLocation",
        "CHANGE_VOLUME": "OnChangeVolume",
        "MUSIC_PAUSE": "OnMusicPause",
        "MUSIC_UNPAUSE": "OnMusicUnPause",
        "MUSIC_STOP": "MusicStop",
    }

    def OnChangeLocation(self, oldLocName, newLocName):
        pass

    def OnChangeVolume(self, vol):
        self.SetMusicVolume(self.maxvolume * vol, store=False)

    # The boot loop fades the music around a new game and a return from the menu.
    def OnMusicFadeOut(self, step=1, vol=0):
        self.PauseMusic("BKG")

    def OnMusicFadeIn(self, step=1, vol=1):
        self.UnPauseMusic("BKG")
