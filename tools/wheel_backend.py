"""The build backend of tools/pyproject.toml: a wheel of colony_tools made with the standard
library alone, so that pip builds it with nothing to fetch (there may be no package index).

Only what pip asks of a backend for `pip install` and `pip install -e`: the wheel (the package's
files, its metadata and their hashes), or an editable one (a .pth file naming this folder).
"""

import base64
import hashlib
import os
import re
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "colony_tools"


def _version():
    """The project's version, kept only in CMakeLists.txt's project()."""
    try:
        with open(os.path.join(HERE, os.pardir, "CMakeLists.txt"), encoding="utf-8") as file:
            found = re.search(r"project\(colony VERSION ([0-9.]+)", file.read())
    except OSError:
        found = None
    return found[1] if found else "0"


def _metadata(version):
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\n"
            "Summary: Run colony, read its heap statistics, sum them up and plot them\n"
            "Requires-Python: >=3.11\nRequires-Dist: numpy\nRequires-Dist: pandas\nRequires-Dist: matplotlib\n")


def _wheel(wheel_directory, files):
    """Writes the wheel of files (name in the wheel: bytes) and its metadata; its file name."""
    version = _version()
    dist_info = f"{NAME}-{version}.dist-info"
    files = dict(files)
    files[f"{dist_info}/METADATA"] = _metadata(version).encode()
    files[f"{dist_info}/WHEEL"] = b"Wheel-Version: 1.0\nGenerator: colony wheel_backend\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    record = []
    for name, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.append(f"{name},sha256={digest},{len(data)}")
    files[f"{dist_info}/RECORD"] = ("\n".join(record + [f"{dist_info}/RECORD,,"]) + "\n").encode()
    wheel_name = f"{NAME}-{version}-py3-none-any.whl"
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files.items():
            wheel.writestr(name, data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = {}
    for name in sorted(os.listdir(os.path.join(HERE, NAME))):
        if name.endswith(".py") or name == "py.typed":
            with open(os.path.join(HERE, NAME, name), "rb") as file:
                files[f"{NAME}/{name}"] = file.read()
    return _wheel(wheel_directory, files)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _wheel(wheel_directory, {f"{NAME}.pth": (HERE + "\n").encode()})
