# The game's script package. Its parts may live in several folders (the sources, and the
# build's tree with the generated engine proxy): they are joined into one package.
__path__ = __import__("pkgutil").extend_path(__path__, __name__)
