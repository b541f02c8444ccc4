"""Pack, inspect, unpack, compare and verify download images in memory.

The package binds libvantrel, the library vantrel_image is built on: the
same requests give the same images, reports, verdicts and refusals.

    import vantrel
    image = vantrel.pack(boot2="boot2.bin", app1="app1.bin", app1_address=0x11003000)
    open("flash.hex", "wb").write(image.to_ihex())
"""

from __future__ import annotations

import json
import os
from typing import Any, Dict, List, Optional, Union

from . import _native

__all__ = [
    "Comparison",
    "Image",
    "Inspection",
    "Unpacked",
    "VantrelError",
    "diff",
    "inspect",
    "library_version",
    "pack",
    "unpack",
    "verify",
]

__version__ = "1.1.0"

#: What every call takes as bytes: the bytes themselves, or a file's path.
Input = Union[bytes, bytearray, memoryview, "Image", str, "os.PathLike[str]"]
#: An address, a status or a size: a number, or text as the command line takes it ("0x11003000", "4M").
Number = Union[int, str]


class VantrelError(Exception):
    """A refusal, with vantrel_image's message and the status it ends with
    for the same request (1 refused, 2 a mistake in the request or an input
    that cannot be read)."""

    def __init__(self, message: str, status: int) -> None:
        super().__init__(message)
        self.message = message
        self.status = status


def library_version() -> str:
    """The version of the libvantrel inside the package."""
    return _native.version()


# ---- Inputs -------------------------------------------------------------------


def _is_path(value: Any) -> bool:
    return isinstance(value, (str, os.PathLike))


def _given(value: Input, name: Optional[str], default_name: str, unreadable: str, status: int):
    """The bytes of an input and its name: a path is read here and names itself."""
    if isinstance(value, Image):
        return name or default_name, value._result_bytes()
    if _is_path(value):
        path = os.fsdecode(value)
        try:
            return name or path, _native.file_in_memory(path)
        except OSError as error:
            raise VantrelError(unreadable.format(path=path) + ": " + (error.strerror or str(error)), status) from None
    return name or default_name, _native.bytes_in_memory(value)


def _number(value: Number, address: bool) -> str:
    if isinstance(value, bool) or not isinstance(value, (int, str)):
        raise TypeError(f"expected an int or a str, not {type(value).__name__}")
    if isinstance(value, str):
        return value
    return f"0x{value:x}" if address and value >= 0 else str(value)


# The inputs of pack and verify: keyword, option, role in messages.
_INPUTS = (("boot2", "--boot2", "boot2"), ("app1", "--app1", "APP1"), ("app2", "--app2", "APP2"),
           ("third", "--third", "third image"))


def _pack_request(request: _native.Request, inputs: Dict[str, Any], options: Dict[str, Any], status: int) -> None:
    """Pack's inputs and options; an input that cannot be read fails with `status`."""
    for keyword, option, role in _INPUTS:
        value = inputs.get(keyword)
        if value is not None:
            name, data = _given(value, None, keyword, "cannot open " + role + " file '{path}'", status)
            request.input(option, name, data)
    for keyword, value in options.items():
        if value is None or value is False:
            continue
        option = "--" + keyword.replace("_address", "_addr").replace("_", "-")
        if value is True:
            request.set(option)
        elif keyword.endswith("_address"):
            request.set(option, _number(value, True))
        elif keyword.endswith(("_status", "size", "_to")):
            request.set(option, _number(value, False))
        else:
            request.set(option, os.fsdecode(value))


def _run(request: _native.Request, failing: int) -> _native.Result:
    """Runs the request; a status of `failing` or above raises."""
    result = request.run()
    if result.status >= failing:
        raise VantrelError(result.message, result.status)
    return result


# ---- Results ------------------------------------------------------------------


class Image:
    """A download image that pack built.

    `data` is the image's bytes: a read-only view of the library's own buffer,
    not a copy (bytes(image.data) makes one). `report` is what
    `vantrel_image pack --json` prints, as Python objects; `map` the map it
    prints without --json."""

    def __init__(self, result: _native.Result) -> None:
        self._result = result
        self.data: memoryview = result.image()
        self._report: Optional[Dict[str, Any]] = None

    def __len__(self) -> int:
        return len(self.data)

    def __bytes__(self) -> bytes:
        return self.data.tobytes()

    def __repr__(self) -> str:
        return f"<vantrel.Image of {len(self.data)} bytes>"

    def _result_bytes(self) -> _native.Bytes:
        return _native.bytes_in_memory(self.data)

    @property
    def report(self) -> Dict[str, Any]:
        if self._report is None:
            self._report = json.loads(self._result.json())
        return self._report

    @property
    def map(self) -> str:
        return self._result.text()

    def _records(self, keyword: str, base: Optional[Number], omit_erased: bool) -> bytes:
        request = _native.Request(_native.CONVERT)
        request.image("image", self._result_bytes())
        request.set("--format", keyword)
        if base is not None:
            request.set("--base", _number(base, True))
        if omit_erased:
            request.set("--omit-erased")
        return _run(request, 1).data().tobytes()

    def to_ihex(self, base: Optional[Number] = None, omit_erased: bool = False) -> bytes:
        """The image as Intel HEX, its first byte at `base` (0x11000000 by
        default): the bytes `vantrel_image pack -o flash.hex` writes."""
        return self._records("ihex", base, omit_erased)

    def to_srec(self, base: Optional[Number] = None, omit_erased: bool = False) -> bytes:
        """The image as S-records, as `vantrel_image pack -o flash.srec` writes them."""
        return self._records("srec", base, omit_erased)


class Inspection:
    """What `vantrel_image info` tells of an image: `status` (0 valid, 1 an
    image with problems), `valid`, `report` (info --json as Python objects),
    `text` (info's report), `svg` (info --svg's map) and `verdict` (the line
    info ends with when the image is not valid, else "")."""

    def __init__(self, result: _native.Result) -> None:
        self._result = result
        self.status: int = result.status
        self.verdict: str = result.message
        self.warnings: List[str] = result.warnings
        self._report: Optional[Dict[str, Any]] = None

    @property
    def valid(self) -> bool:
        return self.status == 0

    @property
    def report(self) -> Dict[str, Any]:
        if self._report is None:
            self._report = json.loads(self._result.json())
        return self._report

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
    their names ("boot2.bin", "app1.bin", ...) with their bytes, in order."""

    def __init__(self, result: _native.Result) -> None:
        super().__init__(result)
        self.parts: Dict[str, bytes] = dict(result.parts())


class Comparison:
    """What `vantrel_image diff` or `verify` tells: `status` (0 the images
    match, 1 they differ), `matches`, `report` (--json as Python objects),
    `text` (the report without --json) and, for verify, `verdict`."""

    def __init__(self, result: _native.Result) -> None:
        self._result = result
        self.status: int = result.status
        self.verdict: str = result.message
        self.text: str = result.text()
        self._report: Optional[Dict[str, Any]] = None

    @property
    def matches(self) -> bool:
        return self.status == 0

    def __bool__(self) -> bool:
        return self.matches

    @property
    def report(self) -> Dict[str, Any]:
        if self._report is None:
            self._report = json.loads(self._result.json())
        return self._report

    def __repr__(self) -> str:
        return f"<vantrel.Comparison {'match' if self.matches else 'differ'}>"


# ---- The commands ---------------------------------------------------------------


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
    output: Optional[str] = None,
) -> Image:
    """Packs the image `vantrel_image pack` packs from the same inputs and
    options (each keyword is its option: app1_address is --app1-addr; formats
    are "auto", "raw", "elf", "ihex" or "srec"). `output` only names the
    image in its report ("flash.bin" when not given). Raises VantrelError
    with pack's message and status when pack refuses."""
    request = _native.Request(_native.PACK)
    _pack_request(
        request,
        {"boot2": boot2, "app1": app1, "app2": app2, "third": third},
        {
            "boot2_format": boot2_format,
            "app1_address": app1_address, "app1_status": app1_status, "app1_format": app1_format,
            "app2_address": app2_address, "app2_status": app2_status, "app2_format": app2_format,
            "third_address": third_address, "third_format": third_format,
            "flash_size": flash_size, "pad_to": pad_to,
        },
        1,
    )
    if output is not None:
        request.set("--output", os.fsdecode(output))
    # The image itself, whatever the name says: to_ihex and to_srec give records.
    request.set("--format", "bin")
    return Image(_run(request, 1))


def _inspection(command: int, data: Input, base: Optional[Number], name: Optional[str]) -> _native.Result:
    request = _native.Request(command)
    shown, given = _given(data, name, "image", "{path}", 2)
    request.image(shown, given)
    if base is not None:
        request.set("--base", _number(base, True))
    return _run(request, 2)


def inspect(data: Input, *, base: Optional[Number] = None, name: Optional[str] = None) -> Inspection:
    """Inspects an image (its bytes, Intel HEX or S-records; `base` the
    address of byte 0 for records) as `vantrel_image info` does. An image with
    problems is reported, not raised; bytes that cannot be an image at all
    raise VantrelError with info's message."""
    return Inspection(_inspection(_native.INSPECT, data, base, name))


def unpack(data: Input, *, base: Optional[Number] = None, name: Optional[str] = None) -> Unpacked:
    """The files `vantrel_image unpack` writes, in memory, with info's report."""
    return Unpacked(_inspection(_native.UNPACK, data, base, name))


def diff(a: Input, b: Input, *, names: Optional[List[str]] = None) -> Comparison:
    """Compares two images as `vantrel_image diff A B` does."""
    request = _native.Request(_native.DIFF)
    for index, (value, default) in enumerate(((a, "A"), (b, "B"))):
        shown, given = _given(value, names[index] if names else None, default, "{path}", 2)
        request.image(shown, given)
    return Comparison(_run(request, 2))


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
    name: Optional[str] = None,
) -> Comparison:
    """Checks that `image` (or a read-back of the whole flash: then 0xFF after
    it) is the image these inputs give, as `vantrel_image verify` does. A
    mismatch is a Comparison whose `matches` is False; pack's refusal of the
    inputs raises VantrelError."""
    request = _native.Request(_native.VERIFY)
    _pack_request(
        request,
        {"boot2": boot2, "app1": app1, "app2": app2, "third": third},
        {
            "boot2_format": boot2_format,
            "app1_address": app1_address, "app1_status": app1_status, "app1_format": app1_format,
            "app2_address": app2_address, "app2_status": app2_status, "app2_format": app2_format,
            "third_address": third_address, "third_format": third_format,
        },
        2,
    )
    shown, given = _given(image, name, "image", "{path}", 2)
    request.image(shown, given)
    return Comparison(_run(request, 2))
