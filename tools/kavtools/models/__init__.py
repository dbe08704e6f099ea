"""Procedural models: a skinned, animated humanoid and a few rigid props, built as X scenes
(kavtools.formats.xfile) with their textures and animation lists."""
