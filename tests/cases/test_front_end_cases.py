"""The table of front-end cases (front_end_cases.json) run against the Python
package: each option in the package's spelling (--app1-addr is app1_address;
one given twice, a list of its values), inputs and images as paths, the
result of pack, edit, convert, apply and diff --changed saved with save().
Status, message, option, notes and bytes must be vantrel_image's.
VANTREL_IMAGE names the program, VANTREL_SOURCE_DIR the checkout."""

import hashlib
import json
import os
import contextlib
import pathlib
import resource
import signal
import subprocess

import pytest

import vantrel

IMAGE_TOOL = os.environ["VANTREL_IMAGE"]
CASES_DIR = pathlib.Path(os.environ["VANTREL_SOURCE_DIR"]) / "tests" / "cases"
CASES = json.loads((CASES_DIR / "front_end_cases.json").read_text(encoding="utf-8"))["cases"]
INPUTS = ("--boot2", "--app1", "--app2", "--third")
# The commands whose result is saved to the case's output, as their -o (or
# diff's --changed) writes it.
SAVED = ("pack", "edit", "convert", "apply", "diff")
# The commands that take the output's name as output=.
NAMED = ("pack", "edit", "convert", "apply")
# The commands the command line gives -o OUT.
WITH_OUTPUT = ("pack", "edit", "apply")


def make_fixtures(folder):
    subprocess.run([str(CASES_DIR / "make_fixtures.sh"), str(folder), IMAGE_TOOL], check=True,
                   stdin=subprocess.DEVNULL)


def keyword(option):
    """The package's keyword for a command-line option: --app1-addr is app1_address."""
    word = option[2:].replace("-", "_")
    return word + "ess" if word.endswith("_addr") else word


def value(given):
    if given is None:
        return True
    if isinstance(given, dict) and "bool" in given:
        return given["bool"]
    if isinstance(given, dict) and "path_hex" in given:
        return os.fsdecode(bytes.fromhex(given["path_hex"]))
    return given


def skip_reason(case):
    said = case.get("fronts", {}).get("python")
    if isinstance(said, str):
        return said[len("cannot: "):] if said.startswith("cannot: ") else said
    needs = case.get("needs")
    if needs == "non-root" and os.geteuid() == 0:
        return "root reads and writes whatever the permissions say"
    if needs == "root" and os.geteuid() != 0:
        return "only root makes a device node"
    return None


class Unbounded(Exception):
    """A call that did not end in its time: it waits on a FIFO or reads without end."""


@contextlib.contextmanager
def bounded(seconds=20, memory=1 << 30):
    """A call held to `seconds` and to `memory` bytes of address space more
    than the process had: an input read without end fails, never waits or
    fills the machine."""
    def expire(signum, frame):
        raise Unbounded(f"the call did not end in {seconds} s")

    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    with open("/proc/self/statm") as statm:
        now = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    limit = now + memory
    if hard == resource.RLIM_INFINITY or limit < hard:
        resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
    previous = signal.signal(signal.SIGALRM, expire)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


def call(case):
    """Runs the case's call in the current folder: the result, or raises."""
    with bounded():
        return unbounded_call(case)


def unbounded_call(case):
    command = case["command"]
    images = case.get("images", [])
    kwargs = {}
    for option, given in case.get("options", []):
        name = keyword(option)
        if name in kwargs:  # a repeated option (--only): the list of its values
            kwargs[name] = (kwargs[name] if isinstance(kwargs[name], list) else [kwargs[name]]) + [value(given)]
        else:
            kwargs[name] = value(given)
    output = case.get("output")
    if command in NAMED and output is not None:
        kwargs["output"] = output
    if command == "pack":
        result = vantrel.pack(**kwargs)
    elif command == "info":
        result = vantrel.inspect(images[0], **kwargs)
    elif command == "unpack":
        result = vantrel.unpack(images[0], **kwargs)
    elif command == "diff":
        result = vantrel.diff(images[0], images[1], **kwargs)
    elif command == "verify":
        result = vantrel.verify(images[0], **kwargs)
    elif command == "convert":
        result = vantrel.convert(images[0], **kwargs)
    elif command == "edit":
        result = vantrel.edit(images[0], **kwargs)
    elif command == "apply":
        result = vantrel.apply(images[0], images[1], **kwargs)
    else:
        raise AssertionError(f"no such command {command}")
    if command in SAVED and output is not None:
        result.save(output)
    return result


def file_bytes(path):
    return path.read_bytes() if path.is_file() else None


def command_line_output(case, folder):
    """The bytes vantrel_image writes for the case, or for its reference command."""
    folder.mkdir()
    make_fixtures(folder)
    if "reference" in case:
        args = case["reference"]
        written = args[args.index("-o") + 1]
    else:
        written = case["output"]
        args = [case["command"]] + (["-o", written] if case["command"] in WITH_OUTPUT else [])
        for option, given in case.get("options", []):
            args.append(option)
            if given is not None:
                args.append(os.fsencode(value(given)))
        args += case.get("images", [])
    done = subprocess.run([IMAGE_TOOL, *args], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True)
    # diff --changed writes its records whether the images differ (1) or not.
    assert done.returncode == (0 if "reference" in case else case["expect"]["status"]), done.stderr
    return (folder / written).read_bytes()


def command_line_reports(case, folder):
    """What vantrel_image prints on standard output for the case, with --json
    (parsed) and without, each in a folder of fresh fixtures."""
    reports = []
    for json_wanted in (True, False):
        where = folder / ("json" if json_wanted else "text")
        where.mkdir(parents=True)
        make_fixtures(where)
        args = [case["command"]] + (["--json"] if json_wanted else [])
        if case["command"] in WITH_OUTPUT:
            args += ["-o", case["output"]]
        for option, given in case.get("options", []):
            args.append(option)
            if given is not None:
                args.append(os.fsencode(value(given)))
        args += case.get("images", [])
        done = subprocess.run([IMAGE_TOOL, *args], cwd=where, stdin=subprocess.DEVNULL, capture_output=True)
        assert done.returncode <= 1, done.stderr
        reports.append(json.loads(done.stdout) if json_wanted else done.stdout.decode())
    return reports


@pytest.mark.parametrize("case", CASES, ids=[case["name"] for case in CASES])
def test_front_end_case(case, tmp_path, monkeypatch):
    reason = skip_reason(case)
    if reason:
        pytest.skip(reason)
    folder = tmp_path / "case"
    folder.mkdir()
    make_fixtures(folder)
    monkeypatch.chdir(folder)
    expect = dict(case["expect"])
    own = case.get("fronts", {}).get("python")
    output = case.get("output")
    before = file_bytes(folder / output) if output else None

    if isinstance(own, dict):
        with pytest.raises(Exception) as raised:
            call(case)
        assert not isinstance(raised.value, Unbounded), raised.value
        names = {kind.__name__ for kind in type(raised.value).__mro__}
        assert names & set(own["raises"]), f"{type(raised.value).__name__}: {raised.value}"
        if isinstance(raised.value, vantrel.VantrelError):
            assert raised.value.status == 2
    else:
        notes = []
        try:
            result = call(case)
            status, message, option = getattr(result, "status", 0), getattr(result, "verdict", ""), ""
            notes = list(result.warnings)
        except vantrel.VantrelError as error:
            status, message, option = error.status, error.message, getattr(error, "option", None)
        assert status == expect["status"], message
        assert message == expect.get("message", "")
        assert option == expect.get("option", "")
        if status < 2:
            wanted = [note.split(": ", 1)[1] for note in expect.get("notes", [])]
            assert notes == wanted
        if expect.get("report"):
            report, text = command_line_reports(case, tmp_path / "reports")
            assert result.report == report
            assert (result.map if case["command"] == "pack" else result.text) == text

    wanted_output = expect.get("output")
    now = file_bytes(folder / output) if output else None
    if wanted_output == "unchanged":
        assert now == before
    elif isinstance(wanted_output, dict):
        assert now is not None and hashlib.sha256(now).hexdigest() == wanted_output["sha256"]
    elif wanted_output == "command line":
        assert now is not None and now == command_line_output(case, tmp_path / "reference")

    for condition in case.get("after", []):
        if "character_device" in condition:
            path = folder / condition["character_device"]
            assert path.is_char_device(), f"{path.name} is no longer a device node"
        elif "hard_linked" in condition:
            a, b = (folder / name for name in condition["hard_linked"])
            assert os.path.samefile(a, b), f"{a.name} and {b.name} are no longer one file"
        elif "symbolic_link" in condition:
            link, target = (folder / name for name in condition["symbolic_link"])
            assert link.is_symlink(), f"{link.name} is no longer a symbolic link"
            assert target.read_bytes() != b"old\n"
        else:
            raise AssertionError(f"no such condition {condition}")
