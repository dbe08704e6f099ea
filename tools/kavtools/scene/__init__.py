"""Scenes: a location described as 3D geometry, materials, lights, cameras and floors, from
which `kavtool render` makes the pictures (with Blender) and `kavtool scene` the location's
floor, maps, cameras, light groups and LOD model (see description.py for the format)."""
