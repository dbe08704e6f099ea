"""Helpers shared by the Python test folders and the drivers they start in game processes."""
import os

# The folder that holds this package: put it on PYTHONPATH of a game process whose driver
# imports testkit.
TESTS_PYTHON = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
