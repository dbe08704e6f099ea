"""The harbour at dusk, for the intro and the ending movies.

Run by `kavtool movie render` inside Blender (background mode):

    blender -b --factory-startup -P harbour.py -- SHOT OUT_FOLDER WIDTH HEIGHT FPS SECONDS SAMPLES

SHOT is "intro" (the camera comes in low over the water to the clock tower) or "ending" (it
rises and pulls back while the lamps come on).  Frames are written as OUT_FOLDER/frame_NNNN.png.
Everything is built from primitives here: water, a quay, a row of houses, a clock tower with
its face, two boats and the lamps along the quay.
"""
import math
import sys

import bpy


def args():
    argv = sys.argv[sys.argv.index("--") + 1:]
    shot, out, w, h, fps, seconds, samples = argv
    return shot, out, int(w), int(h), int(fps), float(seconds), int(samples)


def material(name, colour, rough=0.6, emission=None, strength=0.0, metal=0.0):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = colour + (1.0,)
    bsdf.inputs["Roughness"].default_value = rough
    bsdf.inputs["Metallic"].default_value = metal
    if emission:
        bsdf.inputs["Emission"].default_value = emission + (1.0,)
        bsdf.inputs["Emission Strength"].default_value = strength
    return m


def box(name, loc, size, mat, rot=0.0):
    bpy.ops.mesh.primitive_cube_add(location=loc, rotation=(0, 0, rot))
    o = bpy.context.object
    o.name = name
    o.scale = (size[0] / 2, size[1] / 2, size[2] / 2)
    o.data.materials.append(mat)
    return o


def roof(name, loc, width, depth, height, mat):
    # A gable: a four-sided cone squashed into a ridge.
    bpy.ops.mesh.primitive_cone_add(vertices=4, radius1=1, depth=height, location=loc,
                                    rotation=(0, 0, math.pi / 4))
    o = bpy.context.object
    o.name = name
    o.scale = (width * 0.72, depth * 0.72, 1)
    o.data.materials.append(mat)
    return o


def build_scene(shot):
    scene = bpy.context.scene
    for o in list(scene.objects):
        bpy.data.objects.remove(o, do_unlink=True)
    water = material("water", (0.02, 0.06, 0.10), rough=0.08)
    stone = material("stone", (0.35, 0.32, 0.28), rough=0.9)
    wood = material("wood", (0.30, 0.17, 0.08), rough=0.7)
    walls = [material("wall%d" % i, c, 0.85) for i, c in enumerate(
        [(0.75, 0.55, 0.35), (0.70, 0.42, 0.30), (0.80, 0.70, 0.50), (0.55, 0.50, 0.45),
         (0.78, 0.48, 0.25)])]
    tiles = material("tiles", (0.45, 0.14, 0.08), 0.7)
    tower = material("tower", (0.62, 0.58, 0.50), 0.8)
    face = material("clockface", (0.95, 0.9, 0.75), 0.4, emission=(1.0, 0.85, 0.55),
                    strength=2.0 if shot == "ending" else 0.6)
    hands = material("hands", (0.02, 0.02, 0.02), 0.5)
    windows = material("windows", (0.1, 0.08, 0.05), 0.3, emission=(1.0, 0.7, 0.35),
                       strength=3.0)
    lamp = material("lamp", (1, 0.9, 0.7), 0.3, emission=(1.0, 0.8, 0.5), strength=12.0)

    bpy.ops.mesh.primitive_plane_add(size=400, location=(0, 0, 0))
    bpy.context.object.data.materials.append(water)
    box("quay", (0, 22, 0.8), (120, 16, 1.6), stone)
    box("pier", (-14, 8, 0.6), (4, 18, 1.2), wood)
    # Houses along the quay, each with a roof and a lit window.
    for i in range(9):
        x = -36 + i * 8.5
        if abs(x - 4) < 5:
            continue                # the tower stands there
        h = 7 + (i * 37 % 5)
        box("house%d" % i, (x, 34, 1.6 + h / 2), (7.6, 7, h), walls[i % len(walls)])
        roof("roof%d" % i, (x, 34, 1.6 + h + 1.5), 7.6, 7, 3, tiles)
        box("window%d" % i, (x - 1.5, 30.45, 1.6 + h * 0.6), (1.2, 0.2, 1.4), windows)
    # The clock tower, its face towards the harbour, the hands at a quarter to seven.
    box("tower", (4, 33, 12), (6, 6, 20.8), tower)
    roof("spire", (4, 33, 25.5), 6.4, 6.4, 6, tiles)
    bpy.ops.mesh.primitive_cylinder_add(radius=2.0, depth=0.3, location=(4, 29.9, 18),
                                        rotation=(math.pi / 2, 0, 0))
    bpy.context.object.data.materials.append(face)
    box("hour", (4 - 0.5, 29.7, 18 - 0.4), (1.2, 0.1, 0.25), hands, rot=0)
    bpy.ops.object.select_all(action="DESELECT")
    box("minute", (4 - 0.9, 29.7, 18), (1.8, 0.1, 0.18), hands)
    # Two boats at the pier.
    for j, (x, y, turn) in enumerate([(-10, 6, 0.2), (-19, 11, -0.3)]):
        box("hull%d" % j, (x, y, 0.45), (2.4, 6, 1.0), wood, rot=turn)
        bpy.ops.mesh.primitive_cylinder_add(radius=0.08, depth=6, location=(x, y, 3.5))
        bpy.context.object.data.materials.append(wood)
    # Lamps along the quay: posts, glowing heads and their light.
    for k in range(6):
        x = -30 + k * 12
        bpy.ops.mesh.primitive_cylinder_add(radius=0.1, depth=3.5, location=(x, 15, 3.35))
        bpy.context.object.data.materials.append(hands)
        bpy.ops.mesh.primitive_uv_sphere_add(radius=0.35, location=(x, 15, 5.2))
        bpy.context.object.data.materials.append(lamp)
        bpy.ops.object.light_add(type="POINT", location=(x, 14.6, 5.0))
        light = bpy.context.object.data
        light.color = (1.0, 0.75, 0.45)
        light.energy = 400 if shot == "ending" else 150
        light.shadow_soft_size = 0.4

    # Dusk: a low sun behind the town and a sky from orange to deep blue.
    bpy.ops.object.light_add(type="SUN", location=(0, 60, 20), rotation=(math.radians(-80), 0,
                                                                         math.radians(180)))
    sun = bpy.context.object.data
    sun.color = (1.0, 0.55, 0.3)
    sun.energy = 1.5 if shot == "intro" else 0.6
    sun.angle = math.radians(3)
    # The last light over the water on the house fronts (direct light keeps the few samples
    # of a movie frame clean where the sky alone would leave the fronts grainy).
    bpy.ops.object.light_add(type="SUN", rotation=(math.radians(75), 0, math.radians(-20)))
    fill = bpy.context.object.data
    fill.color = (1.0, 0.62, 0.4)
    fill.energy = 2.0 if shot == "intro" else 0.8
    fill.angle = math.radians(5)
    world = bpy.data.worlds.new("dusk")
    scene.world = world
    world.use_nodes = True
    nodes, links = world.node_tree.nodes, world.node_tree.links
    sky = nodes.new("ShaderNodeTexSky")
    sky.sky_type = "NISHITA"
    sky.sun_elevation = math.radians(3.0 if shot == "intro" else 0.5)
    sky.sun_rotation = math.radians(10)
    sky.sun_intensity = 0.4
    links.new(sky.outputs["Color"], nodes["Background"].inputs["Color"])
    nodes["Background"].inputs["Strength"].default_value = 0.35 if shot == "intro" else 0.15


def camera_path(shot, fps, seconds):
    scene = bpy.context.scene
    bpy.ops.object.camera_add()
    cam = bpy.context.object
    scene.camera = cam
    cam.data.lens = 28
    bpy.ops.object.empty_add(location=(4, 30, 14))
    target = bpy.context.object
    track = cam.constraints.new("TRACK_TO")
    track.target = target
    track.track_axis = "TRACK_NEGATIVE_Z"
    track.up_axis = "UP_Y"
    last = int(round(fps * seconds))
    if shot == "intro":
        keys = [(1, (-30, -40, 3.0), (0, 30, 10)), (last, (2, -8, 6.0), (4, 30, 16))]
    else:
        keys = [(1, (2, -6, 6.0), (4, 30, 16)), (last, (30, -45, 22.0), (0, 30, 8))]
    for frame, where, look in keys:
        cam.location = where
        cam.keyframe_insert("location", frame=frame)
        target.location = look
        target.keyframe_insert("location", frame=frame)
    scene.frame_start, scene.frame_end = 1, last


def render_settings(out, w, h, fps, samples):
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    scene.cycles.use_denoising = False     # Debian's Blender has no OpenImageDenoise
    scene.cycles.max_bounces = 2
    scene.render.use_persistent_data = True     # the town stays: build its BVH once
    scene.cycles.seed = 1
    scene.render.threads_mode = "FIXED"
    scene.render.threads = 2
    scene.render.resolution_x, scene.render.resolution_y = w, h
    scene.render.resolution_percentage = 100
    scene.render.fps = fps
    scene.render.image_settings.file_format = "PNG"
    scene.render.filepath = out + "/frame_"
    scene.view_settings.view_transform = "Filmic"


def main():
    shot, out, w, h, fps, seconds, samples = args()
    build_scene(shot)
    camera_path(shot, fps, seconds)
    render_settings(out, w, h, fps, samples)
    bpy.ops.render.render(animation=True)


main()
