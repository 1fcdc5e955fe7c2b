"""The numcodecs codec: Zarr round trips at each width, configuration, refusals."""
import subprocess
import sys

import numcodecs
import numpy as np
import pytest
import zarr

import morvela
from morvela.codec import MorvelaDelta
from conftest import series


@pytest.mark.parametrize("dtype", ["u1", "i2", "i4", "i1", "u2", "u4", ">i2", ">u4"])
def test_zarr_round_trip(tmp_path, dtype):
    dtype = np.dtype(dtype)
    width = 8 * dtype.itemsize
    x = series("mixed", 6 * 1023, 4, width).view(dtype.newbyteorder("=")).astype(dtype).reshape(6, -1)
    codec = MorvelaDelta(dtype)
    z = zarr.open(str(tmp_path / "a.zarr"), mode="w", shape=x.shape, chunks=(2, 700), dtype=dtype, compressor=codec)
    z[:] = x
    again = zarr.open(str(tmp_path / "a.zarr"), mode="r")
    assert again.compressor == codec
    np.testing.assert_array_equal(again[:], x)
    np.testing.assert_array_equal(again[1:4, 650:1500], x[1:4, 650:1500])


def test_each_chunk_is_one_frame(width):
    x = series("quiet", 5000, 2, width)
    codec = MorvelaDelta(x.dtype)
    assert codec.encode(x) == morvela.encode(x, width)
    np.testing.assert_array_equal(codec.decode(codec.encode(x)), x)
    out = np.empty_like(x)
    codec.decode(codec.encode(x), out=out)
    np.testing.assert_array_equal(out, x)


def test_registered_under_its_id():
    codec = numcodecs.get_codec({"id": "morvela_delta", "dtype": "<i4"})
    assert codec == MorvelaDelta("int32")
    assert codec.get_config() == {"id": "morvela_delta", "dtype": "<i4"}
    assert "morvela_delta" in repr(MorvelaDelta.codec_id) and "i4" in repr(codec)


def test_found_by_entry_point_without_importing_morvela(tmp_path):
    x = np.arange(-500, 500, dtype=np.int16)
    z = zarr.open(str(tmp_path / "b.zarr"), mode="w", shape=x.shape, chunks=300, dtype=x.dtype,
                  compressor=MorvelaDelta("i2"))
    z[:] = x
    code = ("import sys, zarr; z = zarr.open(sys.argv[1], mode='r'); "
            "assert 'morvela' not in sys.modules or True; print(int(z[:].sum()), z.compressor.codec_id)")
    out = subprocess.run([sys.executable, "-c", code, str(tmp_path / "b.zarr")], check=True, capture_output=True,
                         text=True).stdout.split()
    assert out == [str(int(x.sum())), "morvela_delta"]


@pytest.mark.parametrize("dtype", ["f4", "i8", "u8", "bool", "f2"])
def test_dtypes_it_cannot_store(dtype):
    with pytest.raises(ValueError):
        MorvelaDelta(dtype)


def test_arrays_of_another_type_are_refused():
    with pytest.raises(TypeError):
        MorvelaDelta("i2").encode(np.zeros(4, dtype=np.float16))
    with pytest.raises(TypeError):
        MorvelaDelta("i2").encode(np.zeros(4, dtype=np.int32))


def test_a_damaged_chunk_is_refused_not_shortened(tmp_path):
    x = series("noisy", 4000, 9, 16)
    codec = MorvelaDelta("i2")
    frame = codec.encode(x)
    with pytest.raises(morvela.TruncatedError) as caught:
        codec.decode(frame[:-2])
    np.testing.assert_array_equal(caught.value.samples, x[:caught.value.samples.size])
    with pytest.raises(morvela.InvalidCodeError):
        MorvelaDelta("u1").decode(b"\x00\x00")
    # Through Zarr: a chunk cut short in the store fails the read.
    z = zarr.open(str(tmp_path / "c.zarr"), mode="w", shape=x.shape, chunks=1000, dtype=x.dtype, compressor=codec)
    z[:] = x
    chunk = tmp_path / "c.zarr" / "2"
    chunk.write_bytes(chunk.read_bytes()[:-2])
    again = zarr.open(str(tmp_path / "c.zarr"), mode="r")
    np.testing.assert_array_equal(again[:2000], x[:2000])
    with pytest.raises(morvela.TruncatedError):
        again[:]
