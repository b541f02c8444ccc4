"""The Python package's own ways beside the table of front-end cases
(tests/cases), which holds its answers to vantrel_image's: the forms bytes
come in, records through to_ihex and to_srec, the verdicts as properties,
unpack's parts, threads, types and the documented examples. VANTREL_IMAGE
names the program."""

import json
import os
import pathlib
import subprocess
import threading
import warnings

import pytest

import vantrel
from conftest import noise, run_tool, tool_error

# The layouts packed, as keyword arguments and as vantrel_image's options.
LAYOUTS = {
    "one program": ({"app1_address": 0x11003000}, ["--app1-addr", "0x11003000"]),
    "statuses and padding": ({"app1_address": 0x11003000, "app1_status": 7, "pad_to": "1M"},
                             ["--app1-addr", "0x11003000", "--app1-status", "7", "--pad-to", "1M"]),
    "two programs and a third image": (
        {"app1_address": 0x11003000, "app2": "app2", "app2_address": 0x11020000, "third": "third",
         "third_address": 0x11030000},
        ["--app1-addr", "0x11003000", "--app2", "app2", "--app2-addr", "0x11020000", "--third", "third",
         "--third-addr", "0x11030000"]),
}


def layout(files, name):
    keywords, options = LAYOUTS[name]
    keywords = {k: (str(files[v]) if v in files else v) for k, v in keywords.items()}
    options = [str(files[o]) if o in files else o for o in options]
    keywords.update(boot2=str(files["boot2"]), app1=str(files["app1"]))
    options += ["--boot2", str(files["boot2"]), "--app1", str(files["app1"])]
    return keywords, options


@pytest.mark.parametrize("name", sorted(LAYOUTS))
def test_every_form_of_bytes_packs_what_the_path_packs(files, name):
    # That a path packs vantrel_image's image, report and map is the table of
    # front-end cases' (tests/cases); here, the forms a caller holds bytes in.
    keywords, _ = layout(files, name)
    from_paths = vantrel.pack(**keywords)
    held = dict(keywords)
    held["boot2"] = bytearray(files["boot2"].read_bytes())
    held["app1"] = memoryview(files["app1"].read_bytes())
    assert vantrel.pack(**held).data == from_paths.data
    held["app1"] = pathlib.Path(files["app1"])
    assert bytes(vantrel.pack(**held)) == from_paths.data


@pytest.mark.parametrize("keyword,suffix,options", [
    ("ihex", "hex", []),
    ("srec", "srec", ["--base", "0x10000000"]),
    ("ihex", "hex", ["--omit-erased"]),
])
def test_records_are_the_command_lines(files, tmp_path, keyword, suffix, options):
    keywords, inputs = layout(files, "two programs and a third image")
    output = tmp_path / f"flash.{suffix}"
    assert run_tool("pack", "-o", output, *options, *inputs)[0] == 0
    image = vantrel.pack(**keywords)
    base = 0x10000000 if "--base" in options else None
    convert = image.to_ihex if keyword == "ihex" else image.to_srec
    assert convert(base=base, omit_erased="--omit-erased" in options) == output.read_bytes()


@pytest.fixture
def packed(files, tmp_path):
    """An image packed by vantrel_image from every input, and its options."""
    keywords, options = layout(files, "two programs and a third image")
    output = tmp_path / "flash.bin"
    assert run_tool("pack", "-o", output, *options)[0] == 0
    return output, keywords, options


def damaged_copy(path, tmp_path):
    data = bytearray(path.read_bytes())
    data[0x4000] ^= 0xFF  # inside APP1: its checksum no longer holds
    copy = tmp_path / "damaged.bin"
    copy.write_bytes(data)
    return copy


def test_verdicts_are_spelt_as_properties(packed, tmp_path):
    # The statuses, messages and reports are the table's; here, how Python
    # spells them.
    image, keywords, _ = packed
    damaged = damaged_copy(image, tmp_path)
    assert vantrel.inspect(image).valid and vantrel.inspect(image).verdict == ""
    inspection = vantrel.inspect(damaged)
    assert not inspection.valid and inspection.status == 1 and inspection.verdict.endswith("(1 problem)")
    assert inspection.svg.startswith("<?xml") or inspection.svg.startswith("<svg")
    assert vantrel.diff(image, image).matches and bool(vantrel.diff(image, image))
    assert not vantrel.diff(image.read_bytes(), bytearray(damaged.read_bytes()))
    assert not vantrel.verify(damaged, **keywords).matches
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.verify(image, boot2=keywords["boot2"], app1=keywords["app1"])
    assert refused.value.status == 2 and refused.value.option == "--app1-addr"


def test_unpack_gives_the_files_unpack_writes(packed, tmp_path):
    image, _, _ = packed
    directory = tmp_path / "parts"
    assert run_tool("unpack", "-d", directory, image)[0] == 0
    unpacked = vantrel.unpack(image.read_bytes())
    assert unpacked.parts == {p.name: p.read_bytes() for p in sorted(directory.iterdir())}
    assert list(unpacked.parts) == ["boot2.bin", "app1.bin", "app2.bin", "third.bin"]


def test_an_image_packed_here_is_taken_by_every_call(packed):
    image, keywords, _ = packed
    built = vantrel.pack(**keywords)
    assert vantrel.inspect(built).valid
    assert vantrel.diff(built, image).matches
    assert vantrel.verify(built, **keywords).matches
    assert vantrel.inspect(built.data[:]).valid


def test_the_version_is_the_command_lines():
    _, stdout, _ = run_tool("--version")
    assert stdout.decode().split() == ["vantrel_image", vantrel.library_version()]
    assert vantrel.__version__ == vantrel.library_version()


def test_threads_pack_at_once_without_sharing(files):
    keywords, _ = layout(files, "two programs and a third image")
    expected = bytes(vantrel.pack(**keywords).data)
    results = [None] * 8

    def work(index):
        results[index] = bytes(vantrel.pack(**keywords).data) == expected and vantrel.inspect(expected).valid

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [True] * len(results)


def test_the_package_is_typed():
    assert (pathlib.Path(vantrel.__file__).parent / "py.typed").is_file()


def documented_examples():
    """Every ```python block of the README and the guide."""
    source = pathlib.Path(os.environ["VANTREL_SOURCE_DIR"])
    for document in ("README.md", "docs/guide.md", "python/README.md"):
        lines = (source / document).read_text(encoding="utf-8").splitlines()
        for number, line in enumerate(lines, 1):
            if line == "```python":
                end = lines.index("```", number)
                yield pytest.param("\n".join(lines[number:end]) + "\n", id=f"{document}:{number}")


@pytest.mark.parametrize("code", list(documented_examples()))
def test_documented_examples_run(tmp_path, code):
    (tmp_path / "boot2.bin").write_bytes(noise(6000, 1))
    (tmp_path / "app1.bin").write_bytes(noise(20000, 2))
    done = subprocess.run([__import__("sys").executable, "-c", code], cwd=tmp_path, capture_output=True,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr.decode()
    expected = tmp_path / "expected.hex"
    assert run_tool("pack", "-o", expected, "--boot2", tmp_path / "boot2.bin", "--app1", tmp_path / "app1.bin",
                    "--app1-addr", "0x11003000")[0] == 0
    assert (tmp_path / "flash.hex").read_bytes() == expected.read_bytes()


def test_a_large_file_is_packed_as_the_command_line_packs_it(files, tmp_path):
    # A path the library reads itself, by the command line's rules.
    large = tmp_path / "large.bin"
    large.write_bytes(noise((1 << 20) + 5, 9))
    output = tmp_path / "flash.bin"
    assert run_tool("pack", "-o", output, "--boot2", files["boot2"], "--app1", large,
                    "--app1-addr", "0x11003000")[0] == 0
    assert vantrel.pack(boot2=files["boot2"], app1=large, app1_address=0x11003000).data == output.read_bytes()


# ---- edit ---------------------------------------------------------------------


def test_edit_of_bytes_a_result_and_a_path_is_the_command_lines(packed, tmp_path):
    # That a path edits as vantrel_image does is the table's; here, the
    # forms the image and a new part come in, and what the result holds.
    image, keywords, _ = packed
    output = tmp_path / "edited.bin"
    status, stdout, _ = run_tool("edit", "--json", image, "--app2-status", "0", "--app1", keywords["app2"],
                                 "-o", output)
    assert status == 0
    app2 = pathlib.Path(keywords["app2"])
    for given in (image, str(image), image.read_bytes(), bytearray(image.read_bytes()), vantrel.pack(**keywords)):
        for part in (app2, app2.read_bytes()):
            edited = vantrel.edit(given, app2_status=0, app1=part, output=output)
            assert edited.data == output.read_bytes() and edited.image == edited.data
            if isinstance(given, (str, pathlib.Path)):  # bytes are named otherwise in the report
                assert edited.report == json.loads(stdout)
    assert vantrel.inspect(edited).valid


def test_edit_keeps_the_image_form_and_saves_by_edits_rule(packed, tmp_path):
    image, keywords, options = packed
    records = tmp_path / "flash.hex"
    assert run_tool("pack", "-o", records, "--base", "0x10000000", *options)[0] == 0
    edited = vantrel.edit(records.read_bytes(), no_app2=True)
    reference = tmp_path / "reference.hex"
    assert run_tool("pack", "-o", reference, "--base", "0x10000000", "--boot2", keywords["boot2"],
                    "--app1", keywords["app1"], "--app1-addr", "0x11003000")[0] == 0
    # Intel HEX at the image's base, whatever the path's name does not say.
    assert edited.data == reference.read_bytes()
    edited.save(tmp_path / "saved")
    assert (tmp_path / "saved").read_bytes() == reference.read_bytes()
    edited.save(tmp_path / "saved.bin")
    assert (tmp_path / "saved.bin").read_bytes() == edited.image
    assert vantrel.edit(records, no_app2=True, format="bin").data == edited.image


def test_edit_refusals_raise_with_the_command_lines_status_and_message(packed, files, tmp_path):
    image, _, _ = packed
    damaged = damaged_copy(image, tmp_path)
    large = tmp_path / "large.bin"
    large.write_bytes(noise(120000, 5))
    output = tmp_path / "out.bin"
    refusals = [
        (damaged, {"app2_status": 0}, ["--app2-status", "0"]),  # its parts do not give it back
        (image, {"app1": large}, ["--app1", large]),  # APP1 grown into APP2
        (image, {"app1_status": "seven"}, ["--app1-status", "seven"]),  # a mistake of the request
    ]
    for given, keywords, words in refusals:
        status, _, stderr = run_tool("edit", given, *words, "-o", output)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", vantrel.VantrelWarning)
            with pytest.raises(vantrel.VantrelError) as refused:
                vantrel.edit(given, output=output, **keywords)
        assert (refused.value.status, refused.value.message) == (status, tool_error(stderr))
        assert status in (1, 2) and not output.exists()
    one = vantrel.pack(boot2=files["boot2"], app1=files["app1"], app1_address=0x11003000)
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.edit(one, app2_status=0)
    assert refused.value.status == 2 and refused.value.option == "--app2-status"
    with pytest.raises(TypeError):
        vantrel.edit(image, no_app2="yes")
    with pytest.raises(TypeError):
        vantrel.edit(image, dry_run=True)


# ---- --only, diff --changed and apply ------------------------------------------------
# That each answers as vantrel_image does for paths is the table's; here, how
# Python spells the parts, the records diff keeps and the images apply takes.


def test_only_takes_a_part_or_a_sequence_of_parts(packed, tmp_path):
    image, keywords, options = packed
    for parts in (["app2"], ["app1", "third"]):
        words = [w for part in parts for w in ("--only", part)]
        expected = tmp_path / "expected.hex"
        status, _, stderr = run_tool("pack", "-o", expected, *words, *options)
        assert status == 0
        for given in ([parts[0]] if len(parts) == 1 else []) + [parts, tuple(parts)]:
            with pytest.warns(vantrel.VantrelWarning) as caught:
                built = vantrel.pack(only=given, output="expected.hex", **keywords)
            assert [str(w.message) for w in caught] == built.warnings and len(built.warnings) == 1
            built.save(tmp_path / "saved.hex")
            assert (tmp_path / "saved.hex").read_bytes() == expected.read_bytes()
        edited = tmp_path / "edited.hex"
        assert run_tool("edit", image, "--app2-status", "0", *words, "-o", edited)[0] == 0
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", vantrel.VantrelWarning)
            assert vantrel.edit(image, app2_status=0, only=parts, output=edited).data == edited.read_bytes()
    for wrong in (b"app2", 2, ["app2", 3]):
        with pytest.raises(TypeError, match="only"):
            vantrel.pack(only=wrong, output="x.hex", **keywords)
    with pytest.raises(ValueError, match="only"):
        vantrel.pack(only=[], output="x.hex", **keywords)


def test_verify_only_compares_only_those_parts(packed, files, tmp_path):
    image, keywords, options = packed
    # A read-back whose APP2 (at 0x20000) holds other bytes than the ones packed.
    changed = tmp_path / "changed.bin"
    data = bytearray(image.read_bytes())
    data[0x20100] ^= 1
    changed.write_bytes(bytes(data))
    for parts, wanted in (("app1", True), (["app1", "third"], True), ("app2", False)):
        words = [w for part in ([parts] if isinstance(parts, str) else parts) for w in ("--only", part)]
        status, _, stderr = run_tool("verify", *options, *words, changed)
        with pytest.warns(vantrel.VantrelWarning):
            verified = vantrel.verify(changed.read_bytes(), name=str(changed), only=parts, **keywords)
        assert verified.matches is wanted and verified.status == status
        assert verified.warnings == [line.split(": ", 2)[2] for line in stderr.splitlines()
                                     if line.startswith("vantrel_image: note: ")]


@pytest.fixture
def changed_pair(packed, tmp_path):
    """The image packed, one with APP2's status changed, and the records
    `vantrel_image diff --changed` writes of the change."""
    old, keywords, _ = packed
    new = tmp_path / "new.bin"
    assert run_tool("edit", old, "--app2-status", "0", "-o", new)[0] == 0
    records = tmp_path / "reference" / "update.hex"
    records.parent.mkdir()
    status, stdout, _ = run_tool("diff", "--json", old, new, "--changed", records)
    assert status == 1
    return old, new, records, json.loads(stdout)


def test_diff_keeps_the_changed_records_until_saved(changed_pair, tmp_path, monkeypatch):
    old, new, records, report = changed_pair
    monkeypatch.chdir(tmp_path)
    changes = vantrel.diff(old, new, changed="update.hex")
    assert isinstance(changes, vantrel.Changes) and isinstance(changes, vantrel.Comparison)
    assert changes.status == 1 and not changes.matches
    assert changes.data == records.read_bytes() == bytes(changes) and len(changes) == len(changes.data)
    assert not (tmp_path / "update.hex").exists()  # named, not written
    expected = dict(report["changed"], file="update.hex")
    assert changes.report["changed"] == expected and report["changed"]["file"] == str(records)
    changes.save(tmp_path / "saved.hex")
    assert (tmp_path / "saved.hex").read_bytes() == records.read_bytes()
    srec = tmp_path / "reference" / "update"
    assert run_tool("diff", old, new, "--changed", srec, "--format", "srec")[0] == 1
    assert vantrel.diff(old.read_bytes(), new.read_bytes(), changed="update", format="srec").data == srec.read_bytes()
    plain = vantrel.diff(old, new)
    assert type(plain) is vantrel.Comparison and not hasattr(plain, "save") and "changed" not in plain.report
    same = vantrel.diff(old, old, changed="none.hex")
    assert same.matches and same.report["changed"]["count"] == 0


def test_apply_of_the_changed_records_over_the_old_image_gives_the_new_one(changed_pair, packed, tmp_path):
    old, new, records, _ = changed_pair
    _, keywords, _ = packed
    changes = vantrel.diff(old, new, changed="update.hex")
    for image in (old, str(old), old.read_bytes(), vantrel.pack(**keywords)):
        for given in (changes, changes.data, records):
            applied = vantrel.apply(image, given)
            assert applied.data == new.read_bytes() and applied.image == applied.data
    output = tmp_path / "applied.bin"
    status, stdout, _ = run_tool("apply", "--json", old, records, "-o", output)
    assert status == 0 and output.read_bytes() == new.read_bytes()
    output.unlink()
    applied = vantrel.apply(old, records, output=output)
    assert applied.report == json.loads(stdout) and not output.exists()  # named, not written
    applied.save(output)
    assert output.read_bytes() == new.read_bytes()
    as_records = tmp_path / "applied.srec"
    assert run_tool("apply", old, records, "-o", as_records)[0] == 0
    assert vantrel.apply(old, changes, output="applied.srec").data == as_records.read_bytes()
    assert vantrel.apply(old, changes, format="srec").data == as_records.read_bytes()


def test_refusals_of_only_and_apply_raise_with_the_command_lines_status_and_message(packed, files, tmp_path):
    image, keywords, options = packed
    status, _, stderr = run_tool("pack", "-o", tmp_path / "x.bin", "--only", "app2", *options)
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.pack(only="app2", **keywords)
    assert (refused.value.status, refused.value.message, refused.value.option) == (status, tool_error(stderr),
                                                                                  "--only")
    status, _, stderr = run_tool("pack", "-o", tmp_path / "x.hex", "--only", "app3", *options)
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.pack(only=["app2", "app3"], output="x.hex", **keywords)
    assert (refused.value.status, refused.value.message) == (status, tool_error(stderr)) and status == 2
    # Records of APP2's sectors past the end of an image of one program.
    small = tmp_path / "small.bin"
    assert run_tool("pack", "-o", small, "--boot2", files["boot2"], "--app1", files["app1"],
                    "--app1-addr", "0x11003000")[0] == 0
    update = tmp_path / "update.hex"
    assert run_tool("pack", "-o", update, "--only", "app2", *options)[0] == 0
    output = tmp_path / "out.bin"
    status, _, stderr = run_tool("apply", small, update, "-o", output)
    assert status == 1 and not output.exists()
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.apply(small, update, output=output)
    assert (refused.value.status, refused.value.message, refused.value.option) == (status, tool_error(stderr),
                                                                                  "--grow")
    assert run_tool("apply", small, update, "--grow", "-o", output)[0] == 0
    assert vantrel.apply(small.read_bytes(), update.read_bytes(), grow=True).data == output.read_bytes()
    with pytest.raises(TypeError):
        vantrel.apply(small, update, grow="yes")
    with pytest.raises(TypeError):
        vantrel.apply(small, update, only="app2")


def test_crc32_gives_the_check_value_and_continues_a_running_value():
    assert vantrel.crc32(b"123456789") == 0x2DFD2D88
    assert vantrel.crc32(b"") == 0 and vantrel.crc32(b"", 0x12345678) == 0x12345678
    data = noise(100003, 9)
    whole = vantrel.crc32(data)
    for split in (0, 1, 64, 4097, len(data)):
        assert vantrel.crc32(data[split:], vantrel.crc32(data[:split])) == whole, split
    # Every bytes-like form gives the same value.
    assert vantrel.crc32(bytearray(data)) == whole
    assert vantrel.crc32(memoryview(data)) == whole
    assert vantrel.crc32(memoryview(data)[::2]) == vantrel.crc32(data[::2])


def test_crc32_of_a_programs_stored_bytes_is_the_acheck_info_reads(packed):
    image, keywords, _ = packed
    status, stdout, _ = run_tool("info", "--json", image)
    assert status == 0
    entry = json.loads(stdout)["boot_message"]["entries"][0]["A"]
    data = image.read_bytes()
    stored = data[entry["AAddr"]:entry["AAddr"] + entry["ALen"]]
    assert vantrel.crc32(stored) == entry["ACheck"]["stored"]
    # A result of this package is bytes too: its checksum is the file's.
    assert vantrel.crc32(vantrel.pack(**keywords)) == vantrel.crc32(data)


@pytest.mark.parametrize("data, crc, error", [
    ("app1.bin", 0, TypeError),  # a path: the checksum is of bytes only
    (b"abc", -1, ValueError),
    (b"abc", 1 << 32, ValueError),
    (b"abc", "0", TypeError),
    (b"abc", True, TypeError),
])
def test_crc32_refuses_what_is_not_bytes_or_a_32_bit_value(data, crc, error):
    with pytest.raises(error):
        vantrel.crc32(data, crc)
