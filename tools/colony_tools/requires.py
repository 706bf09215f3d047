"""The Python modules the tools need, each named with the Debian package that brings it."""

import importlib
import sys
from types import ModuleType


def require(module: str, debian_package: str, tool: str) -> ModuleType:
    """Imports module, or ends the tool with one line naming the package to install (status 69)."""
    try:
        return importlib.import_module(module)
    except ImportError:
        print(f"{tool}: needs the Python module {module}: apt-get install {debian_package}", file=sys.stderr)
        sys.exit(69)


# What the reading, the summaries and the plots use.
SCIENCE = (("numpy", "python3-numpy"), ("pandas", "python3-pandas"))
PLOTTING = SCIENCE + (("matplotlib", "python3-matplotlib"),)


def require_all(modules: tuple[tuple[str, str], ...], tool: str) -> None:
    for module, debian_package in modules:
        require(module, debian_package, tool)
