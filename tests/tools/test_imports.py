"""The tools' modules import one another one way down: no module reaches, however far round, back to
itself (a circle would make which module is loaded first decide what works)."""

import ast
import os
import tempfile
import unittest

from support import TOOLS

PACKAGE = "colony_tools"


def imports(folder):
    """{module: the package's modules it imports}, from every import in it, those inside functions too."""
    modules = {name[:-3] for name in os.listdir(folder) if name.endswith(".py")}
    found = {}
    for module in modules:
        with open(os.path.join(folder, module + ".py"), encoding="utf-8") as file:
            tree = ast.parse(file.read())
        named = set()
        for node in ast.walk(tree):
            if isinstance(node, ast.Import):
                named |= {alias.name.split(".")[1] for alias in node.names if alias.name.startswith(PACKAGE + ".")}
            elif isinstance(node, ast.ImportFrom):
                base = node.module or ""
                if node.level == 0 and not (base == PACKAGE or base.startswith(PACKAGE + ".")):
                    continue
                if node.level == 0:
                    base = base[len(PACKAGE) + 1 :]
                if base:
                    named.add(base.split(".")[0])
                else:  # from . import a, b
                    named |= {alias.name for alias in node.names}
        found[module] = named & modules - {"__init__"}
    return found


def circle(graph):
    """One circle of graph as [a, b, ..., a], or None."""
    state = {}
    path = []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for after in sorted(graph.get(node, ())):
            if state.get(after) == "open":
                return path[path.index(after) :] + [after]
            if after not in state:
                found = visit(after)
                if found:
                    return found
        path.pop()
        state[node] = "closed"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


class ImportsTest(unittest.TestCase):
    def test_the_tools_have_no_circle(self):
        graph = imports(os.path.join(TOOLS, PACKAGE))
        self.assertIn("cli", graph["sweep"])  # the walk sees the imports at all
        self.assertIsNone(circle(graph), "a circle of imports")

    def test_a_circle_is_found_however_it_is_written(self):
        cases = [
            ({"a.py": "from . import b\n", "b.py": "from .a import f\n"}, ["a", "b", "a"]),
            ({"a.py": "def f():\n    from .b import g\n", "b.py": "import colony_tools.c\n", "c.py": "from colony_tools import a\n"},
             ["a", "b", "c", "a"]),
            ({"a.py": "from . import b\n", "b.py": "import os\nfrom .c import x\n", "c.py": ""}, None),
        ]
        for files, expected in cases:
            with self.subTest(files=files), tempfile.TemporaryDirectory() as folder:
                for name, text in files.items():
                    with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                        file.write(text)
                self.assertEqual(circle(imports(folder)), expected)


if __name__ == "__main__":
    unittest.main()
