"""Loaded by every Python started with this folder on PYTHONPATH.  With $GUIDE_DRIVER set it
hooks guide_driver into the framework's game module as soon as the game imports it, so the
guide's own command runs unchanged and is still played by a script."""
import os
import sys

if os.environ.get("GUIDE_DRIVER"):
    import importlib.abc
    import importlib.util

    class _GameModuleHook(importlib.abc.MetaPathFinder):
        def find_spec(self, name, path, target=None):
            if name != "Scripts.Engine.game":
                return None
            sys.meta_path.remove(self)
            spec = importlib.util.find_spec(name)
            original = spec.loader.exec_module

            def exec_module(module):
                original(module)
                import guide_driver
                guide_driver.install(module)
            spec.loader.exec_module = exec_module
            return spec

    sys.meta_path.insert(0, _GameModuleHook())
