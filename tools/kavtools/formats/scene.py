"""Scene commands (kavtools/scene/ holds the format, the renderer and the location maker):

    kavtool render SCENE [--force] [--view NAME ...] [--check]   render what is stale
    kavtool scene SCENE OUT.loc [--folder DIR]     the location archive from the scene and its
                                                   committed renders (never renders)
    kavtool dump SCENE.scene                       the description in its plain form
"""
from kavtools.scene import description, location as scene_location, render
from kavtools.userio import UserError, write_output


def _cmd_render(args):
    scene = description.parse(args.scene)
    if args.check:
        render.check_current(scene)
        print("%s: every render is up to date" % args.scene)
        return 0
    names = [c.name for c in scene.cameras]
    for name in args.view or []:
        if name not in names:
            raise UserError("%s: no camera %s (%s)" % (args.scene, name, ", ".join(names)))
    times = render.render(scene, force=args.force, only=args.view, threads=args.threads)
    if times:
        print("%d picture(s) rendered in %.1f s into %s" % (len(times), sum(times.values()),
                                                             render.folder_of(scene)))
    else:
        print("%s: every render is up to date" % args.scene)
    return 0


def _cmd_scene(args):
    scene = description.parse(args.scene)
    write_output(args.output, scene_location.make_location(scene, args.folder))
    return 0


def dump(path):
    return description.write_text(description.parse(path))


def register(sub):
    p = sub.add_parser("render", help="render the stale pictures of a scene description with Blender")
    p.add_argument("scene", help="the scene description (.scene); the pictures go to NAME.renders/ beside it")
    p.add_argument("--force", action="store_true", help="render every picture again")
    p.add_argument("--view", action="append", metavar="CAMERA",
                   help="render only this camera's pictures (may be repeated)")
    p.add_argument("--threads", type=int, default=2, help="CPU threads Blender may use (default 2)")
    p.add_argument("--check", action="store_true",
                   help="render nothing: fail when a picture is missing or out of date")
    p.set_defaults(func=_cmd_render)
    p = sub.add_parser("scene", help="write the location archive of a scene description and its renders")
    p.add_argument("scene", help="the scene description (.scene) with up-to-date renders")
    p.add_argument("output", help="the location file to write")
    p.add_argument("--folder", help="also keep the location's sources (description, maps, "
                   "floor, pictures) in this folder, to look at or to build by hand")
    p.set_defaults(func=_cmd_scene)


DUMPERS = {"scene": dump}
