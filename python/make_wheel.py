#!/usr/bin/env python3
"""Makes the wheel of the Python package `vantrel` with the standard library
alone: the package's files and libvantrel beside them, with the METADATA,
WHEEL and RECORD files pip reads. No compiler runs at install time and pip
needs no network: `pip install --no-index vantrel-VERSION-py3-none-TAG.whl`.

    make_wheel.py --library build/src/api/libvantrel.so.1 --version 1.1.0 --out dist
"""

import argparse
import base64
import hashlib
import os
import sys
import sysconfig
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_FILES = ("__init__.py", "_native.py", "py.typed")
# Every entry gets this time, so that the same files make the same wheel.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def platform_tag() -> str:
    """The platform the library was built for, as a wheel names it: linux_x86_64."""
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


def metadata(version: str) -> str:
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as readme:
        description = readme.read()
    return (
        "Metadata-Version: 2.1\n"
        "Name: vantrel\n"
        f"Version: {version}\n"
        "Summary: Pack, inspect, unpack, compare and verify vantrel download images in memory\n"
        "License: MIT\n"
        "Requires-Python: >=3.7\n"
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

    tag = f"py3-none-{platform_tag()}"
    dist_info = f"vantrel-{args.version}.dist-info"
    files = []
    for name in PACKAGE_FILES:
        with open(os.path.join(HERE, "vantrel", name), "rb") as source:
            files.append((f"vantrel/{name}", source.read(), 0o644))
    with open(args.library, "rb") as library:
        files.append(("vantrel/libvantrel.so.1", library.read(), 0o755))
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
