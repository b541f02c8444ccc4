"""What the Python package adds in its own language: types and their
refusals, exceptions that pickle, notes as warnings, save() and convert(),
files handed to the library by path (names that are not UTF-8, files that
are no regular files), Ctrl-C during a long call, and keywords that come
from the library's option table. vantrel_image judges every outcome."""

import concurrent.futures
import inspect as python_inspect
import json
import multiprocessing
import os
import pathlib
import pickle
import stat
import subprocess
import sys
import textwrap
import warnings

import pytest

import vantrel
from vantrel import _native
from conftest import noise, run_tool, tool_error, tool_notes

ADDRESS = ["--app1-addr", "0x11003000"]


def pack_words(files, *more):
    return ["--boot2", files["boot2"], "--app1", files["app1"], *ADDRESS, *more]


def run_python(code, timeout=60):
    """`code` in a new interpreter with the package; what it prints as JSON.
    A call that hangs or a process that dies fails here, not the suite."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == 0, (done.returncode, done.stderr.decode())
    return json.loads(done.stdout)


# ---- Keywords from the option table -----------------------------------------------

CALLS = {"pack": vantrel.pack, "inspect": vantrel.inspect, "unpack": vantrel.unpack, "diff": vantrel.diff,
         "verify": vantrel.verify, "convert": vantrel.convert, "edit": vantrel.edit, "apply": vantrel.apply}
# What a call takes beside options: the images, and the names given to bytes.
NOT_OPTIONS = {"data", "image", "a", "b", "changes", "name", "names"}


@pytest.mark.parametrize("command", sorted(CALLS))
def test_each_call_takes_the_options_of_its_command_in_the_table(command):
    parameters = python_inspect.signature(CALLS[command]).parameters
    keywords = {name for name in parameters if name not in NOT_OPTIONS}
    number = _native.COMMANDS[command]
    taken = {row.keyword for row in _native.OPTIONS if row.taken_by(number) and row.name not in vantrel.NOT_KEYWORDS}
    assert keywords == taken


def test_keywords_are_the_option_names_by_one_rule():
    names = [row.name for row in _native.OPTIONS]
    assert "--app1-addr" in names and len(names) == _native.lib.vantrel_option_count()
    keywords = [row.keyword for row in _native.OPTIONS]
    assert len(set(keywords)) == len(keywords)
    for row in _native.OPTIONS:
        assert row.keyword.isidentifier()
        back = "--" + row.keyword.replace("_", "-")
        assert (back[: -len("-address")] + "-addr" if back.endswith("-address") else back) == row.name
    assert _native.BY_KEYWORD["app1_address"].name == "--app1-addr"
    assert _native.BY_KEYWORD["pad_to"].name == "--pad-to"
    assert _native.BY_KEYWORD["image_format"].value == "image-format"


@pytest.mark.parametrize("command", sorted(CALLS))
def test_an_unknown_keyword_is_refused_by_every_call(command, files):
    arguments = {"pack": {"boot2": b"x", "app1": b"y"}, "verify": {"boot2": b"x", "app1": b"y"}}.get(command, {})
    positional = {"diff": (b"a", b"b"), "apply": (b"image", b"changes"), "pack": ()}.get(command, (b"image",))
    with pytest.raises(TypeError):
        CALLS[command](*positional, **arguments, app1_adress=0x11003000)
    with pytest.raises(TypeError):
        CALLS[command](*positional, **arguments, **{"json": True})


# ---- Types ----------------------------------------------------------------------

BOOLS = [("pack", "app1_status", False), ("pack", "app1_status", True), ("pack", "pad_to", False),
         ("pack", "app1_address", True), ("pack", "flash_size", True), ("pack", "base", False),
         ("verify", "app2_status", False), ("inspect", "base", True), ("convert", "base", True),
         ("pack", "omit_erased", 1), ("pack", "app1_address", 1.5), ("pack", "app1_format", 3)]


@pytest.mark.parametrize("command,keyword,value", BOOLS)
def test_a_bool_for_a_number_and_other_wrong_types_raise_type_error(files, command, keyword, value):
    given = {"pack": lambda **k: vantrel.pack(boot2=files["boot2"], app1=files["app1"], **k),
             "verify": lambda **k: vantrel.verify(files["app1"], boot2=files["boot2"], app1=files["app1"], **k),
             "inspect": lambda **k: vantrel.inspect(files["app1"], **k),
             "convert": lambda **k: vantrel.convert(files["app1"], **k)}[command]
    with pytest.raises(TypeError, match=keyword):
        given(**{keyword: value})


@pytest.mark.parametrize("keyword,value", [
    ("app1_address", "0x11003000\0garbage"), ("app1_format", "raw\0"), ("output", "flash\0.bin"),
    ("output", b"flash\0.bin"), ("app2", "app2\0.bin"), ("pad_to", "1M\0")])
def test_a_value_with_an_embedded_nul_raises_value_error(files, keyword, value):
    with pytest.raises(ValueError, match=keyword):
        vantrel.pack(boot2=files["boot2"], app1=files["app1"], **{keyword: value})


def test_a_path_with_an_embedded_nul_raises_value_error(files, tmp_path):
    with pytest.raises(ValueError):
        vantrel.inspect(str(files["app1"]) + "\0x")
    image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000)
    with pytest.raises(ValueError):
        image.save(str(tmp_path / "flash.bin") + "\0x")


def test_numbers_are_given_as_the_command_line_reads_them(files, tmp_path):
    output = tmp_path / "flash.bin"
    assert run_tool("pack", "-o", output, *pack_words(files, "--app1-status", "0", "--pad-to", "0x40000"))[0] == 0
    for status, pad in ((0, 0x40000), ("0", "256K")):
        assert vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000, app1_status=status,
                            pad_to=pad).data == output.read_bytes()


# ---- Image.data ---------------------------------------------------------------


def test_image_data_is_an_immutable_copy_that_keeps_to_its_report(files):
    image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000)
    report, shown = image.report, image.map
    data = image.data
    assert isinstance(data, bytes) and data is image.data and len(image) == len(data)
    with pytest.raises(AttributeError):
        image.data = b"\xff" * len(data)
    with pytest.raises(TypeError):
        memoryview(image.data)[0] = 0
    assert image.data == data and image.report == report and image.map == shown
    assert vantrel.inspect(image).report["size"] == len(data)
    assert vantrel.diff(image, data).matches


# ---- save() and convert() ------------------------------------------------------------


@pytest.mark.parametrize("name,options", [
    ("flash.bin", []), ("flash.hex", []), ("flash.srec", ["--base", "0x10000000"]), ("flash.s37", []),
    ("flash.hex", ["--omit-erased"]), ("flash.img", ["--format", "ihex"])])
def test_save_writes_the_file_pack_o_writes(files, tmp_path, name, options):
    expected = tmp_path / ("expected-" + name)
    assert run_tool("pack", "-o", expected, *pack_words(files, *options))[0] == 0
    # As on the command line, a base and leaving out erased sectors need an
    # output named for records (or a format): here the name the report gives.
    keywords = {"base": "0x10000000" if "--base" in options else None, "omit_erased": "--omit-erased" in options,
                "format": "ihex" if "--format" in options else None,
                "output": name if "--base" in options or "--omit-erased" in options else None}
    image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000, **keywords)
    saved = tmp_path / name
    assert image.save(saved) is None
    assert saved.read_bytes() == expected.read_bytes()
    if not options:  # the name picks the form
        image.save(os.fsencode(tmp_path / "again.bin"))
        assert (tmp_path / "again.bin").read_bytes() == image.data


def test_save_writes_the_provenance_statement_pack_writes(files, tmp_path):
    # The statement save() writes is the command line's for the same files,
    # but for the request's words, which each front end gives its own way.
    expected = tmp_path / "expected.bin"
    assert run_tool("pack", "-o", expected, *pack_words(files, "--provenance", tmp_path / "expected.json"))[0] == 0
    image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000,
                         provenance=tmp_path / "flash.json")
    assert not (tmp_path / "flash.json").exists(), "written by save(), beside the image"
    image.save(expected)
    statement = json.loads((tmp_path / "flash.json").read_text())
    command_line = json.loads((tmp_path / "expected.json").read_text())
    words = statement["predicate"]["buildDefinition"]["externalParameters"].pop("arguments")
    command_line["predicate"]["buildDefinition"]["externalParameters"].pop("arguments")
    assert statement == command_line
    assert "--provenance" in words and str(tmp_path / "flash.json") in words
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000,
                     provenance=files["app1"]).save(tmp_path / "other.bin")
    assert "writing it would overwrite an input" in str(refused.value)
    assert not (tmp_path / "other.bin").exists()


def test_a_temporary_saved_gives_the_same_file_as_one_held(files, tmp_path):
    # A temporary's image goes back to the system as it is written; one that
    # a name still holds stays whole for what comes after.
    vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000).save(tmp_path / "a.hex")
    held = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000)
    held.save(tmp_path / "b.hex")
    assert (tmp_path / "a.hex").read_bytes() == (tmp_path / "b.hex").read_bytes()
    held.save(tmp_path / "b.bin")
    assert (tmp_path / "b.bin").read_bytes() == held.data
    assert held.report["size"] == len(held.data)


def test_save_dry_run_writes_nothing_and_refuses_alike(files, tmp_path):
    image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000)
    image.save(tmp_path / "flash.bin", dry_run=True)
    assert not (tmp_path / "flash.bin").exists()
    target = tmp_path / "no-such-folder" / "flash.bin"
    status, _, stderr = run_tool("pack", "-o", target, *pack_words(files))
    assert status == 1
    for dry_run in (True, False):
        with pytest.raises(vantrel.VantrelFileError) as refused:
            image.save(target, dry_run=dry_run)
        assert (refused.value.status, refused.value.message) == (status, tool_error(stderr))
        assert isinstance(refused.value, OSError) and isinstance(refused.value, vantrel.VantrelError)


def test_save_writes_through_a_device_and_keeps_links(files, tmp_path):
    image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000)
    image.save("/dev/null")
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode)
    target = tmp_path / "target.bin"
    target.write_bytes(b"old")
    link, hard = tmp_path / "link.bin", tmp_path / "hard.bin"
    link.symlink_to(target)
    os.link(target, hard)
    image.save(link)
    assert link.is_symlink() and target.read_bytes() == image.data and hard.read_bytes() == image.data


def test_save_refuses_an_output_that_is_an_input(files):
    image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000)
    status, _, stderr = run_tool("pack", "-o", files["app1"], *pack_words(files))
    assert status != 0
    with pytest.raises(vantrel.VantrelError) as refused:
        image.save(files["app1"])
    assert (refused.value.status, refused.value.message) == (status, tool_error(stderr))


def test_convert_gives_the_records_pack_writes(files, tmp_path):
    binary, records = tmp_path / "flash.bin", tmp_path / "flash.srec"
    assert run_tool("pack", "-o", binary, *pack_words(files))[0] == 0
    assert run_tool("pack", "-o", records, "--base", "0x20000000", *pack_words(files))[0] == 0
    converted = vantrel.convert(binary, format="srec", base=0x20000000)
    assert converted.data == records.read_bytes() == bytes(converted) and len(converted) == len(converted.data)
    assert vantrel.convert(binary.read_bytes(), output="x.srec", base="0x20000000").data == records.read_bytes()
    back = vantrel.convert(records, format="bin")  # records read from their lowest address
    assert back.data == binary.read_bytes()
    back.save(tmp_path / "back.bin")
    assert (tmp_path / "back.bin").read_bytes() == binary.read_bytes()
    image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000)
    assert image.to_srec(base=0x20000000) == records.read_bytes()


def test_base_and_image_format_are_taken_where_the_command_line_takes_them(files, tmp_path):
    records = tmp_path / "flash.hex"
    assert run_tool("pack", "-o", records, "--base", "0x20000000", *pack_words(files))[0] == 0
    for words, call in (
            (["info", "--json"], lambda **k: vantrel.inspect(records, **k)),
            (["unpack", "-d", tmp_path / "parts"], lambda **k: vantrel.unpack(records, **k)),
            (["diff", "--json", records], lambda **k: vantrel.diff(records, records, **k))):
        status, stdout, _ = run_tool(*words, "--base", "0x20000000", "--image-format", "ihex", records)
        result = call(base=0x20000000, image_format="ihex")
        assert result.status == status
        if words[-1] == "--json" or words[0] == "diff":
            assert result.report == json.loads(stdout)
    status, _, stderr = run_tool("info", "--image-format", "srec", records)
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.inspect(records, image_format="srec")
    assert (refused.value.status, refused.value.message) == (status, tool_error(stderr))
    status, _, _ = run_tool("verify", "--base", "0x20000000", *pack_words(files), records)
    assert vantrel.verify(records, boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000,
                          base=0x20000000).status == status


# ---- Notes as warnings ----------------------------------------------------------


def test_packs_note_on_a_text_third_image_is_warned_and_kept(files, tmp_path):
    third = tmp_path / "notes.txt"
    third.write_bytes(b"this third image is only text\n" * 200)
    words = ["--app2", files["app2"], "--app2-addr", "0x11020000", "--third", third, "--third-addr", "0x11030000"]
    status, _, stderr = run_tool("pack", "-o", tmp_path / "flash.bin", *pack_words(files, *words))
    assert status == 0 and tool_notes(stderr)
    with pytest.warns(vantrel.VantrelWarning) as caught:
        image = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000, app2=files["app2"],
                             app2_address=0x11020000, third=third, third_address=0x11030000)
    assert [str(w.message) for w in caught] == tool_notes(stderr) == image.warnings
    assert caught[0].filename == __file__  # told where the call was made


def test_verifys_note_on_sectors_no_record_covers_is_warned_and_kept(files, tmp_path):
    app1 = bytearray(noise(20000, 23))
    app1[0x2000:0x3000] = b"\xff" * 0x1000
    program = tmp_path / "app1-one.bin"
    program.write_bytes(bytes(app1))
    records = tmp_path / "one.hex"
    words = ["--boot2", files["boot2"], "--app1", program, *ADDRESS]
    assert run_tool("pack", "--omit-erased", "-o", records, *words)[0] == 0
    status, _, stderr = run_tool("verify", *words, records)
    assert status == 0 and any("erase the image's whole range" in note for note in tool_notes(stderr))
    with pytest.warns(vantrel.VantrelWarning) as caught:
        verified = vantrel.verify(records, boot2=files["boot2"], app1=program, app1_address=0x11003000)
    assert verified.matches and [str(w.message) for w in caught] == tool_notes(stderr) == verified.warnings


def test_unpacks_not_extracted_note_is_warned_and_kept(files, tmp_path):
    whole = tmp_path / "flash.bin"
    assert run_tool("pack", "-o", whole, *pack_words(files))[0] == 0
    cut = tmp_path / "cut.bin"
    cut.write_bytes(whole.read_bytes()[:0x6000])
    status, _, stderr = run_tool("unpack", "-d", tmp_path / "parts", cut)
    assert any(note.startswith("not extracted: ") for note in tool_notes(stderr))
    with pytest.warns(vantrel.VantrelWarning) as caught:
        unpacked = vantrel.unpack(cut)
    assert unpacked.status == status
    assert [str(w.message) for w in caught] == tool_notes(stderr) == unpacked.warnings


# ---- Errors that pickle --------------------------------------------------------------


def test_errors_pickle_with_their_status_message_and_option():
    for error in (vantrel.VantrelError("--app1-addr 'x' is not hexadecimal", 2, "--app1-addr"),
                  vantrel.VantrelFileError("cannot open APP1 file 'a': No such file or directory", 2, "--app1")):
        back = pickle.loads(pickle.dumps(error))
        assert type(back) is type(error) and str(back) == str(error)
        assert (back.status, back.message, back.option) == (error.status, error.message, error.option)


def test_a_refusal_in_a_worker_process_reaches_the_caller(files, tmp_path):
    missing = str(tmp_path / "missing.bin")
    status, _, stderr = run_tool("info", missing)
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        refused = pool.submit(vantrel.pack, boot2=files["boot2"].read_bytes(), app1=files["app1"].read_bytes(),
                              app1_address="11003000")
        with pytest.raises(vantrel.VantrelError) as error:
            refused.result(timeout=60)
        assert error.value.status == 2 and error.value.option == "--app1-addr"
        with pytest.raises(vantrel.VantrelFileError) as error:
            pool.submit(vantrel.inspect, missing).result(timeout=60)
        assert (error.value.status, error.value.message) == (status, tool_error(stderr))
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        with pytest.raises(vantrel.VantrelError) as error:
            pool.map_async(vantrel.inspect, [b"not an image", missing]).get(timeout=60)
        assert error.value.status == 2


# ---- Files through the library ------------------------------------------------------


def test_a_name_that_is_no_utf8_is_packed_and_named(files, tmp_path):
    folder = os.fsencode(tmp_path)
    raw = folder + b"/app1-\xff\xfe.bin"
    with open(raw, "wb") as out:
        out.write(files["app1"].read_bytes())
    expected = tmp_path / "expected.bin"
    assert run_tool("pack", "-o", expected, "--boot2", files["boot2"], "--app1", raw, *ADDRESS)[0] == 0
    for given in (os.fsdecode(raw), pathlib.Path(os.fsdecode(raw))):
        image = vantrel.pack(boot2=files["boot2"], app1=given, app1_address=0x11003000)
        assert image.data == expected.read_bytes()
        image.save(folder + b"/out-\xff.hex")
        assert run_tool("info", folder + b"/out-\xff.hex")[0] == 0
    missing = folder + b"/gone-\xff.bin"
    status, _, stderr = run_tool("pack", "-o", expected, "--boot2", files["boot2"], "--app1", missing, *ADDRESS)
    with pytest.raises(vantrel.VantrelFileError) as refused:
        vantrel.pack(boot2=files["boot2"], app1=os.fsdecode(missing), app1_address=0x11003000)
    assert (refused.value.status, refused.value.message) == (status, tool_error(stderr))


def special_files(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    folder = tmp_path / "folder"
    folder.mkdir()
    return {"missing": tmp_path / "missing.bin", "directory": folder, "fifo": fifo, "device": pathlib.Path("/dev/zero")}


# Each in a process of its own: a FIFO opened by Python would wait for a
# writer for ever, /dev/zero read whole would fill the memory.
CHILD = """
import json, resource, sys, vantrel
kind, words = sys.argv[1], sys.argv[2:]
try:
    if kind == "pack":
        vantrel.pack(boot2=words[0], app1=words[1], app1_address=0x11003000)
    else:
        vantrel.inspect(words[0])
    print(json.dumps(None))
except vantrel.VantrelError as refused:
    print(json.dumps({"type": type(refused).__name__, "os": isinstance(refused, OSError), "status": refused.status,
                      "message": refused.message,
                      "kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))
"""


@pytest.mark.parametrize("kind", ["missing", "directory", "fifo", "device"])
@pytest.mark.parametrize("role", ["input", "image"])
def test_a_file_that_is_no_regular_file_or_missing_is_refused_as_the_command_line_refuses_it(
        files, tmp_path, kind, role):
    path = special_files(tmp_path)[kind]
    if role == "input":
        status, _, stderr = run_tool("pack", "-o", tmp_path / "flash.bin", "--boot2", files["boot2"], "--app1", path,
                                     *ADDRESS)
        argv = ["pack", str(files["boot2"]), str(path)]
    else:
        status, _, stderr = run_tool("info", path)
        argv = ["inspect", str(path)]
    done = subprocess.run([sys.executable, "-c", CHILD, *argv], capture_output=True, timeout=60,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr.decode()
    refused = json.loads(done.stdout)
    assert refused and (refused["status"], refused["message"]) == (status, tool_error(stderr))
    assert refused["type"] == "VantrelFileError" and refused["os"]
    assert refused["kib"] < 256 * 1024  # refused before anything was read


SHRINKING = """
import json, os, sys, threading, time, vantrel
boot2, app1 = sys.argv[1], sys.argv[2]
size = 192 << 20
outcomes = []
for attempt in range(12):
    with open(app1, "wb") as out:
        out.truncate(size)
    cut = threading.Timer(0.002 * attempt, os.truncate, (app1, 4096 * 3))
    cut.start()
    try:
        vantrel.pack(boot2=boot2, app1=app1, app1_address=0x11003000)
        outcomes.append(None)
    except vantrel.VantrelError as refused:
        outcomes.append([type(refused).__name__, refused.status, refused.message])
    cut.join()
print(json.dumps(outcomes))
"""


def test_a_file_that_shrinks_while_it_is_read_is_refused_without_a_crash(files, tmp_path):
    app1 = tmp_path / "shrinking.bin"
    done = subprocess.run([sys.executable, "-c", SHRINKING, str(files["boot2"]), str(app1)], capture_output=True,
                          timeout=120, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, (done.returncode, done.stderr.decode())  # no SIGBUS
    outcomes = json.loads(done.stdout)
    shrunk = [o for o in outcomes if o is not None and "changed" in o[2]]
    assert shrunk, outcomes  # some attempt cut the file while the library read it
    for kind, status, message in shrunk:
        assert kind == "VantrelFileError" and status in (1, 2) and f"APP1 file '{app1}'" in message


# ---- Ctrl-C ------------------------------------------------------------------------

INTERRUPTED = """
import gc, json, os, signal, sys, threading, time, vantrel
boot2, app1 = sys.argv[1], sys.argv[2]
def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
def call():
    return vantrel.pack(boot2=boot2, app1=app1, app1_address=0x11003000)
timings = []
for _ in range(2):
    start = time.monotonic()
    image = call()
    timings.append(time.monotonic() - start)
size = len(image)
del image
gc.collect()
before = resident()
whole = min(timings)
threading.Timer(whole / 5, os.kill, (os.getpid(), signal.SIGINT)).start()
start = time.monotonic()
try:
    call()
    interrupted = None
except KeyboardInterrupt:
    interrupted = time.monotonic() - start
# The call given up ends on its thread, which frees what it made.
deadline = time.monotonic() + 30
while threading.active_count() > 1 and time.monotonic() < deadline:
    time.sleep(0.01)
gc.collect()
print(json.dumps({"whole": whole, "interrupted": interrupted, "size": size, "grown": resident() - before,
                  "threads": threading.active_count()}))
"""


def test_ctrl_c_interrupts_a_long_pack_and_frees_its_result(files, tmp_path):
    app1 = tmp_path / "large.bin"
    with open(app1, "wb") as out:
        out.truncate(192 << 20)
    done = subprocess.run([sys.executable, "-c", INTERRUPTED, str(files["boot2"]), str(app1)], capture_output=True,
                          timeout=120, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr.decode()
    figures = json.loads(done.stdout)
    assert figures["interrupted"] is not None, figures
    assert figures["interrupted"] < figures["whole"] * 0.8, figures  # not when the call was done
    assert figures["threads"] == 1, figures
    assert figures["grown"] < figures["size"] / 2, figures  # the image the call made is freed
