"""Writes the particle test fixtures with the content toolchain: make_fixtures.py REPO OUT_DIR.

Every parameter gets a distinct value, so a field read from the wrong place shows.
"""
import os
import subprocess
import sys

from PIL import Image

repo, out = sys.argv[1], sys.argv[2]
KAVTOOL = os.path.join(repo, "tools", "kavtool")
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def write(name, text):
    with open(path(name), "w") as f:
        f.write(text)


def particles(ini, output, *extra):
    subprocess.run([KAVTOOL, "particles", path(ini), path(output)] + list(extra), check=True)


# A white disc with soft edges: the particle texture.
size = 16
disc = Image.new("RGBA", (size, size))
disc.putdata([(255, 255, 255, max(0, 255 - int(((x - 7.5) ** 2 + (y - 7.5) ** 2) * 4)))
              for y in range(size) for x in range(size)])
disc.save(path("disc.png"))

EMITTER = """
[boundingbox]
sizeX = 2
sizeY = 4
sizeZ = 6
[directionview]
x = 0.5
[position]
x = 1.5
y = 2.5
z = 3.5
[direction]
x = 0.25
y = -1
z = 0.125
movToDir = 1
[speed]
x = 7
y = 8
z = 9
value = 5
valueVar = 0.5
theta = 30
forceCoordX = 0
forceCoordY = 1
forceCoordZ = 0
forceX = 11
forceY = 12
forceZ = 13
[directx]
sizeSpriteStart = 0.2
sizeSpriteVar = 0.05
sizeSpriteEnd = 0.6
[life]
max = 2
var = 0.25
[alpha]
start = 0.9
end = 0.1
var = 0.05
[gravity]
start = 0.3
end = 0.7
var = 0.1
[box]
enable = 1
minx = -1
miny = -2
minz = -3
maxx = 1
maxy = 2
maxz = 3
[srccolor]
red = 1
green = 0.5
blue = 0.25
alpha = 0.75
[dstcolor]
red = 0.1
green = 0.2
blue = 0.3
alpha = 0.4
"""
write("spray.ini", """[system]
kind = spray
maxSprite = 300
fix_size = 1
fix_size_value = 1.5
spriteForSec = 40
timeEmission = 2
loop = 0
colorVar = 0.125
""" + EMITTER + "[textures]\nfiles = disc.png disc.png\n")
particles("spray.ini", "spray.psb")
particles("spray.ini", "spray.psb.gz", "--gzip")

write("explosion.ini", """[system]
kind = explosion
maxSprite = 64
""" + EMITTER)
particles("explosion.ini", "explosion.psb")

write("snow.ini", """[system]
kind = snow
maxSprite = 50
[boundingbox]
sizeX = 10
sizeY = 10
sizeZ = 10
[directx]
sizeSpriteStart = 0.3
sizeSpriteVar = 0.1
[snow]
minx = -5
miny = 0
minz = -4
maxx = 5
maxy = 8
maxz = 4
alpha = 0.8
[wind]
x = 0.5
y = -2
z = 0.25
[alpha]
start = 0.7
var = 0.1
[flakecolor]
red = 0.9
green = 0.95
blue = 1
alpha = 0.5
[textures]
files = disc.png
""")
particles("snow.ini", "snow.psb")

# Effects that look like something, for the pictures: a fountain of billboards, a burst,
# snow, and a spray of fixed-size points.
write("fountain.ini", """[system]
kind = spray
maxSprite = 400
spriteForSec = 150
loop = 1
colorVar = 0.1
[boundingbox]
sizeX = 3
sizeY = 4
sizeZ = 3
[directionview]
x = 1
[position]
x = 0
y = 0
z = 0
[speed]
value = 6
valueVar = 1
theta = 12
[directx]
sizeSpriteStart = 0.25
sizeSpriteVar = 0.05
sizeSpriteEnd = 0.1
[life]
max = 1.2
var = 0.2
[alpha]
start = 1
end = 0.3
[gravity]
start = 0.05
end = 0.05
[srccolor]
red = 0.4
green = 0.7
blue = 1
[dstcolor]
red = 0.9
green = 0.95
blue = 1
[textures]
files = disc.png
""")
particles("fountain.ini", "fountain.psb")

write("burst.ini", """[system]
kind = explosion
maxSprite = 300
[boundingbox]
sizeX = 4
sizeY = 4
sizeZ = 4
[position]
x = 0
y = 2
z = 0
[direction]
x = 36
[speed]
x = 3
[directx]
sizeSpriteStart = 0.3
sizeSpriteVar = 0.1
sizeSpriteEnd = 0.6
[life]
max = 1.5
[alpha]
start = 1
end = 0
[gravity]
start = 0.002
end = 0.004
[srccolor]
red = 1
green = 0.8
blue = 0.2
[dstcolor]
red = 0.8
green = 0.1
blue = 0
[textures]
files = disc.png
""")
particles("burst.ini", "burst.psb")

write("flakes.ini", """[system]
kind = snow
maxSprite = 300
[directx]
sizeSpriteStart = 0.12
sizeSpriteVar = 0.04
[snow]
minx = -6
miny = -1
minz = -2
maxx = 6
maxy = 6
maxz = 4
alpha = 0.9
[wind]
x = 0.4
y = -1.2
z = 0
[alpha]
start = 0.9
[flakecolor]
red = 1
green = 1
blue = 1
alpha = 0.9
[textures]
files = disc.png
""")
particles("flakes.ini", "flakes.psb")

write("points.ini", """[system]
kind = spray
maxSprite = 600
fix_size = 1
fix_size_value = 0.15
spriteForSec = 400
loop = 1
[position]
y = 0
[speed]
value = 4
theta = 30
[life]
max = 1
[alpha]
start = 1
end = 1
[srccolor]
red = 0.2
green = 1
blue = 0.3
[dstcolor]
red = 0.2
green = 1
blue = 0.3
""")
particles("points.ini", "points.psb")
