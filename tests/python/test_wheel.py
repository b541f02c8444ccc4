"""The installed wheel says what it needs: its platform tag names the glibc
its library's symbols ask for, and Requires-Python the lowest Python the
package runs on."""

import glob
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import vantrel

PACKAGE = pathlib.Path(vantrel.__file__).parent


def dist_info(name):
    found = glob.glob(str(PACKAGE.parent / "vantrel-*.dist-info" / name))
    assert len(found) == 1, found
    return pathlib.Path(found[0]).read_text(encoding="utf-8")


def test_the_platform_tag_is_the_glibc_the_library_needs():
    if shutil.which("objdump") is None:
        pytest.skip("no objdump (apt-get install binutils)")
    library = PACKAGE / "libvantrel.so.1"
    symbols = subprocess.run(["objdump", "-T", library], capture_output=True, text=True, check=True).stdout
    versions = {tuple(map(int, v.split("."))) for v in re.findall(r"\bGLIBC_([0-9]+\.[0-9]+(?:\.[0-9]+)?)\b", symbols)}
    major, minor = max(versions)[:2]
    machine = {"elf64-x86-64": "x86_64", "elf64-littleaarch64": "aarch64", "elf32-i386": "i686"}[
        re.search(r"file format (\S+)", symbols).group(1)]
    tags = [line.split(": ", 1)[1] for line in dist_info("WHEEL").splitlines() if line.startswith("Tag: ")]
    assert tags == [f"py3-none-manylinux_{major}_{minor}_{machine}"]
    needed = subprocess.run(["objdump", "-p", library], capture_output=True, text=True, check=True).stdout
    assert {n for n in re.findall(r"NEEDED\s+(\S+)", needed) if not n.startswith("ld-linux")} <= {
        "libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0"}


def interpreter(version):
    """An interpreter of `version` ("3.7"), from PATH or pyenv; None if none."""
    on_path = shutil.which(f"python{version}")
    candidates = [on_path] if on_path else []
    root = os.environ.get("PYENV_ROOT") or os.path.expanduser("~/.pyenv")
    candidates += sorted(glob.glob(os.path.join(root, "versions", f"{version}.*", "bin", "python")))
    for candidate in candidates:
        done = subprocess.run([candidate, "-c", "import sys; print('%d.%d' % sys.version_info[:2])"],
                              capture_output=True, text=True)
        if done.returncode == 0 and done.stdout.strip() == version:
            return candidate
    return None


# Packs, saves, inspects and converts, with the package as installed.
SMOKE = """
import sys, vantrel
image = vantrel.pack(boot2=bytes(3000), app1=bytes(range(256)) * 100, app1_address=0x11003000)
image.save(sys.argv[1])
assert vantrel.inspect(sys.argv[1]).valid and vantrel.convert(image, format="ihex").data == image.to_ihex()
print("ok")
"""


def test_requires_python_is_the_lowest_python_it_runs_on(tmp_path):
    required = re.search(r"^Requires-Python: >=(\d+)\.(\d+)$", dist_info("METADATA"), re.M)
    assert required, dist_info("METADATA")
    major, minor = int(required.group(1)), int(required.group(2))
    assert sys.version_info[:2] >= (major, minor)
    lowest, below = interpreter(f"{major}.{minor}"), interpreter(f"{major}.{minor - 1}")
    if lowest is None and below is None:
        pytest.skip(f"no Python {major}.{minor} or {major}.{minor - 1} here to try the package on")
    environment = dict(os.environ, PYTHONPATH=str(PACKAGE.parent))
    if lowest is not None:
        done = subprocess.run([lowest, "-c", SMOKE, tmp_path / "flash.bin"], capture_output=True, text=True,
                              env=environment, stdin=subprocess.DEVNULL)
        assert (done.returncode, done.stdout) == (0, "ok\n"), done.stderr
    if below is not None:
        done = subprocess.run([below, "-c", "import vantrel"], capture_output=True, text=True, env=environment,
                              stdin=subprocess.DEVNULL)
        assert done.returncode != 0
