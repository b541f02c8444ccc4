#!/usr/bin/env python3
"""Makes the wheel of the Python package `vantrel` with the standard library
alone: the package's files and libvantrel beside them, with the METADATA,
WHEEL and RECORD files pip reads. No compiler runs at install time and pip
needs no network: `pip install --no-index vantrel-VERSION-py3-none-manylinux_X_Y_MACHINE.whl`.

    make_wheel.py --library build/src/api/libvantrel.so.1 --version 1.1.0 --out dist
"""

import argparse
import base64
import hashlib
import os
import sys
import re
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_FILES = ("__init__.py", "_native.py", "py.typed")
# Every entry gets this time, so that the same files make the same wheel.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


# The lowest Python the package runs on: it uses `from __future__ import
# annotations` (3.7) and nothing newer; the tests run it there.
REQUIRES_PYTHON = ">=3.7"

# The libraries a manylinux wheel may need from the system, by their names.
SYSTEM_LIBRARIES = ("libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0")
MACHINES = {3: "i686", 62: "x86_64", 183: "aarch64", 40: "armv7l", 21: "ppc64le", 22: "s390x", 243: "riscv64"}
SHT_DYNAMIC, SHT_GNU_VERNEED = 6, 0x6FFFFFFE
DT_NEEDED = 1


class Needs:
    """What a shared library needs of the system, read from its ELF file:
    its machine, the libraries it names (DT_NEEDED) and the symbol versions
    it asks of each (.gnu.version_r)."""

    def __init__(self, data: bytes) -> None:
        if data[:4] != b"\x7fELF":
            raise ValueError("not an ELF file")
        wide, order = data[4] == 2, "<" if data[5] == 1 else ">"

        def read(fmt: str, offset: int) -> tuple:
            return struct.unpack_from(order + fmt, data, offset)

        self.machine = read("H", 18)[0]
        if wide:
            shoff, = read("Q", 0x28)
            shentsize, shnum = read("HH", 0x3A)
            section = lambda i: read("IIQQQQIIQQ", shoff + i * shentsize)  # noqa: E731
        else:
            shoff, = read("I", 0x20)
            shentsize, shnum = read("HH", 0x2E)
            section = lambda i: read("IIIIIIIIII", shoff + i * shentsize)  # noqa: E731
        sections = [section(i) for i in range(shnum)]

        def string(table: int, offset: int) -> str:
            start = sections[table][4] + offset
            return data[start:data.index(b"\0", start)].decode()

        self.libraries, self.versions = [], {}
        for _, kind, _, _, offset, size, link, info, _, entsize in sections:
            if kind == SHT_DYNAMIC:
                step = 16 if wide else 8
                for at in range(offset, offset + size, step):
                    tag, value = read("qQ" if wide else "iI", at)
                    if tag == DT_NEEDED:
                        self.libraries.append(string(link, value))
            elif kind == SHT_GNU_VERNEED:
                at = offset
                for _ in range(info):
                    _, count, file_name, aux, next_entry = read("HHIII", at)
                    names = self.versions.setdefault(string(link, file_name), [])
                    here = at + aux
                    for _ in range(count):
                        _, _, _, name, next_aux = read("IHHII", here)
                        names.append(string(link, name))
                        here += next_aux
                    at += next_entry

    def glibc(self) -> tuple:
        """The highest GLIBC_x.y version any of its symbols needs: (x, y)."""
        found = [tuple(int(n) for n in name[len("GLIBC_"):].split("."))
                 for names in self.versions.values() for name in names
                 if re.fullmatch(r"GLIBC_[0-9]+(\.[0-9]+)*", name)]
        return max(found, default=(2, 5))[:2]


def platform_tag(library: bytes) -> str:
    """The wheel's platform: manylinux_X_Y_MACHINE for glibc X.Y, the highest
    version the library's symbols need, so that pip installs it only where
    the library loads."""
    needs = Needs(library)
    if needs.machine not in MACHINES:
        raise SystemExit(f"make_wheel.py: no wheel platform for ELF machine {needs.machine}")
    for name in needs.libraries:
        if name not in SYSTEM_LIBRARIES and not name.startswith("ld-linux"):
            raise SystemExit(f"make_wheel.py: the library needs {name}, which a manylinux wheel cannot take from the system")
    major, minor = needs.glibc()
    return f"manylinux_{major}_{minor}_{MACHINES[needs.machine]}"


def metadata(version: str) -> str:
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as readme:
        description = readme.read()
    return (
        "Metadata-Version: 2.1\n"
        "Name: vantrel\n"
        f"Version: {version}\n"
        "Summary: Pack, inspect, unpack, compare, verify and convert vantrel download images\n"
        "License: MIT\n"
        f"Requires-Python: {REQUIRES_PYTHON}\n"
        "Classifier: Programming Language :: Python :: 3\n"
        "Classifier: Typing :: Typed\n"
        "Description-Content-Type: text/markdown\n"
        "\n" + description
    )


def wheel_file(tag: str) -> str:
    return f"Wheel-Version: 1.0\nGenerator: vantrel make_wheel.py\nRoot-Is-Purelib: false\nTag: {tag}\n"


def record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True, help="libvantrel.so.N to ship inside the package")
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True, help="the folder the wheel is written into")
    parser.add_argument("--license", default=os.path.join(HERE, "..", "LICENSE"))
    args = parser.parse_args()

    with open(args.library, "rb") as library:
        library_bytes = library.read()
    tag = f"py3-none-{platform_tag(library_bytes)}"
    dist_info = f"vantrel-{args.version}.dist-info"
    files = []
    for name in PACKAGE_FILES:
        with open(os.path.join(HERE, "vantrel", name), "rb") as source:
            files.append((f"vantrel/{name}", source.read(), 0o644))
    files.append(("vantrel/libvantrel.so.1", library_bytes, 0o755))
    with open(args.license, "rb") as license_file:
        files.append((f"{dist_info}/LICENSE", license_file.read(), 0o644))
    files.append((f"{dist_info}/METADATA", metadata(args.version).encode(), 0o644))
    files.append((f"{dist_info}/WHEEL", wheel_file(tag).encode(), 0o644))
    record = "".join(record_line(name, data) for name, data, _ in files) + f"{dist_info}/RECORD,,\n"
    files.append((f"{dist_info}/RECORD", record.encode(), 0o644))

    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, f"vantrel-{args.version}-{tag}.whl")
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, mode in files:
            entry = zipfile.ZipInfo(name, FIXED_TIME)
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    os.replace(path + ".part", path)
    print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
