"""What the errors say: the exact texts of the common mistakes, and the
classes shown as the package's."""
import pickle
import traceback

import numpy as np
import pytest

import morvela

HEX_HINT = "to decode hexadecimal text, pass bytes.fromhex({})"

# (call, exception type, exact message)
MISTAKES = [
    # Hexadecimal text given as str: the call to use instead.
    (lambda: morvela.decode("1a2b", 8), TypeError,
     "data must be a bytes-like object, not str: " + HEX_HINT.format("'1a2b'")),
    (lambda: morvela.decode_frames([b"\x03", "2a1d"], 8), TypeError,
     "frame 2 must be a bytes-like object, not str: " + HEX_HINT.format("'2a1d'")),
    (lambda: morvela.decode_frames(["03"], 8, first_frame=7), TypeError,
     "frame 7 must be a bytes-like object, not str: " + HEX_HINT.format("'03'")),
    (lambda: morvela.Decoder(16).decode("0x2a"), TypeError,
     "chunk must be a bytes-like object, not str: " + HEX_HINT.format("'0x2a'")),
    (lambda: morvela.write_container(["03"], 8), TypeError,
     "frame 1 must be a bytes-like object, not str: " + HEX_HINT.format("'03'")),
    (lambda: morvela.decode("ab" * 40, 8), TypeError,
     "data must be a bytes-like object, not str: " + HEX_HINT.format("text") + " (this text has 80 characters)"),
    # Values that are not integers: where and what.
    (lambda: morvela.encode([1, 2.5, 3], 8), TypeError, "samples must be integers, but the one at index 1 is 2.5 (float)"),
    (lambda: morvela.encode(np.array([1, 2.5, 3]), 8), TypeError,
     "samples must be integers, but the one at index 1 is 2.5 (float64)"),
    (lambda: morvela.encode(np.array([0.0, 1.0, np.nan]), 16), TypeError,
     "samples must be integers, but the one at index 2 is nan (float64)"),
    (lambda: morvela.encode([4, None], 16), TypeError, "samples must be integers, but the one at index 1 is None (NoneType)"),
    (lambda: morvela.encode(["7"], 32), TypeError, "samples must be integers, but the one at index 0 is '7' (str)"),
    (lambda: morvela.encode([True, False], 8), TypeError, "samples must be integers, but the one at index 0 is True (bool)"),
    (lambda: morvela.encode([1, 2.0, "x"], 8), TypeError, "samples must be integers, but the one at index 1 is 2.0 (float)"),
    (lambda: morvela.encode([3, 4.0], 8), TypeError,
     "samples must be integers, but the one at index 1 is 4.0 (float); these floats are all whole numbers: "
     "pass numpy.asarray(samples).astype(numpy.int64) to encode them"),
    (lambda: morvela.encode(np.array([3, 1.5], dtype=object), 8), TypeError,
     "samples must be integers, but the one at index 1 is 1.5 (float)"),
    (lambda: morvela.encode([1.0, 2.0], 8), TypeError,
     "samples must be integers, but the one at index 0 is 1.0 (float); these floats are all whole numbers: "
     "pass numpy.asarray(samples).astype(numpy.int64) to encode them"),
    # Values out of range: "an 8-bit", "a 16-bit", from the native check and
    # from the Python one (values beyond int64).
    (lambda: morvela.encode([0, 256], 8), ValueError,
     "sample at index 1 is 256, which an 8-bit sample cannot hold (0..255)"),
    (lambda: morvela.encode(np.array([5, 2**63], dtype=np.uint64), 8), ValueError,
     "sample at index 1 is 9223372036854775808, which an 8-bit sample cannot hold (0..255)"),
    (lambda: morvela.encode([-32769], 16), ValueError,
     "sample at index 0 is -32769, which a 16-bit sample cannot hold (-32768..32767)"),
    (lambda: morvela.encode([1, 2**70], 32), ValueError,
     "sample at index 1 is 1180591620717411303424, which a 32-bit sample cannot hold (-2147483648..2147483647)"),
]


@pytest.mark.parametrize("call,kind,message", MISTAKES, ids=lambda v: v if isinstance(v, str) else "")
def test_mistakes_are_explained(call, kind, message):
    with pytest.raises(kind) as caught:
        call()
    assert str(caught.value) == message


def test_str_paths_still_read_files(tmp_path):
    # read_container takes a str as a path: no hexadecimal hint there.
    path = tmp_path / "one.bin"
    path.write_bytes(morvela.encode([1, 3, 0], 8))
    assert morvela.decode_container(str(path), 8)[0].tolist() == [1, 3, 0]


PUBLIC_CLASSES = ["InvalidCodeError", "TruncatedError", "ContainerError", "CutFrame", "Container", "Decoder"]


@pytest.mark.parametrize("name", PUBLIC_CLASSES)
def test_classes_are_shown_as_the_packages(name):
    cls = getattr(morvela, name)
    assert cls.__module__ == "morvela"
    assert repr(cls) == f"<class 'morvela.{name}'>"


def test_tracebacks_and_pickles_name_the_package():
    with pytest.raises(morvela.InvalidCodeError) as caught:
        morvela.decode(bytes.fromhex("24490200"), 8)
    line = traceback.format_exception_only(type(caught.value), caught.value)[-1]
    assert line == ("morvela.InvalidCodeError: invalid code at bit 18 (byte 2, bit 2) of a stream of 8-bit samples, "
                    "after 3 samples\n")
    assert b"morvela\nInvalidCodeError" in pickle.dumps(caught.value, protocol=2) or \
           b"cmorvela\nInvalidCodeError" in pickle.dumps(caught.value, protocol=0)
    with pytest.raises(morvela.TruncatedError) as cut:
        morvela.decode(bytes.fromhex("59ed81"), 8)
    assert traceback.format_exception_only(type(cut.value), cut.value)[-1].startswith("morvela.TruncatedError: ")
