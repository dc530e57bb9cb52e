"""Module initialisation: the function table, the type ring shared with a
second module of the same kind, and the library's errors."""

import os
import pickle
import pydoc
import re
import subprocess
import sys
import types

import pytest

import kestrane
import kestrane_second
import lib_Kestrane as L

def _surface_operations():
    """The operations of tests/bindings/surface.txt, in table order."""
    path = os.path.join(os.path.dirname(__file__), os.pardir, "surface.txt")
    operations = []
    with open(path, encoding="ascii") as surface:
        for line in surface:
            if line.strip() and not line.startswith("#"):
                operation = line.split("\t")[0]
                if not operations or operations[-1] != operation:
                    operations.append(operation)
    return operations


def _module_functions():
    """The operations, each class's registration function right after the
    last operation of that class."""
    table = _surface_operations()
    for cls in ("Kestrane", "KestraneException", "Peak", "PeakList", "ProfPeak", "Profile"):
        ours = re.compile(r"^(new_|delete_)?%s(_|$)" % cls)
        last = max(i for i, name in enumerate(table) if ours.match(name))
        table.insert(last + 1, cls + "_swigregister")
    return table


TABLE = _module_functions()


def test_the_functions_in_table_order_and_no_constants():
    names = [n for n in vars(L) if not n.startswith("__")]
    functions = [n for n in names if isinstance(getattr(L, n), types.BuiltinFunctionType)]
    assert functions == TABLE
    # Besides the functions only the exception class of library failures.
    assert set(names) - set(functions) == {"KestraneError"}
    assert all(getattr(L, n).__doc__ is None for n in functions)


def test_functions_are_plain_functions_of_the_module():
    # As for the functions of any extension module's method table: the
    # module is __self__, so repr, pydoc, names and pickling treat them as
    # functions, not as methods of some object.
    for name in TABLE:
        function = getattr(L, name)
        assert repr(function) == "<built-in function %s>" % name
        assert function.__self__ is L
        assert (function.__module__, function.__qualname__) == ("lib_Kestrane", name)
    text = pydoc.plain(pydoc.render_doc(L.Kestrane_getWidth))
    assert "built-in function Kestrane_getWidth in module lib_Kestrane" in text
    assert "method of" not in text
    assert pickle.loads(pickle.dumps(L.Kestrane_getWidth)) is L.Kestrane_getWidth


def test_each_function_runs_its_own_operation():
    # Too many arguments for any form: the refusal names the operation that
    # the function dispatched to.
    for name in TABLE:
        if name.endswith("_swigregister"):
            continue
        with pytest.raises((TypeError, NotImplementedError)) as caught:
            getattr(L, name)(*[None] * 11)
        text = str(caught.value)
        assert text.startswith(name + "() takes exactly ") or \
            text.startswith("Wrong number of arguments for overloaded function '%s'." % name), text


def test_type_ring_module_and_capsule():
    ring = sys.modules["swig_runtime_data3"]
    assert type(ring.type_pointer).__name__ == "PyCapsule"
    assert "swig_runtime_data3.type_pointer" in repr(ring.type_pointer)
    assert [n for n in vars(ring) if not n.startswith("__")] == ["type_pointer"]


def test_second_module_shares_types_and_classes(frame):
    # Our pointer objects convert in the other module ...
    assert kestrane_second.frameAddress(frame) == int(frame.this)
    # ... its frames convert here, and come back as our registered class.
    other = kestrane_second.newFrame()
    assert type(other) is kestrane.Kestrane and other.this.own() is False
    assert L.Kestrane_getWidth(other) == 0
    L.Kestrane_setWidth(other, 7)
    assert other.getWidth() == 7
    kestrane_second.deleteFrame(other)


def test_arrays_of_another_module_are_accepted():
    shorts = kestrane_second.newShorts([0x1234, 0xabcd])
    assert L.atPos(1, shorts) == 0xabcd
    L.byteSwap(shorts)                            # the 16-bit form, chosen by type
    assert L.atPos(0, shorts) == 0x3412
    grey = kestrane_second.newBytes(4)
    L.invertImage(grey, 2, 2)
    assert kestrane_second.byteAt(grey, 3) == 255


def test_the_other_module_first():
    # The second module publishes the type ring; lib_Kestrane joins its ring.
    script = ("import kestrane_second, kestrane, lib_Kestrane as L\n"
              "other = kestrane_second.newFrame()\n"
              "assert type(other) is kestrane.Kestrane, type(other)\n"
              "assert L.Kestrane_getWidth(other) == 0\n"
              "mine = kestrane.Kestrane()\n"
              "assert kestrane_second.frameAddress(mine) == int(mine.this)\n"
              "kestrane_second.deleteFrame(other)\n"
              "print('shared')\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.stdout == "shared\n", done.stderr


def test_importing_in_a_fresh_interpreter_prints_nothing_and_leaves_nothing():
    script = ("import kestrane, sys\n"
              "f = kestrane.Kestrane()\n"
              "peaks = kestrane.PeakList()\n"
              "peaks.add(1, 2, 3)\n"
              "p = peaks.pop(0)\n"
              "import builtins\n"
              "builtins.kept = kestrane.Profile()  # lives until after the registry went\n"
              "print(sys.modules['swig_runtime_data3'].type_pointer is not None)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    # The objects alive at exit are deleted through their classes, silently.
    assert done.stdout == "True\n"
    assert done.stderr == ""


def test_objects_alive_at_exit_leave_no_output_when_the_other_module_made_the_registry():
    # A string * result has no class: alive at exit, it is not reported either.
    script = ("import kestrane_second, kestrane, builtins, lib_Kestrane as L\n"
              "builtins.kept = [kestrane.Profile(), kestrane.Kestrane(),\n"
              "                 L.KestraneException_getMessage(L.new_KestraneException())]\n"
              "print('exit')\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert (done.stdout, done.stderr) == ("exit\n", "")


def test_the_registry_outlives_its_entry_in_sys_modules():
    # Dropping the module from sys.modules must not release the class
    # records: results stay instances and owned objects are still deleted.
    script = ("import gc, sys, kestrane, lib_Kestrane as L\n"
              "del sys.modules['swig_runtime_data3']\n"
              "gc.collect()\n"
              "peaks = kestrane.PeakList()\n"
              "peaks.add(1, 2, 3)\n"
              "print(type(peaks[0]).__name__)\n"
              "frame = kestrane.Kestrane()\n"
              "vector = frame.getR()\n"
              "del frame\n"
              "try:\n"
              "    L.atPos(0, vector)\n"
              "except ValueError:\n"
              "    print('deleted')\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert (done.stdout, done.stderr) == ("Peak\ndeleted\n", "")


@pytest.mark.parametrize("call, error, message", [
    (lambda f: L.Kestrane_getPixelAt(f, 1000, 0), kestrane.KestraneError, "getPixelAt: Wrong coordinates"),
    (lambda f: L.Kestrane_load(f, "/nonexistent/frame.img"), kestrane.KestraneError, None),
    (lambda f: L.Kestrane_loadCompressedImage(f, L.KestraneException_getMessage(L.new_KestraneException())),
     kestrane.KestraneError, None),
])
def test_library_failures_raise_kestrane_error(frame, call, error, message):
    with pytest.raises(error) as caught:
        call(frame)
    assert isinstance(caught.value, RuntimeError)
    if message:
        assert str(caught.value) == message
    # The frame is still a valid object afterwards.
    assert L.Kestrane_getWidth(frame) >= 0


def test_corner_failure_is_a_kestrane_error():
    empty = L.new_Kestrane()
    with pytest.raises(kestrane.KestraneError):
        L.Kestrane_corner(empty)
    L.delete_Kestrane(empty)
