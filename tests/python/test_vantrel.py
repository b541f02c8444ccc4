"""The Python package against vantrel_image: the same inputs must give the
same bytes, reports, verdicts and refusals. VANTREL_IMAGE names the program."""

import json
import os
import pathlib
import subprocess
import threading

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
def test_pack_gives_the_image_and_report_of_the_command_line(files, tmp_path, name):
    keywords, options = layout(files, name)
    output = tmp_path / "flash.bin"
    status, stdout, stderr = run_tool("pack", "-o", output, "--json", *options)
    assert status == 0, stderr
    image = vantrel.pack(output=str(output), **keywords)
    assert image.data == output.read_bytes()
    assert image.report == json.loads(stdout)
    status, stdout, _ = run_tool("pack", "-o", output, *options)
    assert image.map == stdout.decode()
    # The same from the bytes in memory, in each form a caller may hold them.
    held = {k: v for k, v in keywords.items()}
    held["boot2"] = bytearray(files["boot2"].read_bytes())
    held["app1"] = memoryview(files["app1"].read_bytes())
    assert vantrel.pack(**held).data == output.read_bytes()
    held["app1"] = pathlib.Path(files["app1"])
    assert bytes(vantrel.pack(**held)) == output.read_bytes()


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


# Refusals: keyword arguments and the command line's options that make them.
REFUSALS = {
    "no load address for a raw program": ({}, []),
    "a decimal-looking address": ({"app1_address": "11003000"}, ["--app1-addr", "11003000"]),
    "a status above 255": ({"app1_address": 0x11003000, "app1_status": 256},
                           ["--app1-addr", "0x11003000", "--app1-status", "256"]),
    "an address inside boot2's place": ({"app1_address": 0x11000000}, ["--app1-addr", "0x11000000"]),
    "a flash too small": ({"app1_address": 0x11003000, "flash_size": "64K"},
                          ["--app1-addr", "0x11003000", "--flash-size", "64K"]),
    "a third image without APP2": ({"app1_address": 0x11003000, "third": "third"},
                                   ["--app1-addr", "0x11003000", "--third", "third"]),
}


@pytest.mark.parametrize("name", sorted(REFUSALS))
def test_pack_refuses_as_the_command_line_does(files, tmp_path, name):
    keywords, options = REFUSALS[name]
    keywords = {k: (str(files[v]) if v in files else v) for k, v in keywords.items()}
    options = [str(files[o]) if o in files else o for o in options]
    status, _, stderr = run_tool("pack", "-o", tmp_path / "flash.bin", "--boot2", files["boot2"],
                                 "--app1", files["app1"], *options)
    assert status != 0
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.pack(boot2=str(files["boot2"]), app1=str(files["app1"]), **keywords)
    assert (refused.value.status, str(refused.value)) == (status, tool_error(stderr))


def test_a_missing_input_is_named_as_the_command_line_names_it(files, tmp_path):
    missing = tmp_path / "missing.bin"
    status, _, stderr = run_tool("pack", "-o", tmp_path / "flash.bin", "--boot2", files["boot2"],
                                 "--app1", missing, "--app1-addr", "0x11003000")
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.pack(boot2=files["boot2"], app1=missing, app1_address=0x11003000)
    assert (refused.value.status, refused.value.message) == (status, tool_error(stderr))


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


def test_inspect_reports_and_judges_as_info(packed, tmp_path):
    image, _, _ = packed
    for path, expected in ((image, 0), (damaged_copy(image, tmp_path), 1)):
        status, stdout, stderr = run_tool("info", "--json", path)
        assert status == expected
        inspection = vantrel.inspect(path)
        assert inspection.status == status and inspection.valid == (status == 0)
        assert inspection.report == json.loads(stdout)
        assert inspection.text == run_tool("info", path)[1].decode()
        assert inspection.verdict == (tool_error(stderr) if status else "")
        assert inspection.svg.startswith("<?xml") or inspection.svg.startswith("<svg")


def test_inspect_reads_records_with_a_base(packed, tmp_path):
    image, keywords, _ = packed
    hex_file = tmp_path / "flash.hex"
    hex_file.write_bytes(vantrel.pack(**keywords).to_ihex(base=0x20000000))
    status, stdout, _ = run_tool("info", "--json", "--base", "0x20000000", hex_file)
    assert vantrel.inspect(hex_file, base=0x20000000).report == json.loads(stdout)


@pytest.mark.parametrize("content", [b"", b"\x7fELF" + bytes(60), b"hello\n" * 100])
def test_what_cannot_be_an_image_is_refused_in_infos_words(tmp_path, content):
    path = tmp_path / "not-an-image.bin"
    path.write_bytes(content)
    status, _, stderr = run_tool("info", path)
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.inspect(str(path))
    assert (refused.value.status, str(refused.value)) == (status, tool_error(stderr))


def test_unpack_gives_the_files_unpack_writes(packed, tmp_path):
    image, _, _ = packed
    directory = tmp_path / "parts"
    assert run_tool("unpack", "-d", directory, image)[0] == 0
    unpacked = vantrel.unpack(image.read_bytes())
    assert unpacked.parts == {p.name: p.read_bytes() for p in sorted(directory.iterdir())}
    assert list(unpacked.parts) == ["boot2.bin", "app1.bin", "app2.bin", "third.bin"]


def test_diff_compares_as_the_command_line(packed, tmp_path):
    image, _, _ = packed
    damaged = damaged_copy(image, tmp_path)
    for a, b in ((image, image), (image, damaged)):
        status, stdout, _ = run_tool("diff", "--json", a, b)
        compared = vantrel.diff(str(a), str(b))
        assert (compared.status, compared.matches) == (status, status == 0)
        assert compared.report == json.loads(stdout)
        assert compared.text == run_tool("diff", a, b)[1].decode()
    assert vantrel.diff(image.read_bytes(), bytearray(damaged.read_bytes())).status == 1


def test_verify_judges_as_the_command_line(packed, tmp_path):
    image, keywords, options = packed
    read_back = tmp_path / "read-back.bin"
    read_back.write_bytes(image.read_bytes() + b"\xff" * 8192)
    for path in (image, read_back, damaged_copy(image, tmp_path)):
        status, stdout, stderr = run_tool("verify", "--json", *options, path)
        verified = vantrel.verify(str(path), **keywords)
        assert verified.status == status
        assert verified.report == json.loads(stdout)
        assert verified.verdict == (tool_error(stderr) if status else "")


def test_verify_raises_when_pack_refuses_the_inputs(packed, files):
    image, _, _ = packed
    status, _, stderr = run_tool("verify", "--boot2", files["boot2"], "--app1", files["app1"], image)
    with pytest.raises(vantrel.VantrelError) as refused:
        vantrel.verify(image, boot2=files["boot2"], app1=files["app1"])
    assert (refused.value.status, str(refused.value)) == (status, tool_error(stderr))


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
