"""The binding to libvantrel: its C functions, requests and results."""

from __future__ import annotations

import ctypes
import mmap
import os
import stat
from typing import Any, List, Optional, Tuple

# The library sits beside this file in the package; VANTREL_LIBRARY names
# another (a build tree's) for the tests.
_LIBRARY_NAME = "libvantrel.so.1"

PACK, INSPECT, UNPACK, DIFF, VERIFY, CONVERT = range(6)

_c_size_p = ctypes.POINTER(ctypes.c_size_t)


def _load() -> ctypes.CDLL:
    path = os.environ.get("VANTREL_LIBRARY") or os.path.join(os.path.dirname(os.path.abspath(__file__)), _LIBRARY_NAME)
    lib = ctypes.CDLL(path)
    prototypes = {
        "vantrel_version": (ctypes.c_char_p, []),
        "vantrel_request_new": (ctypes.c_void_p, [ctypes.c_int]),
        "vantrel_request_free": (None, [ctypes.c_void_p]),
        "vantrel_request_set": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]),
        "vantrel_request_input": (
            ctypes.c_int,
            [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t],
        ),
        "vantrel_request_image": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t]),
        "vantrel_run": (ctypes.c_void_p, [ctypes.c_void_p]),
        "vantrel_result_free": (None, [ctypes.c_void_p]),
        "vantrel_result_status": (ctypes.c_int, [ctypes.c_void_p]),
        "vantrel_result_message": (ctypes.c_char_p, [ctypes.c_void_p]),
        "vantrel_result_warning_count": (ctypes.c_size_t, [ctypes.c_void_p]),
        "vantrel_result_warning": (ctypes.c_char_p, [ctypes.c_void_p, ctypes.c_size_t]),
        "vantrel_result_json": (ctypes.c_char_p, [ctypes.c_void_p]),
        "vantrel_result_text": (ctypes.c_char_p, [ctypes.c_void_p]),
        "vantrel_result_svg": (ctypes.c_char_p, [ctypes.c_void_p]),
        "vantrel_result_data": (ctypes.c_void_p, [ctypes.c_void_p, _c_size_p]),
        "vantrel_result_image": (ctypes.c_void_p, [ctypes.c_void_p, _c_size_p]),
        "vantrel_result_part_count": (ctypes.c_size_t, [ctypes.c_void_p]),
        "vantrel_result_part_name": (ctypes.c_char_p, [ctypes.c_void_p, ctypes.c_size_t]),
        "vantrel_result_part_data": (ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_size_t, _c_size_p]),
    }
    for name, (restype, argtypes) in prototypes.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


lib = _load()


def _text(raw: Optional[bytes]) -> str:
    return raw.decode("utf-8", "replace") if raw else ""


class Bytes:
    """Bytes in memory as the library takes them: an address and a size, and
    whatever keeps the memory alive while the request runs."""

    def __init__(self, address: int, size: int, keep: Any) -> None:
        self.address = address
        self.size = size
        self.keep = keep


def bytes_in_memory(value: Any) -> Bytes:
    """The address of a bytes-like value's bytes, without copying them where
    the buffer allows it."""
    if isinstance(value, bytes):
        pointer = ctypes.c_char_p(value)  # points into the bytes object itself
        return Bytes(ctypes.cast(pointer, ctypes.c_void_p).value or 0, len(value), (value, pointer))
    view = value if isinstance(value, memoryview) else memoryview(value)
    if view.c_contiguous:
        if not view.readonly:
            array = (ctypes.c_ubyte * view.nbytes).from_buffer(view)
            return Bytes(ctypes.addressof(array), view.nbytes, (view, array))
        owner = view.obj
        if isinstance(owner, bytes) and view.nbytes == len(owner):
            return bytes_in_memory(owner)
        if isinstance(owner, ctypes.Array) and view.nbytes == ctypes.sizeof(owner):
            return Bytes(ctypes.addressof(owner), view.nbytes, (view, owner))
    return bytes_in_memory(view.tobytes())


# Files from this size on are mapped rather than read: the library copies
# their bytes straight from the system's cache into the image.
_MAPPED_FILE = 1 << 20


def file_in_memory(path: str) -> Bytes:
    """A file's bytes: read whole, or for a large regular file mapped (a
    private mapping: nothing is copied until the library reads it)."""
    with open(path, "rb") as file:
        status = os.fstat(file.fileno())
        if stat.S_ISREG(status.st_mode) and status.st_size >= _MAPPED_FILE:
            mapped = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_COPY)
            array = (ctypes.c_ubyte * len(mapped)).from_buffer(mapped)
            return Bytes(ctypes.addressof(array), len(mapped), (mapped, array))
        return bytes_in_memory(file.read())


class Request:
    """A request of libvantrel, freed when it goes."""

    def __init__(self, command: int) -> None:
        self.handle = lib.vantrel_request_new(command)
        if not self.handle:
            raise MemoryError("no memory for a request")
        self.kept: List[Bytes] = []

    def __del__(self) -> None:
        if getattr(self, "handle", None):
            lib.vantrel_request_free(self.handle)
            self.handle = None

    def set(self, option: str, value: Optional[str] = None) -> None:
        encoded = None if value is None else os.fsencode(value) if isinstance(value, os.PathLike) else value.encode()
        self._check(lib.vantrel_request_set(self.handle, option.encode(), encoded))

    def input(self, option: str, name: str, data: Bytes) -> None:
        self.kept.append(data)
        self._check(lib.vantrel_request_input(self.handle, option.encode(), name.encode(), data.address, data.size))

    def image(self, name: str, data: Bytes) -> None:
        self.kept.append(data)
        self._check(lib.vantrel_request_image(self.handle, name.encode(), data.address, data.size))

    def run(self) -> "Result":
        handle = lib.vantrel_run(self.handle)
        if not handle:
            raise MemoryError("no memory for a result")
        return Result(handle)

    @staticmethod
    def _check(status: int) -> None:
        if status == 1:
            raise MemoryError("no memory for the request")
        if status != 0:
            raise ValueError("the library refused the request")


class Result:
    """A result of libvantrel, freed when it goes (and every view of its
    bytes with it)."""

    def __init__(self, handle: int) -> None:
        self.handle = handle

    def __del__(self) -> None:
        if getattr(self, "handle", None):
            lib.vantrel_result_free(self.handle)
            self.handle = None

    @property
    def status(self) -> int:
        return int(lib.vantrel_result_status(self.handle))

    @property
    def message(self) -> str:
        return _text(lib.vantrel_result_message(self.handle))

    @property
    def warnings(self) -> List[str]:
        count = lib.vantrel_result_warning_count(self.handle)
        return [_text(lib.vantrel_result_warning(self.handle, i)) for i in range(count)]

    def json(self) -> str:
        return _text(lib.vantrel_result_json(self.handle))

    def text(self) -> str:
        return _text(lib.vantrel_result_text(self.handle))

    def svg(self) -> str:
        return _text(lib.vantrel_result_svg(self.handle))

    def _view(self, address: Optional[int], size: int) -> memoryview:
        """The result's bytes as a read-only view that keeps the result alive:
        not a copy."""
        if not address or size == 0:
            return memoryview(b"")
        array = (ctypes.c_ubyte * size).from_address(address)
        array._vantrel_result = self  # type: ignore[attr-defined]
        return memoryview(array).cast("B").toreadonly()

    def data(self) -> memoryview:
        size = ctypes.c_size_t()
        address = lib.vantrel_result_data(self.handle, ctypes.byref(size))
        return self._view(address, size.value)

    def image(self) -> memoryview:
        size = ctypes.c_size_t()
        address = lib.vantrel_result_image(self.handle, ctypes.byref(size))
        return self._view(address, size.value)

    def parts(self) -> List[Tuple[str, bytes]]:
        parts = []
        for index in range(lib.vantrel_result_part_count(self.handle)):
            size = ctypes.c_size_t()
            address = lib.vantrel_result_part_data(self.handle, index, ctypes.byref(size))
            data = ctypes.string_at(address, size.value) if address and size.value else b""
            parts.append((_text(lib.vantrel_result_part_name(self.handle, index)), data))
        return parts


def version() -> str:
    return _text(lib.vantrel_version())
