"""The import graph of the script framework (scripts/Scripts/Engine) against its layer order.

Every import of a framework module counts, wherever it stands: at the top of a module, inside a
function, or as a module's full name in a string (for `importlib.import_module`).  A module may import only
modules of lower layers; modules of one layer do not import each other.  Run as a program it
prints the graph, its import cycles and its upward imports:

    /usr/bin/python3 tests/python/runtime/framework_layers.py
"""
import ast
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
FRAMEWORK = os.path.join(ROOT, "scripts", "Scripts", "Engine")
PACKAGE = "Scripts.Engine"

# Lowest first.  The generated engine proxy (Kavorin) sits below all of them.
LAYERS = (
    ("binding", "safe_pickle", "tasklets"),         # the engine, pickles, tasklet helpers
    ("log", "holder", "voices"),                    # logging, the save protocol, voices
    ("geometry", "translation", "savegame", "fades", "entering", "Options"),
    ("points", "speech", "bMuse"),                  # script positions, spoken lines, music
    ("item", "dialog", "movement"),                 # movement: a character's walk and turns
    ("character", "particles", "inventory"),
    ("location", "mouse", "console"),               # mouse: the interaction facade
    ("services", "savecheck", "chapters", "timers"),  # savecheck: a loaded game's values; chapters: hub and cards
    ("game", "progress", "cutscene"),
    ("startmenu", "replay", "timeofday", "credits"),
    ("playinggame",),
    ("menulocation",),                              # the menu drawn as a location
)


def Modules(folder=FRAMEWORK):
    return sorted(n[:-3] for n in os.listdir(folder)
                  if n.endswith(".py") and n != "__init__.py")


def _Targets(node, names):
    """The framework modules one import statement (or import_module call) names."""
    prefix = PACKAGE + "."
    if isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
        if node.module == PACKAGE:
            return [a.name for a in node.names if a.name in names]
        if node.module.startswith(prefix):
            return [node.module[len(prefix):].split(".")[0]]
    elif isinstance(node, ast.Import):
        return [a.name[len(prefix):].split(".")[0] for a in node.names
                if a.name.startswith(prefix)]
    elif isinstance(node, ast.Constant) and isinstance(node.value, str):
        # A module named by a string (import_module, a table of modules to import later).
        value = node.value
        if value.startswith(prefix) and value[len(prefix):] in names:
            return [value[len(prefix):]]
    return []


def Graph(folder=FRAMEWORK):
    """{module: {imported module: "top" or "inner"}} over the framework's own modules."""
    names = set(Modules(folder))
    graph = {}
    for name in sorted(names):
        with open(os.path.join(folder, name + ".py"), encoding="utf-8") as f:
            tree = ast.parse(f.read(), name + ".py")
        top = {id(n) for n in tree.body}
        edges = graph.setdefault(name, {})
        for node in ast.walk(tree):
            for target in _Targets(node, names):
                if target in names and target != name:
                    where = "top" if id(node) in top else (
                        "by name" if isinstance(node, ast.Constant) else "inner")
                    if edges.get(target) != "top":
                        edges[target] = where
    return graph


def Cycles(graph):
    """The strongly connected groups of more than one module (Tarjan)."""
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return groups


def LayerOf(layers=LAYERS):
    return {m: i for i, layer in enumerate(layers) for m in layer}


def Violations(graph, layers=LAYERS):
    """(unplaced modules, [(module, imported, kind)] of imports that do not point down)."""
    layer = LayerOf(layers)
    unplaced = sorted(m for m in graph if m not in layer)
    wrong = []
    for module, edges in sorted(graph.items()):
        for target, where in sorted(edges.items()):
            if module in layer and target in layer and layer[target] >= layer[module]:
                kind = "same layer" if layer[target] == layer[module] else "upward"
                wrong.append((module, target, "%s, %s" % (kind, where)))
    return unplaced, wrong


def Report(graph, layers=LAYERS):
    lines = []
    layer = LayerOf(layers)
    for module, edges in sorted(graph.items(), key=lambda e: (layer.get(e[0], -1), e[0])):
        shown = ", ".join(t + ("" if w == "top" else " (%s)" % w) for t, w in sorted(edges.items()))
        lines.append("%-12s L%-3s -> %s" % (module, layer.get(module, "?"), shown or "-"))
    inner = sum(1 for e in graph.values() for w in e.values() if w != "top")
    cycles = Cycles(graph)
    unplaced, wrong = Violations(graph, layers)
    lines.append("%d modules, %d imports (%d inside functions or by name)"
                 % (len(graph), sum(len(e) for e in graph.values()), inner))
    lines.append("cycles: %d%s" % (len(cycles), "".join("\n  " + " <-> ".join(c) for c in cycles)))
    lines.append("modules without a layer: %s" % (", ".join(unplaced) or "none"))
    lines.append("imports that do not point down: %d%s"
                 % (len(wrong), "".join("\n  %s -> %s (%s)" % w for w in wrong)))
    return "\n".join(lines)


if __name__ == "__main__":
    g = Graph(sys.argv[1] if len(sys.argv) > 1 else FRAMEWORK)
    print(Report(g))
    unplaced, wrong = Violations(g)
    sys.exit(1 if Cycles(g) or unplaced or wrong else 0)
