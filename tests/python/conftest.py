"""What the Python tests share: vantrel_image (VANTREL_IMAGE names it) run
as the judge, its messages, and the inputs packed."""

import os
import random

import pytest

IMAGE_TOOL = os.environ["VANTREL_IMAGE"]


def run_tool(*args, cwd=None):
    """vantrel_image with `args` (paths as str, bytes or path objects), stdin
    closed: its status, standard output (bytes) and standard error (text)."""
    import subprocess

    words = [a if isinstance(a, (bytes, os.PathLike)) else str(a) for a in args]
    done = subprocess.run([IMAGE_TOOL, *words], stdin=subprocess.DEVNULL, capture_output=True, cwd=cwd)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def tool_error(stderr):
    """The message of vantrel_image's first error line."""
    prefix = "vantrel_image: error: "
    errors = [line for line in stderr.splitlines() if line.startswith(prefix)]
    assert errors, stderr
    return errors[0][len(prefix):]


def tool_notes(stderr):
    """The notes and warnings vantrel_image printed, without its prefix."""
    notes = []
    for line in stderr.splitlines():
        for prefix in ("vantrel_image: note: ", "vantrel_image: warning: "):
            if line.startswith(prefix):
                notes.append(line[len(prefix):])
    return notes


def noise(size, seed):
    return random.Random(seed).randbytes(size) if hasattr(random.Random, "randbytes") else bytes(
        random.Random(seed).getrandbits(8) for _ in range(size))


@pytest.fixture
def files(tmp_path):
    """boot2, two programs and a third image as raw files, named by their keywords."""
    sizes = {"boot2": 3000, "app1": 70001, "app2": 40003, "third": 10007}
    paths = {}
    for seed, (name, size) in enumerate(sizes.items()):
        paths[name] = tmp_path / f"{name}.bin"
        paths[name].write_bytes(noise(size, seed))
    return paths
