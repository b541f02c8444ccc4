"""Pack, inspect, unpack, compare, verify, edit and convert download images,
and lay the records of what changed over an image.

The package binds libvantrel, the library vantrel_image is built on: the
same requests give the same images, reports, verdicts, notes and refusals.
Files given by path are opened, read and written by the library, by
vantrel_image's own rules.

    import vantrel
    image = vantrel.pack(boot2="boot2.bin", app1="app1.bin", app1_address=0x11003000)
    image.save("flash.hex")
"""

from __future__ import annotations

import json
import operator
import os
import sys
import warnings as _warnings
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

from . import _native

__all__ = [
    "Changes",
    "Comparison",
    "Converted",
    "Edited",
    "Image",
    "Inspection",
    "Unpacked",
    "VantrelError",
    "VantrelFileError",
    "VantrelWarning",
    "apply",
    "convert",
    "crc32",
    "diff",
    "edit",
    "inspect",
    "library_version",
    "pack",
    "unpack",
    "verify",
]

__version__ = "1.1.0"

#: A file's name: text, the system's bytes, or a path object.
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
#: What every call takes as an image or an input: its bytes, a result of
#: this package, or a file's path (str or a path object; bytes are bytes).
Input = Union[bytes, bytearray, memoryview, "Image", "Converted", "Edited", str, "os.PathLike[str]", "os.PathLike[bytes]"]
#: An address, a status or a size: a number, or text as the command line takes it ("0x11003000", "4M").
Number = Union[int, str]
#: Parts of an image, as --only names them: "boot2", "app1", "app2", "third",
#: one alone or a sequence of them.
Parts = Union[str, Sequence[str]]


# ---- Failures and notes -----------------------------------------------------------


class VantrelError(Exception):
    """A refusal: vantrel_image's message (its text), the status it ends with
    for the same request (1 refused, 2 a mistake in the request or an input
    that cannot be read) and the option the refusal stands at ("--app1-addr";
    "" when none). It survives pickling, as a refusal in a worker process
    must."""

    def __init__(self, message: str, status: int, option: str = "") -> None:
        super().__init__(message)
        self.message = message
        self.status = status
        self.option = option

    def __str__(self) -> str:
        return self.message

    def __reduce__(self) -> Tuple[Any, Tuple[str, int, str]]:
        return type(self), (self.message, self.status, self.option)


class VantrelFileError(VantrelError, OSError):
    """A file that cannot be opened, read or written: a missing or unreadable
    input or image, one that is no regular file or that changed while it was
    read, an output that cannot be written. Also an OSError, whose errno is
    None: the message is the command line's."""


class VantrelWarning(UserWarning):
    """A note vantrel_image prints beside its result ("note: ..."): each is
    given to warnings.warn and kept in the result's `warnings`."""


# A failure is a file's when its message says so in the command line's words:
# the phrases of the library's file layer, and of nothing else.
_FILE_FAILURES = ("cannot open", "cannot read", "cannot write", "is not a regular file", "while it was read",
                  "changed after its size was taken", "short read of")


def _failure(result: _native.Result) -> VantrelError:
    message = result.message
    kind = VantrelFileError if any(phrase in message for phrase in _FILE_FAILURES) else VantrelError
    return kind(message, result.status, result.option)


def library_version() -> str:
    """The version of the libvantrel inside the package."""
    return _native.version()


def crc32(data: Union[bytes, bytearray, memoryview, "Image", "Converted", "Edited"], crc: int = 0) -> int:
    """The image's own checksum of `data` (bytes, or a result's bytes), as
    each program's ACheck holds it: CRC-32 with the IEEE 802.3 polynomial,
    reflected, nothing inverted. `crc` is the running value, 0 for a new
    checksum, or the last result to continue it over the next piece.
    Check value: vantrel.crc32(b"123456789") == 0x2DFD2D88.
    """
    if isinstance(crc, bool) or not isinstance(crc, int):
        raise TypeError(f"crc takes an int, not {type(crc).__name__}")
    if not 0 <= crc <= 0xFFFFFFFF:
        raise ValueError(f"crc must be from 0 to 0xFFFFFFFF, not {crc}")
    if _is_path(data):
        raise TypeError(f"crc32 takes bytes or a result, not {type(data).__name__}")
    held = _held_bytes(data, "crc32")
    return int(_native.lib.vantrel_crc32(crc, held.address or None, held.size))


# ---- Values, as the library takes them ----------------------------------------------


def _text(value: Any, keyword: str) -> bytes:
    if not isinstance(value, str):
        raise TypeError(f"{keyword} takes a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{keyword} has an embedded null character")
    return value.encode()


def _path(value: Any, keyword: str) -> bytes:
    """A file's name as the system takes it (any bytes but 0, not only UTF-8)."""
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError(f"{keyword} takes a path (str, bytes or os.PathLike), not {type(value).__name__}")
    path = os.fsencode(value)
    if b"\0" in path:
        raise ValueError(f"{keyword} has an embedded null character")
    return path


def _number(value: Any, kind: str, keyword: str) -> bytes:
    """An address, status or size: an int (never a bool), or text as typed."""
    if isinstance(value, str):
        return _text(value, keyword)
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError(f"{keyword} takes an int or a str, not {type(value).__name__}")
    number = operator.index(value)
    return (f"0x{number:x}" if kind == "address" and number >= 0 else str(number)).encode()


def _flag(value: Any, keyword: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{keyword} takes a bool, not {type(value).__name__}")
    return value


def _is_input(row: _native.Option) -> bool:
    """pack's and verify's inputs: the file options verify takes."""
    return row.value == "file" and row.taken_by(_native.VERIFY)


def _give(request: _native.Request, command: int, keywords: Dict[str, Any]) -> None:
    """Each keyword given (not None) as its option of the library's table."""
    for keyword, value in keywords.items():
        row = _native.BY_KEYWORD.get(keyword)
        if row is None or not row.taken_by(command):
            raise TypeError(f"unexpected keyword argument {keyword!r}")
        if value is None:
            continue
        if row.value == "none":
            if _flag(value, keyword):
                request.set(row.name)
        elif _is_input(row):
            _give_input(request, row.name, value, keyword)
        elif row.value == "file":
            request.set(row.name, _path(value, keyword))
        elif row.value in ("address", "status", "size"):
            request.set(row.name, _number(value, row.value, keyword))
        elif row.value == "part":
            for part in _parts(value, keyword):
                request.set(row.name, part)
        else:
            request.set(row.name, _text(value, keyword))


def _parts(value: Any, keyword: str) -> List[bytes]:
    """A part's name, or a sequence of them: each given as its own option,
    as the command line repeats --only."""
    if isinstance(value, str):
        return [_text(value, keyword)]
    if isinstance(value, (bytes, bytearray)) or not isinstance(value, Sequence):
        raise TypeError(f"{keyword} takes a part's name or a sequence of them, not {type(value).__name__}")
    if not value:
        raise ValueError(f"{keyword} names no part")
    return [_text(part, keyword) for part in value]


def _is_path(value: Any) -> bool:
    return isinstance(value, (str, os.PathLike))


def _held_bytes(value: Any, keyword: str) -> _native.Bytes:
    if isinstance(value, _Held):
        return value._bytes()
    try:
        return _native.bytes_in_memory(value)
    except TypeError:
        raise TypeError(f"{keyword} takes bytes, a result or a path, not {type(value).__name__}") from None


def _give_input(request: _native.Request, option: str, value: Any, keyword: str) -> None:
    if _is_path(value):
        request.input_file(option, _path(value, keyword))
    else:
        request.input(option, None, _held_bytes(value, keyword))


def _give_image(request: _native.Request, value: Any, name: Optional[str], keyword: str) -> None:
    if _is_path(value):
        if name is not None:
            raise TypeError(f"a path names itself: {keyword} given as a path takes no name")
        request.image_file(_path(value, keyword))
    else:
        request.image(None if name is None else _text(name, "name"), _held_bytes(value, keyword))


def _run(request: _native.Request, failing: int, stacklevel: int = 3) -> _native.Result:
    """Runs the request: its notes are warned of; a status of `failing` or
    above raises."""
    result = request.run()
    for note in result.warnings:
        _warnings.warn(note, VantrelWarning, stacklevel=stacklevel)
    if result.status >= failing:
        raise _failure(result)
    return result


# ---- Results ------------------------------------------------------------------


def _references_of_a_temporary() -> Tuple[int, int]:
    """How many references sys.getrefcount sees on `self` inside a method
    called on a temporary, and on an object a variable also holds: where the
    two differ, a method can tell that nothing will reach its object after
    it returns (as `pack(...).save(path)`). Equal (an interpreter that counts
    otherwise, or none) turns the telling off."""

    class Probe:
        def count(self) -> int:
            return sys.getrefcount(self)

    if not hasattr(sys, "getrefcount"):
        return (0, 0)
    held = Probe()
    return (Probe().count(), held.count())


_TEMPORARY_REFERENCES, _HELD_REFERENCES = _references_of_a_temporary()


class _Held:
    """A result whose bytes the library holds: saved from there, copied out
    once when asked for."""

    _result: _native.Result
    _copy: Optional[bytes] = None

    def _where(self) -> Tuple[int, int]:
        return self._result.data()

    def _bytes(self) -> _native.Bytes:
        address, size = self._where()
        return _native.Bytes(address, size, self._result)

    @property
    def data(self) -> bytes:
        """The bytes, copied once from the library into an immutable bytes
        object (nothing is copied until this is first asked for)."""
        if self._copy is None:
            self._copy = _native.copy(*self._where())
        return self._copy

    def __len__(self) -> int:
        return self._where()[1]

    def __bytes__(self) -> bytes:
        return self.data

    def save(self, path: Path, *, dry_run: bool = False) -> None:
        """Writes the bytes to `path` as `vantrel_image pack -o PATH` writes
        its output: replaced whole or left as it was (mode, owner and hard
        links kept; a device or FIFO written through; a symbolic link's
        target written; a read-only file refused). With dry_run, checks
        only. A file that cannot be written raises VantrelFileError."""
        flags = _native.SAVE_DRY_RUN if _flag(dry_run, "dry_run") else 0
        # Nothing can reach an object saved as a temporary once save returns
        # (`vantrel.pack(...).save(path)`): its image then goes back to the
        # system as it is written, as pack -o's does. A copy already made
        # stays, and so does a report already read.
        if (not flags and self._copy is None and _TEMPORARY_REFERENCES < _HELD_REFERENCES
                and sys.getrefcount(self) <= _TEMPORARY_REFERENCES):
            flags |= _native.SAVE_RELEASE
        saved = self._result.save(_path(path, "path"), flags)
        if saved.status != 0:
            raise _failure(saved)


class _Reported:
    """A result with --json's report, parsed into Python objects when first
    asked for."""

    _result: _native.Result
    _report: Optional[Dict[str, Any]] = None

    @property
    def report(self) -> Dict[str, Any]:
        if self._report is None:
            self._report = json.loads(self._result.json())
        return self._report


class Image(_Reported, _Held):
    """A download image that pack built.

    `data` is the image's bytes (binary, whatever form save writes), `report`
    what `vantrel_image pack --json` prints, as Python objects, `map` the map
    it prints without --json, `warnings` pack's notes. save(path) writes the
    image in the form the path's name (or pack's format) asks for."""

    def __init__(self, result: _native.Result, notes: List[str]) -> None:
        self._result = result
        self.warnings: List[str] = notes

    def _where(self) -> Tuple[int, int]:
        return self._result.image()

    def __repr__(self) -> str:
        return f"<vantrel.Image of {len(self)} bytes>"

    @property
    def map(self) -> str:
        return self._result.text()

    def to_ihex(self, base: Optional[Number] = None, omit_erased: bool = False) -> bytes:
        """The image as Intel HEX, its first byte at `base` (0x11000000 by
        default): the bytes `vantrel_image pack -o flash.hex` writes."""
        return convert(self, format="ihex", base=base, omit_erased=omit_erased).data

    def to_srec(self, base: Optional[Number] = None, omit_erased: bool = False) -> bytes:
        """The image as S-records, as `vantrel_image pack -o flash.srec` writes them."""
        return convert(self, format="srec", base=base, omit_erased=omit_erased).data


class Converted(_Held):
    """An image turned into another form by convert: `data`, its bytes,
    `warnings`, and save(path), which writes them."""

    def __init__(self, result: _native.Result, notes: List[str]) -> None:
        self._result = result
        self.warnings: List[str] = notes

    def __repr__(self) -> str:
        return f"<vantrel.Converted of {len(self)} bytes>"


class Edited(_Reported, Converted):
    """An image that edit changed, or that apply laid records over: `data`,
    the bytes `vantrel_image edit -o OUT` (or `apply ... -o OUT`) writes (in
    the image's own form unless `format` or `output` asks for another),
    `image`, the binary image, `report` and `text`, diff's report between
    the image given (A) and the result (B), as --json's Python objects and as
    text, `warnings`, and save(path), which writes it by edit's rule: the
    form `format` or the path's name asks for, else the image's own."""

    _image: Optional[bytes] = None

    def __init__(self, result: _native.Result, notes: List[str]) -> None:
        super().__init__(result, notes)
        self.text: str = result.text()

    @property
    def image(self) -> bytes:
        """The binary image, copied once from the library when first asked for."""
        if self._image is None:
            self._image = _native.copy(*self._result.image())
        return self._image

    def __repr__(self) -> str:
        return f"<vantrel.Edited of {len(self)} bytes>"


class Inspection(_Reported):
    """What `vantrel_image info` tells of an image: `status` (0 valid, 1 an
    image with problems), `valid`, `report` (info --json as Python objects),
    `text` (info's report), `svg` (info --svg's map), `verdict` (the line
    info ends with when the image is not valid, else "") and `warnings`."""

    def __init__(self, result: _native.Result, notes: List[str]) -> None:
        self._result = result
        self.status: int = result.status
        self.verdict: str = result.message
        self.warnings: List[str] = notes

    @property
    def valid(self) -> bool:
        return self.status == 0

    @property
    def text(self) -> str:
        return self._result.text()

    @property
    def svg(self) -> str:
        return self._result.svg()

    def __repr__(self) -> str:
        return f"<vantrel.Inspection {'valid' if self.valid else self.verdict}>"


class Unpacked(Inspection):
    """An inspection with the files `vantrel_image unpack` writes: `parts`,
    their names ("boot2.bin", "app1.bin", ...) with their bytes, in order;
    what is not extracted is in `warnings`."""

    def __init__(self, result: _native.Result, notes: List[str]) -> None:
        super().__init__(result, notes)
        self.parts: Dict[str, bytes] = dict(result.parts())


class Comparison(_Reported):
    """What `vantrel_image diff` or `verify` tells: `status` (0 the images
    match, 1 they differ), `matches`, `report` (--json as Python objects),
    `text` (the report without --json), `warnings` and, for verify,
    `verdict`."""

    def __init__(self, result: _native.Result, notes: List[str]) -> None:
        self._result = result
        self.status: int = result.status
        self.verdict: str = result.message
        self.text: str = result.text()
        self.warnings: List[str] = notes

    @property
    def matches(self) -> bool:
        return self.status == 0

    def __bool__(self) -> bool:
        return self.matches

    def __repr__(self) -> str:
        return f"<vantrel.Comparison {'match' if self.matches else 'differ'}>"


class Changes(Comparison, _Held):
    """What `vantrel_image diff A B --changed OUT` tells and makes: a
    Comparison whose `report` has the `changed` object, with `data`, the
    records of the sectors where B differs from A (B's bytes, whole sectors,
    as Intel HEX or S-records: OUT's name or `format` says which), also when
    the images differ, and save(path), which writes them as diff writes OUT.
    apply() takes it as its changes."""

    def __repr__(self) -> str:
        return f"<vantrel.Changes {'match' if self.matches else 'differ'}, {len(self)} bytes of records>"


# ---- The commands ---------------------------------------------------------------
# Each keyword is an option of the library's table, spelt by one rule
# (_native.keyword_of): "--app1-addr" is app1_address, "--pad-to" pad_to.
# The options a binding spells otherwise are left out: --dry-run (save's
# dry_run), --directory (unpack's parts), --svg (an inspection's svg), --json
# (every report), --digest (every report's "sha256" and "crc32"), --help and
# --version (library_version), --check-options (vantrel_image's check of a
# build's options before its inputs exist).
NOT_KEYWORDS = frozenset({"--dry-run", "--check-options", "--directory", "--extract", "--svg", "--digest", "--json",
                          "--help", "--version"})


def pack(
    *,
    boot2: Input,
    app1: Input,
    app1_address: Optional[Number] = None,
    app1_status: Optional[Number] = None,
    app1_format: Optional[str] = None,
    app2: Optional[Input] = None,
    app2_address: Optional[Number] = None,
    app2_status: Optional[Number] = None,
    app2_format: Optional[str] = None,
    third: Optional[Input] = None,
    third_address: Optional[Number] = None,
    third_format: Optional[str] = None,
    boot2_format: Optional[str] = None,
    flash_size: Optional[Number] = None,
    pad_to: Optional[Number] = None,
    output: Optional[Path] = None,
    format: Optional[str] = None,
    base: Optional[Number] = None,
    omit_erased: bool = False,
    only: Optional[Parts] = None,
    provenance: Optional[Path] = None,
) -> Image:
    """Packs the image `vantrel_image pack` packs from the same inputs and
    options (each keyword is its option: app1_address is --app1-addr; formats
    are "auto", "raw", "elf", "ihex" or "srec"). `output` names the image in
    its report ("flash.bin" when not given); `format` ("bin", "ihex",
    "srec"), `base` and `omit_erased` are the form save() writes when the
    path's name does not tell it. `only` ("app2", or a sequence of parts)
    makes the records of only those parts' sectors and the boot message's,
    which save() writes (the output must be Intel HEX or S-records; `data`
    stays the binary image). `provenance` names the file save() writes the
    image's provenance statement into (in-toto, SLSA Provenance). Raises
    VantrelError with pack's message and status when pack refuses."""
    keywords = dict(locals())
    request = _native.Request(_native.PACK)
    _give(request, _native.PACK, keywords)
    result = _run(request, 1)
    return Image(result, result.warnings)


def convert(
    data: Input,
    *,
    format: Optional[str] = None,
    base: Optional[Number] = None,
    omit_erased: bool = False,
    output: Optional[Path] = None,
    image_format: Optional[str] = None,
    name: Optional[str] = None,
) -> Converted:
    """Turns an image (its bytes, Intel HEX or S-records, or a path) into
    the form `format` ("bin", "ihex", "srec") or `output`'s name asks for,
    with `base` the address of its first byte in records; `image_format`
    says how to read `data` ("bin", "ihex", "srec" or "auto"). Returns a
    Converted: its `data`, and save(path)."""
    keywords = dict(locals())
    request = _native.Request(_native.CONVERT)
    _give_image(request, keywords.pop("data"), keywords.pop("name"), "data")
    _give(request, _native.CONVERT, keywords)
    result = _run(request, 1)
    return Converted(result, result.warnings)


def edit(
    image: Input,
    *,
    app1_status: Optional[Number] = None,
    app2_status: Optional[Number] = None,
    boot2: Optional[Input] = None,
    boot2_format: Optional[str] = None,
    app1: Optional[Input] = None,
    app1_address: Optional[Number] = None,
    app1_format: Optional[str] = None,
    app2: Optional[Input] = None,
    app2_address: Optional[Number] = None,
    app2_format: Optional[str] = None,
    third: Optional[Input] = None,
    third_address: Optional[Number] = None,
    third_format: Optional[str] = None,
    no_app2: bool = False,
    format: Optional[str] = None,
    base: Optional[Number] = None,
    image_format: Optional[str] = None,
    flash_size: Optional[Number] = None,
    pad_to: Optional[Number] = None,
    omit_erased: bool = False,
    output: Optional[Path] = None,
    only: Optional[Parts] = None,
    provenance: Optional[Path] = None,
    name: Optional[str] = None,
) -> Edited:
    """Changes parts of `image` (its bytes, Intel HEX or S-records, or a
    path) as `vantrel_image edit` does: the image its own parts pack to,
    with a new part's file (boot2, app1, app2, third: bytes, a result or a
    path), address or status put in, or APP2 and the third image dropped
    (no_app2). A part given without its address keeps the image's, without
    its status the entry's. `output` names the result in its report and its
    form (the image's own name when not given); `format`, `base` and
    `omit_erased` are the form of `data` and of what save() writes; `only`,
    as pack's, keeps only those parts' sectors and the boot message's;
    `provenance`, as pack's, the statement save() writes beside the result.
    Raises VantrelError with edit's message and status: 1 when the image
    cannot be changed (its parts do not give it back byte for byte, or pack
    refuses the changed parts), 2 for a mistake in the request."""
    keywords = dict(locals())
    request = _native.Request(_native.EDIT)
    given, shown = keywords.pop("image"), keywords.pop("name")
    _give_image(request, given, shown, "image")
    _give(request, _native.EDIT, keywords)
    result = _run(request, 1)
    return Edited(result, result.warnings)


def _inspection(command: int, data: Input, name: Optional[str], keywords: Dict[str, Any]) -> _native.Result:
    request = _native.Request(command)
    _give_image(request, data, name, "data")
    _give(request, command, keywords)
    return _run(request, 2, stacklevel=4)


def inspect(data: Input, *, base: Optional[Number] = None, image_format: Optional[str] = None,
            name: Optional[str] = None) -> Inspection:
    """Inspects an image (its bytes, Intel HEX or S-records, `base` the
    address of byte 0 for records; `image_format` "bin", "ihex", "srec" or
    "auto") as `vantrel_image info` does. An image with problems is
    reported, not raised; what cannot be an image at all raises VantrelError
    with info's message. `name` names bytes in messages; a path names itself."""
    result = _inspection(_native.INSPECT, data, name, {"base": base, "image_format": image_format})
    return Inspection(result, result.warnings)


def unpack(data: Input, *, base: Optional[Number] = None, image_format: Optional[str] = None,
           name: Optional[str] = None) -> Unpacked:
    """The files `vantrel_image unpack` writes, in memory, with info's report."""
    result = _inspection(_native.UNPACK, data, name, {"base": base, "image_format": image_format})
    return Unpacked(result, result.warnings)


def _two_images(request: _native.Request, images: Tuple[Input, Input], names: Optional[Sequence[str]],
                keywords: Tuple[str, str]) -> None:
    for index, value in enumerate(images):
        _give_image(request, value, names[index] if names else None, keywords[index])


def diff(a: Input, b: Input, *, changed: Optional[Path] = None, format: Optional[str] = None,
         base: Optional[Number] = None, image_format: Optional[str] = None,
         names: Optional[Sequence[str]] = None) -> Comparison:
    """Compares two images as `vantrel_image diff A B` does. With `changed`
    (a file's name: "update.hex"), also makes the records of the sectors
    where B differs from A, in the form its name or `format` ("ihex",
    "srec") asks for, as `diff --changed` does: the result is then a Changes,
    whose `data` are the records and save(path) writes them (nothing is
    written until then)."""
    keywords = dict(locals())
    request = _native.Request(_native.DIFF)
    _two_images(request, (keywords.pop("a"), keywords.pop("b")), keywords.pop("names"), ("a", "b"))
    _give(request, _native.DIFF, keywords)
    result = _run(request, 2)
    return (Comparison if changed is None else Changes)(result, result.warnings)


def verify(
    image: Input,
    *,
    boot2: Input,
    app1: Input,
    app1_address: Optional[Number] = None,
    app1_status: Optional[Number] = None,
    app1_format: Optional[str] = None,
    app2: Optional[Input] = None,
    app2_address: Optional[Number] = None,
    app2_status: Optional[Number] = None,
    app2_format: Optional[str] = None,
    third: Optional[Input] = None,
    third_address: Optional[Number] = None,
    third_format: Optional[str] = None,
    boot2_format: Optional[str] = None,
    base: Optional[Number] = None,
    image_format: Optional[str] = None,
    only: Optional[Parts] = None,
    name: Optional[str] = None,
) -> Comparison:
    """Checks that `image` (or a read-back of the whole flash: then 0xFF after
    it) is the image these inputs give, as `vantrel_image verify` does; with
    `only` ("app2", or a sequence of parts), in only those parts' sectors and
    the boot message's (a warning says the rest was not compared). A
    mismatch is a Comparison whose `matches` is False; pack's refusal of the
    inputs raises VantrelError."""
    keywords = dict(locals())
    request = _native.Request(_native.VERIFY)
    given, shown = keywords.pop("image"), keywords.pop("name")
    _give(request, _native.VERIFY, keywords)
    _give_image(request, given, shown, "image")
    result = _run(request, 2)
    return Comparison(result, result.warnings)


def apply(
    image: Input,
    changes: Input,
    *,
    grow: bool = False,
    format: Optional[str] = None,
    base: Optional[Number] = None,
    omit_erased: bool = False,
    output: Optional[Path] = None,
    image_format: Optional[str] = None,
    names: Optional[Sequence[str]] = None,
) -> Edited:
    """Lays the records of `changes` (Intel HEX or S-records: bytes, a path,
    or diff's Changes) over `image` (its bytes, Intel HEX or S-records, or a
    path) as `vantrel_image apply IMAGE CHANGES` does: what a device that
    holds the image holds once the records are programmed. Records past the
    image's end are refused unless `grow` (0xFF between). `base` is the
    address of the image's first byte in records; `output` names the result
    and its form (the image's own when not given), as do `format` and
    `omit_erased`; `names` name bytes given for the two in messages. Returns
    an Edited whose report is diff's between the image and the result.
    Raises VantrelError with apply's message and status: 1 refused, 2 a
    mistake in the request."""
    keywords = dict(locals())
    request = _native.Request(_native.APPLY)
    _two_images(request, (keywords.pop("image"), keywords.pop("changes")), keywords.pop("names"),
                ("image", "changes"))
    _give(request, _native.APPLY, keywords)
    result = _run(request, 1)
    return Edited(result, result.warnings)
