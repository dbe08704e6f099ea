"""Draws the play scene's pictures (icons of the dialogue, inventory objects); run
by hand when they change: `/usr/bin/python3 game/play/make_art.py`."""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
CELL = 100


def cell(name, colour, draw):
    img = Image.new("RGBA", (CELL, CELL), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((6, 6, CELL - 7, CELL - 7), 14, fill=colour + (230,),
                        outline=(255, 255, 255, 255), width=3)
    draw(d)
    img.save(os.path.join(HERE, name + ".png"))
    lit = Image.new("RGBA", (CELL, CELL), (0, 0, 0, 0))
    d = ImageDraw.Draw(lit)
    d.rounded_rectangle((2, 2, CELL - 3, CELL - 3), 16, fill=(255, 255, 255, 255))
    lit.alpha_composite(img)
    lit.save(os.path.join(HERE, name + "_over.png"))


WHITE = (255, 255, 255, 255)
ART = {
    # dialogue icons
    "Icon_Saluto": ((40, 120, 200), lambda d: d.ellipse((30, 30, 70, 70), outline=WHITE, width=6)),
    "Icon_Domanda": ((200, 140, 30), lambda d: d.text((38, 22), "?", fill=WHITE,
                                                      font_size=52)),
    "Icon_Oggetti": ((60, 160, 80), lambda d: d.rectangle((30, 40, 70, 70), outline=WHITE,
                                                           width=6)),
    "Icon_Addio": ((170, 40, 40), lambda d: (d.line((30, 30, 70, 70), fill=WHITE, width=8),
                                             d.line((70, 30, 30, 70), fill=WHITE, width=8))),
    # inventory objects
    "Corda": ((120, 80, 40), lambda d: d.arc((20, 20, 80, 80), 0, 300, fill=WHITE, width=8)),
    "Uncino": ((90, 90, 110), lambda d: (d.line((50, 20, 50, 60), fill=WHITE, width=8),
                                         d.arc((30, 45, 70, 85), 0, 180, fill=WHITE, width=8))),
    "Chiave": ((200, 170, 20), lambda d: (d.ellipse((20, 35, 50, 65), outline=WHITE, width=6),
                                          d.line((50, 50, 82, 50), fill=WHITE, width=6))),
    "Rampino": ((60, 60, 160), lambda d: (d.line((50, 15, 50, 70), fill=WHITE, width=8),
                                          d.arc((25, 50, 75, 90), 0, 180, fill=WHITE, width=8),
                                          d.arc((20, 10, 50, 40), 90, 360, fill=WHITE,
                                                width=5))),
}


def main():
    for name, (colour, draw) in ART.items():
        cell(name, colour, draw)
        with open(os.path.join(HERE, name + ".txt"), "w") as f:
            f.write("picture still %s.png\npicture over %s_over.png\n"
                    "animation still 1\nframe still\n"
                    "animation MouseOver 1\nframe over\n" % (name, name))


if __name__ == "__main__":
    main()
