"""Runs inside Blender (`blender -b --factory-startup -P blender_render.py -- JOB.json`): builds
the scene of one view and time of day from the job the toolchain wrote, and renders its
pictures with Cycles on the CPU.

The job holds the faces of every object in world coordinates (y up, units of the game), the
materials, the lights, the camera and the pictures to make: the background (every hotspot
left out) and each hotspot alone, lit by the whole scene and hidden where the rest of the scene
is in front of it (the other objects are holdouts), over a transparent film. Blender's world is
z up and in metres: (x, y, z) of the game is (x, -z, y) / 100 here.
"""
import json
import math
import sys
import time

import bpy
from mathutils import Vector

SCALE = 0.01


def to_blender(p):
    return Vector((p[0] * SCALE, -p[2] * SCALE, p[1] * SCALE))


def direction(d):
    return Vector((d[0], -d[2], d[1])).normalized()


def aim(obj, forward):
    """Turns an object so that its -Z axis (lights, cameras) points along `forward`, its Y up."""
    obj.rotation_mode = "QUATERNION"
    obj.rotation_quaternion = forward.to_track_quat("-Z", "Y")


def make_material(name, m):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    bsdf = nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = list(m["colour"]) + [1.0]
    bsdf.inputs["Roughness"].default_value = m["roughness"]
    bsdf.inputs["Specular"].default_value = 0.3
    if m.get("texture"):
        image = nodes.new("ShaderNodeTexImage")
        image.image = bpy.data.images.load(m["texture"])
        coords = nodes.new("ShaderNodeTexCoord")
        mapping = nodes.new("ShaderNodeMapping")
        mapping.inputs["Scale"].default_value = (m["repeat"], m["repeat"], 1.0)
        tint = nodes.new("ShaderNodeMixRGB")
        tint.blend_type = "MULTIPLY"
        tint.inputs["Fac"].default_value = 1.0
        tint.inputs["Color2"].default_value = list(m["colour"]) + [1.0]
        links.new(coords.outputs["UV"], mapping.inputs["Vector"])
        links.new(mapping.outputs["Vector"], image.inputs["Vector"])
        links.new(image.outputs["Color"], tint.inputs["Color1"])
        links.new(tint.outputs["Color"], bsdf.inputs["Base Color"])
    if m.get("emission"):
        r, g, b, strength = m["emission"]
        bsdf.inputs["Emission"].default_value = (r, g, b, 1.0)
        bsdf.inputs["Emission Strength"].default_value = strength
    return mat


def make_object(o, materials):
    mesh = bpy.data.meshes.new(o["name"])
    mesh.from_pydata([to_blender(p) for p in o["positions"]], [], [list(f) for f in o["faces"]])
    uv = mesh.uv_layers.new(name="UV")
    for face, corners in zip(mesh.polygons, o["uvs"]):
        for k in range(face.loop_total):
            uv.data[face.loop_start + k].uv = corners[k]
    used = sorted(set(o["materials"]))
    for name in used:
        mesh.materials.append(materials[name])
    for face, smooth, name in zip(mesh.polygons, o["smooth"], o["materials"]):
        face.use_smooth = smooth
        face.material_index = used.index(name)
    mesh.validate()
    obj = bpy.data.objects.new(o["name"], mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def make_light(l):
    kind = {"sun": "SUN", "point": "POINT", "spot": "SPOT", "area": "AREA"}[l["kind"]]
    data = bpy.data.lights.new(l["name"], kind)
    v = l["values"]
    obj = bpy.data.objects.new(l["name"], data)
    bpy.context.scene.collection.objects.link(obj)
    if kind == "SUN":
        aim(obj, direction(v[0:3]))
        data.color, data.energy = v[3:6], v[6]
        data.angle = math.radians(v[7] if len(v) > 7 else 2.0)
        return obj
    obj.location = to_blender(v[0:3])
    if kind == "POINT":
        data.color, data.energy = v[3:6], v[6]
        data.shadow_soft_size = (v[7] if len(v) > 7 else 5.0) * SCALE
        return obj
    aim(obj, (to_blender(v[3:6]) - to_blender(v[0:3])).normalized())
    data.color, data.energy = v[6:9], v[9]
    if kind == "SPOT":
        data.spot_size = math.radians(v[10])
        data.spot_blend = 0.2
        data.shadow_soft_size = (v[11] if len(v) > 11 else 5.0) * SCALE
    else:
        data.size = v[10] * SCALE
    return obj


def make_camera(c, size):
    data = bpy.data.cameras.new("camera")
    data.sensor_fit = "VERTICAL"
    data.lens = data.sensor_height / (2 * math.tan(math.radians(c["fov"]) / 2))
    data.clip_start, data.clip_end = 0.05, 1000.0
    obj = bpy.data.objects.new("camera", data)
    bpy.context.scene.collection.objects.link(obj)
    obj.location = to_blender(c["eye"])
    aim(obj, (to_blender(c["target"]) - to_blender(c["eye"])).normalized())
    return obj


def settings(scene, job):
    scene.render.engine = "CYCLES"
    cycles = scene.cycles
    cycles.device = "CPU"
    cycles.samples = job["samples"]
    cycles.use_adaptive_sampling = True
    cycles.adaptive_threshold = 0.02
    cycles.max_bounces = 4
    cycles.diffuse_bounces = 3
    cycles.glossy_bounces = 2
    cycles.transparent_max_bounces = 4
    cycles.sample_clamp_indirect = 5.0
    cycles.blur_glossy = 1.0
    cycles.seed = 1
    try:
        cycles.use_denoising = bool(job["denoise"])
        cycles.denoiser = "OPENIMAGEDENOISE"
    except (AttributeError, TypeError):
        cycles.use_denoising = False
    scene.render.resolution_x, scene.render.resolution_y = job["size"]
    scene.render.resolution_percentage = 100
    scene.render.pixel_aspect_x = scene.render.pixel_aspect_y = 1.0
    scene.render.threads_mode = "FIXED"
    scene.render.threads = job.get("threads", 2)
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_depth = "8"
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.view_settings.exposure = 0.0
    scene.view_settings.gamma = 1.0


def border_of(obj, camera, scene):
    """The object's pixels on the picture as a render border (fractions, bottom-up)."""
    from bpy_extras.object_utils import world_to_camera_view
    xs, ys = [], []
    for v in obj.data.vertices:
        p = world_to_camera_view(scene, camera, obj.matrix_world @ v.co)
        if p.z > 0:
            xs.append(p.x)
            ys.append(p.y)
    if not xs:
        return None
    pad_x, pad_y = 4.0 / scene.render.resolution_x, 4.0 / scene.render.resolution_y
    return (max(0.0, min(xs) - pad_x), min(1.0, max(xs) + pad_x),
            max(0.0, min(ys) - pad_y), min(1.0, max(ys) + pad_y))


def render_view(scene, view, objects, camera_data):
    """Lights and camera of one view and time of day, then its pictures."""
    for obj in [o for o in scene.collection.objects if o.type in ("LIGHT", "CAMERA")]:
        bpy.data.objects.remove(obj)
    scene.world.node_tree.nodes["Background"].inputs["Color"].default_value = list(view["ambient"]) + [1.0]
    for light in view["lights"]:
        make_light(light)
    camera = make_camera(view["camera"], None)
    scene.camera = camera
    for item in view["renders"]:
        start = time.time()
        only = item.get("hotspot")
        for name, (obj, hotspot) in objects.items():
            obj.hide_render = hotspot and name != only
            obj.is_holdout = only is not None and name != only
        scene.render.film_transparent = only is not None
        scene.render.image_settings.color_mode = "RGBA" if only else "RGB"
        border = (border_of(objects[only][0], camera, scene) or (0, 0.01, 0, 0.01)) if only else None
        scene.render.use_border = border is not None
        scene.render.use_crop_to_border = False
        if border:
            r = scene.render
            r.border_min_x, r.border_max_x, r.border_min_y, r.border_max_y = border
        scene.render.filepath = item["output"]
        bpy.ops.render.render(write_still=True)
        print("KAVTOOL-RENDER %s %.1f" % (item["output"], time.time() - start), flush=True)


def main():
    job = json.load(open(sys.argv[sys.argv.index("--") + 1]))
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    scene = bpy.context.scene
    settings(scene, job)
    world = bpy.data.worlds.new("world")
    world.use_nodes = True
    scene.world = world
    materials = {name: make_material(name, m) for name, m in job["materials"].items()}
    objects = {o["name"]: (make_object(o, materials), o["hotspot"]) for o in job["objects"]}
    for view in job["views"]:
        render_view(scene, view, objects, None)


main()
