"""The binding to libvantrel: its C functions, its option table, requests and
results. Files are the library's business: a path is handed to it as the
bytes the system names the file by, and it opens, sizes, reads and writes
the file by vantrel_image's rules."""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Callable, Dict, List, NamedTuple, Optional, Tuple

# The library sits beside this file in the package; VANTREL_LIBRARY names
# another (a build tree's) for the tests.
_LIBRARY_NAME = "libvantrel.so.1"

PACK, INSPECT, UNPACK, DIFF, VERIFY, CONVERT, EDIT, APPLY = range(8)
COMMANDS = {"pack": PACK, "inspect": INSPECT, "unpack": UNPACK, "diff": DIFF, "verify": VERIFY, "convert": CONVERT,
            "edit": EDIT, "apply": APPLY}
SAVE_DRY_RUN = 1
SAVE_RELEASE = 2

_c_size_p = ctypes.POINTER(ctypes.c_size_t)
_request_p = ctypes.c_void_p
_result_p = ctypes.c_void_p

_PROTOTYPES = {
    "vantrel_version": (ctypes.c_char_p, []),
    "vantrel_request_new": (_request_p, [ctypes.c_int]),
    "vantrel_request_free": (None, [_request_p]),
    "vantrel_request_set": (ctypes.c_int, [_request_p, ctypes.c_char_p, ctypes.c_char_p]),
    "vantrel_request_input": (
        ctypes.c_int,
        [_request_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t],
    ),
    "vantrel_request_input_file": (ctypes.c_int, [_request_p, ctypes.c_char_p, ctypes.c_char_p]),
    "vantrel_request_image": (ctypes.c_int, [_request_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t]),
    "vantrel_request_image_file": (ctypes.c_int, [_request_p, ctypes.c_char_p]),
    "vantrel_run": (_result_p, [_request_p]),
    "vantrel_result_free": (None, [_result_p]),
    "vantrel_result_status": (ctypes.c_int, [_result_p]),
    "vantrel_result_message": (ctypes.c_char_p, [_result_p]),
    "vantrel_result_option": (ctypes.c_char_p, [_result_p]),
    "vantrel_result_warning_count": (ctypes.c_size_t, [_result_p]),
    "vantrel_result_warning": (ctypes.c_char_p, [_result_p, ctypes.c_size_t]),
    "vantrel_result_json": (ctypes.c_char_p, [_result_p]),
    "vantrel_result_text": (ctypes.c_char_p, [_result_p]),
    "vantrel_result_svg": (ctypes.c_char_p, [_result_p]),
    "vantrel_result_data": (ctypes.c_void_p, [_result_p, _c_size_p]),
    "vantrel_result_image": (ctypes.c_void_p, [_result_p, _c_size_p]),
    "vantrel_result_save": (_result_p, [_result_p, ctypes.c_char_p, ctypes.c_uint]),
    "vantrel_result_part_count": (ctypes.c_size_t, [_result_p]),
    "vantrel_result_part_name": (ctypes.c_char_p, [_result_p, ctypes.c_size_t]),
    "vantrel_result_part_data": (ctypes.c_void_p, [_result_p, ctypes.c_size_t, _c_size_p]),
    "vantrel_option_count": (ctypes.c_size_t, []),
    "vantrel_option_name": (ctypes.c_char_p, [ctypes.c_size_t]),
    "vantrel_option_value": (ctypes.c_char_p, [ctypes.c_size_t]),
    "vantrel_option_choices": (ctypes.c_char_p, [ctypes.c_size_t]),
    "vantrel_option_commands": (ctypes.c_uint, [ctypes.c_size_t]),
    "vantrel_crc32": (ctypes.c_uint32, [ctypes.c_uint32, ctypes.c_void_p, ctypes.c_size_t]),
}


def _load() -> ctypes.CDLL:
    path = os.environ.get("VANTREL_LIBRARY") or os.path.join(os.path.dirname(os.path.abspath(__file__)), _LIBRARY_NAME)
    lib = ctypes.CDLL(path)
    for name, (restype, argtypes) in _PROTOTYPES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


lib = _load()


def _text(raw: Optional[bytes]) -> str:
    # A file's name that is not UTF-8 keeps its bytes, as \xff, the way
    # vantrel_image shows them.
    return raw.decode("utf-8", "backslashreplace") if raw else ""


# ---- The option table ----------------------------------------------------------


class Option(NamedTuple):
    """One row of the library's option table."""

    name: str  # "--app1-addr"
    value: str  # "none", "file", "directory", "address", "status", "format", "part", ...
    choices: Tuple[str, ...]  # the words a list value may be; () for the others
    commands: int  # bits: 1 << PACK, 1 << INSPECT, ...

    @property
    def keyword(self) -> str:
        return keyword_of(self.name)

    def taken_by(self, command: int) -> bool:
        return bool(self.commands & (1 << command))


def keyword_of(option: str) -> str:
    """The Python keyword of an option: its name without "--", "-addr" at its
    end spelt "_address", every other "-" spelt "_" ("--app1-addr" is
    app1_address, "--pad-to" pad_to)."""
    name = option[2:] if option.startswith("--") else option
    if name.endswith("-addr"):
        name = name[: -len("-addr")] + "-address"
    return name.replace("-", "_")


def _option_table() -> Tuple[Option, ...]:
    rows = []
    for index in range(lib.vantrel_option_count()):
        rows.append(Option(
            _text(lib.vantrel_option_name(index)),
            _text(lib.vantrel_option_value(index)),
            tuple(_text(lib.vantrel_option_choices(index)).split()),
            int(lib.vantrel_option_commands(index)),
        ))
    return tuple(rows)


OPTIONS: Tuple[Option, ...] = _option_table()
#: Each option by its Python keyword.
BY_KEYWORD: Dict[str, Option] = {row.keyword: row for row in OPTIONS}


# ---- Calls that may take long ----------------------------------------------------


def _interruptible(call: Callable[[], Optional[int]], free: Callable[[int], None]) -> Optional[int]:
    """Makes `call` (which returns a handle that `free` frees) on a thread of
    its own while this thread waits in short joins, so that Ctrl-C (a signal,
    which Python handles on the main thread only) raises KeyboardInterrupt at
    once rather than when the library is done. A call given up that way frees
    what it made when it returns; the request it runs on stays alive with the
    thread until then."""
    if threading.current_thread() is not threading.main_thread():
        return call()  # no signal is handled here: nothing to wait for
    lock = threading.Lock()
    outcome: List[Any] = []
    abandoned = [False]

    def work() -> None:
        try:
            handle: Any = call()
        except BaseException as error:  # a ctypes failure: given to the caller
            handle = error
        with lock:
            if not abandoned[0]:
                outcome.append(handle)
            elif isinstance(handle, int) and handle:
                free(handle)

    worker = threading.Thread(target=work, name="vantrel call", daemon=True)
    worker.start()
    try:
        while worker.is_alive():
            worker.join(0.05)
    except BaseException:
        with lock:
            abandoned[0] = True
            for handle in outcome:
                if isinstance(handle, int) and handle:
                    free(handle)
            outcome.clear()
        raise
    handle = outcome[0]
    if isinstance(handle, BaseException):
        raise handle
    return handle


def _free_result(handle: int) -> None:
    lib.vantrel_result_free(handle)


# ---- Requests and results --------------------------------------------------------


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
    return bytes_in_memory(view.tobytes())


class Request:
    """A request of libvantrel, freed when it goes."""

    def __init__(self, command: int) -> None:
        self.handle = lib.vantrel_request_new(command)
        if not self.handle:
            raise MemoryError("no memory for a request")
        self.kept: List[Any] = []

    def __del__(self) -> None:
        if getattr(self, "handle", None):
            lib.vantrel_request_free(self.handle)
            self.handle = None

    def set(self, option: str, value: Optional[bytes] = None) -> None:
        self._check(lib.vantrel_request_set(self.handle, option.encode(), value))

    def input(self, option: str, name: Optional[bytes], data: Bytes) -> None:
        self.kept.append(data)
        self._check(lib.vantrel_request_input(self.handle, option.encode(), name, data.address, data.size))

    def input_file(self, option: str, path: bytes) -> None:
        self._check(lib.vantrel_request_input_file(self.handle, option.encode(), path))

    def image(self, name: Optional[bytes], data: Bytes) -> None:
        self.kept.append(data)
        self._check(lib.vantrel_request_image(self.handle, name, data.address, data.size))

    def image_file(self, path: bytes) -> None:
        self._check(lib.vantrel_request_image_file(self.handle, path))

    def run(self) -> "Result":
        handle = _interruptible(lambda: lib.vantrel_run(self.handle), _free_result)
        if not handle:
            raise MemoryError("no memory for a result")
        return Result(handle, self)

    @staticmethod
    def _check(status: int) -> None:
        if status == 1:
            raise MemoryError("no memory for the request")
        if status != 0:
            raise ValueError("the library refused the request")


class Result:
    """A result of libvantrel, freed when it goes. It keeps its request (and
    so the bytes it was given) alive: saving a result may read them again."""

    def __init__(self, handle: int, request: Optional[Request] = None) -> None:
        self.handle = handle
        self.request = request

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
    def option(self) -> str:
        return _text(lib.vantrel_result_option(self.handle))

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

    def _where(self, function: Any) -> Tuple[int, int]:
        size = ctypes.c_size_t()
        address = function(self.handle, ctypes.byref(size))
        return (address or 0), size.value

    def data(self) -> Tuple[int, int]:
        """The address and size of the bytes the command line would write."""
        return self._where(lib.vantrel_result_data)

    def image(self) -> Tuple[int, int]:
        """pack: the address and size of the binary image."""
        return self._where(lib.vantrel_result_image)

    def save(self, path: bytes, flags: int) -> "Result":
        handle = _interruptible(lambda: lib.vantrel_result_save(self.handle, path, flags), _free_result)
        if not handle:
            raise MemoryError("no memory for a result")
        return Result(handle)

    def parts(self) -> List[Tuple[str, bytes]]:
        parts = []
        for index in range(lib.vantrel_result_part_count(self.handle)):
            size = ctypes.c_size_t()
            address = lib.vantrel_result_part_data(self.handle, index, ctypes.byref(size))
            data = ctypes.string_at(address, size.value) if address and size.value else b""
            parts.append((_text(lib.vantrel_result_part_name(self.handle, index)), data))
        return parts


def copy(address: int, size: int) -> bytes:
    """The bytes at `address`, copied once into an immutable bytes object."""
    return ctypes.string_at(address, size) if address and size else b""


def version() -> str:
    return _text(lib.vantrel_version())
