"""The PostgreSQL extension against a real server: run by scripts/test-sql.sh
inside pg_virtualenv, which starts a throwaway PostgreSQL 15 cluster and
sets PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE for it. The extension
is installed into the server's folders first; the codec library named by
MORVELA_CODEC_LIBRARY is the oracle."""

import random

import psycopg2
import psycopg2.errors
import psycopg2.extras
import pytest

import sql_support as support

CODEC = support.codec()
FUNCTIONS = ("morvela_decode", "morvela_try_decode", "morvela_samples", "morvela_try_samples", "morvela_outcome",
             "morvela_encode", "morvela_version")


@pytest.fixture(scope="module")
def server():
    """A database of the throwaway server with the extension created afresh."""
    admin = psycopg2.connect("")
    admin.autocommit = True
    with admin.cursor() as cur:
        cur.execute("DROP DATABASE IF EXISTS morvela_test")
        cur.execute("CREATE DATABASE morvela_test")
    connection = psycopg2.connect(dbname="morvela_test")
    connection.autocommit = True
    with connection.cursor() as cur:
        cur.execute("CREATE EXTENSION morvela")
    yield connection
    connection.close()
    with admin.cursor() as cur:
        cur.execute("DROP DATABASE morvela_test")
    admin.close()


@pytest.fixture
def cur(server):
    with server.cursor() as cursor:
        yield cursor


def one(cur, sql, *args):
    cur.execute(sql, args)
    return cur.fetchone()[0]


def expect_error(cur, error, sql, *args, message=None):
    with pytest.raises(error) as caught:
        cur.execute(sql, args)
        cur.fetchall()
    if message is not None:
        assert message in caught.value.pgerror, caught.value.pgerror
    return caught.value


def check_frames(cur, frames):
    """Every (width, frame) through every function, in bulk, against the library."""
    cur.execute("CREATE TEMP TABLE frames (id int, width int, frame bytea)")
    psycopg2.extras.execute_values(cur, "INSERT INTO frames VALUES %s",
                                   [(i, w, psycopg2.Binary(f)) for i, (w, f) in enumerate(frames)], page_size=500)
    cur.execute("SELECT id, (morvela_outcome(frame, width)).*, morvela_try_decode(frame, width) "
                "FROM frames ORDER BY id")
    rows = cur.fetchall()
    cur.execute("SELECT id, count(s.n), coalesce(sum(s.value), 0), coalesce(max(s.n), 0) "
                "FROM frames LEFT JOIN LATERAL morvela_try_samples(frame, width) AS s ON true GROUP BY id ORDER BY id")
    sums = cur.fetchall()
    outcomes = set()
    for (id_, outcome, samples, bit, bits_left, decoded), (_, count, total, last) in zip(rows, sums):
        width, frame = frames[id_]
        expected = CODEC.decode(width, frame)
        assert (outcome, samples, bit, bits_left) == \
            (expected.outcome, len(expected.samples), expected.bit, expected.bits_left), (width, frame.hex())
        assert tuple(decoded) == expected.samples
        assert (count, total, last) == (len(expected.samples), sum(expected.samples), len(expected.samples))
        outcomes.add(outcome)
    # morvela_decode and morvela_samples raise for exactly the frames that are not ok.
    cur.execute("SELECT id FROM frames WHERE (morvela_outcome(frame, width)).outcome = 'ok' ORDER BY id")
    ok_ids = [r[0] for r in cur.fetchall()]
    cur.execute("SELECT id, morvela_decode(frame, width) FROM frames "
                "WHERE (morvela_outcome(frame, width)).outcome = 'ok' ORDER BY id")
    assert [(i, tuple(d)) for i, d in cur.fetchall()] == [(i, CODEC.decode(*frames[i]).samples) for i in ok_ids]
    for id_, (width, frame) in enumerate(frames):
        expected = CODEC.decode(width, frame)
        if expected.outcome != "ok" and id_ % 10 == 0:
            error = expect_error(cur, psycopg2.errors.InvalidBinaryRepresentation, "SELECT morvela_decode(%s, %s)",
                                 psycopg2.Binary(frame), width,
                                 message=f"morvela_decode: the frame is {expected.outcome} at bit {expected.bit}\n")
            assert error.pgcode == "22P03"
            expect_error(cur, psycopg2.errors.InvalidBinaryRepresentation,
                         "SELECT count(*) FROM morvela_samples(%s, %s)", psycopg2.Binary(frame), width,
                         message=f"morvela_samples: the frame is {expected.outcome} at bit {expected.bit}\n")
    cur.execute("DROP TABLE frames")
    return outcomes


# ---- The extension --------------------------------------------------------------

def test_extension_version_and_function_flags(cur):
    version = CODEC.version()
    assert one(cur, "SELECT extversion FROM pg_extension WHERE extname = 'morvela'") == version
    assert one(cur, "SELECT default_version FROM pg_available_extensions WHERE name = 'morvela'") == version
    assert one(cur, "SELECT morvela_version()") == version
    cur.execute("SELECT proname, provolatile, proisstrict, proparallel FROM pg_proc "
                "WHERE proname LIKE 'morvela\\_%' ORDER BY proname")
    rows = cur.fetchall()
    assert sorted(r[0] for r in rows) == sorted(FUNCTIONS)
    assert all(r[1:] == ("i", True, "s") for r in rows), rows


# ---- Frames ------------------------------------------------------------------------

@pytest.mark.parametrize("case", [c for c in support.conformance_cases() if c.outcome != "error"],
                         ids=lambda c: c.name)
def test_conformance_table(cur, case):
    frame = psycopg2.Binary(bytes.fromhex(case.text.strip().removeprefix("0x").removeprefix("0X")))
    cur.execute("SELECT * FROM morvela_outcome(%s, %s)", (frame, case.width))
    assert cur.fetchone() == (case.outcome, len(case.samples), case.bit, case.bits_left)
    assert tuple(one(cur, "SELECT morvela_try_decode(%s, %s)", frame, case.width)) == case.samples
    cur.execute("SELECT n, value FROM morvela_try_samples(%s, %s)", (frame, case.width))
    assert cur.fetchall() == list(enumerate(case.samples, 1))
    if case.outcome == "ok":
        assert tuple(one(cur, "SELECT morvela_decode(%s, %s)", frame, case.width)) == case.samples
        cur.execute("SELECT n, value FROM morvela_samples(%s, %s)", (frame, case.width))
        assert cur.fetchall() == list(enumerate(case.samples, 1))
        assert bytes(one(cur, "SELECT morvela_encode(%s::int[], %s)", list(case.samples), case.width)) == \
            CODEC.encode(case.width, case.samples)
    else:
        error = expect_error(cur, psycopg2.errors.InvalidBinaryRepresentation, "SELECT morvela_decode(%s, %s)",
                             frame, case.width,
                             message=f"morvela_decode: the frame is {case.outcome} at bit {case.bit}\n")
        assert f"{len(case.samples)} samples were decoded" in error.pgerror
        assert "morvela_try_decode returns the samples before the frame's end" in error.pgerror


def test_thousands_of_random_and_damaged_frames(cur):
    assert check_frames(cur, support.random_frames(seed=15, total=4000)) == {"ok", "truncated", "invalid"}


def test_long_frames_decoded_in_pieces(cur):
    assert check_frames(cur, support.long_frames(seed=3)) == {"ok", "truncated", "invalid"}


def test_frames_stored_compressed_in_a_table(cur):
    """Long repetitive frames are kept compressed (and out of line) by the server."""
    series = [i % 7 for i in range(200000)]
    frame = CODEC.encode(16, series)
    cur.execute("CREATE TEMP TABLE stored (frame bytea)")
    cur.execute("INSERT INTO stored VALUES (%s)", (psycopg2.Binary(frame),))
    assert one(cur, "SELECT pg_column_size(frame) < octet_length(frame) FROM stored")
    assert list(one(cur, "SELECT morvela_decode(frame, 16) FROM stored")) == series
    assert one(cur, "SELECT sum(value) FROM stored, morvela_samples(stored.frame, 16)") == sum(series)
    cur.execute("DROP TABLE stored")


def test_any_bytes_and_any_width_leave_the_server_running(cur):
    rng = random.Random(99)
    for _ in range(400):
        frame = psycopg2.Binary(bytes(rng.randrange(256) for _ in range(rng.choice((0, 1, 2, 5, 64, 1000)))))
        width = rng.choice(support.WIDTHS + support.BAD_WIDTHS)
        for function in ("morvela_try_decode", "morvela_outcome", "morvela_try_samples"):
            if width in support.WIDTHS:
                cur.execute(f"SELECT * FROM {function}(%s, %s)", (frame, width))
                cur.fetchall()
            else:
                expect_error(cur, psycopg2.errors.InvalidParameterValue, f"SELECT * FROM {function}(%s, %s)",
                             frame, width)
    assert one(cur, "SELECT 1") == 1


@pytest.mark.parametrize("width", support.WIDTHS)
def test_round_trips_through_morvela_encode(cur, width):
    rng = random.Random(width)
    low, high = support.RANGES[width]
    for series in ([low], [high], [low, high, low, 0, high], support.random_series(rng, width, 5000),
                   support.random_series(rng, width, 4 * support.PIECE)):
        frame = bytes(one(cur, "SELECT morvela_encode(%s::int[], %s)", series, width))
        assert frame == CODEC.encode(width, series)
        assert list(one(cur, "SELECT morvela_decode(morvela_encode(%s::int[], %s), %s)", series, width, width)) == \
            series
    assert bytes(one(cur, "SELECT morvela_encode('{}'::int[], %s)", width)) == b""
    assert one(cur, "SELECT morvela_decode('\\x'::bytea, %s)", width) == []


# ---- Arguments and errors --------------------------------------------------------------

def test_null_in_gives_null_out(cur):
    for function in ("morvela_decode", "morvela_try_decode", "morvela_outcome"):
        assert one(cur, f"SELECT {function}(NULL, 8)") is None
        assert one(cur, f"SELECT {function}('\\x2a9d03', NULL)") is None
    for function in ("morvela_samples", "morvela_try_samples"):
        assert one(cur, f"SELECT count(*) FROM {function}(NULL, 8)") == 0
    assert one(cur, "SELECT morvela_encode(NULL, 8)") is None


@pytest.mark.parametrize("width", support.BAD_WIDTHS)
def test_a_bad_width_is_invalid_parameter_value(cur, width):
    for sql in ("SELECT morvela_decode('\\x2a9d03', %s)", "SELECT morvela_try_decode('\\x2a9d03', %s)",
                "SELECT * FROM morvela_samples('\\x2a9d03', %s)", "SELECT * FROM morvela_try_samples('\\x', %s)",
                "SELECT morvela_outcome('\\x2a9d03', %s)", "SELECT morvela_encode('{1}', %s)"):
        error = expect_error(cur, psycopg2.errors.InvalidParameterValue, sql, width,
                             message=f"the width must be 8, 16 or 32, not {width}")
        assert error.pgcode == "22023"


@pytest.mark.parametrize("samples,width,error,message", [
    ("{1,256,3}", 8, psycopg2.errors.NumericValueOutOfRange,
     "morvela_encode: the sample at [2] (256) does not fit 8-bit samples (0 to 255)"),
    ("[0:2]={1,-1,3}", 8, psycopg2.errors.NumericValueOutOfRange, "the sample at [1] (-1) does not fit"),
    ("{0,32768}", 16, psycopg2.errors.NumericValueOutOfRange,
     "the sample at [2] (32768) does not fit 16-bit samples (-32768 to 32767)"),
    ("{1,NULL,3}", 8, psycopg2.errors.NullValueNotAllowed, "morvela_encode: the sample at [2] is NULL"),
    ("{{1,2},{3,4}}", 8, psycopg2.errors.InvalidParameterValue,
     "the samples must be a one-dimensional array, not 2-dimensional"),
])
def test_morvela_encode_names_what_it_cannot_encode(cur, samples, width, error, message):
    expect_error(cur, error, "SELECT morvela_encode(%s::int[], %s)", samples, width, message=message)


def test_a_long_decode_can_be_cancelled(cur):
    # 64 million samples (16 MB of 0xFF: four 2-bit codes of step 0 a byte):
    # no machine decodes them into an array or rows within the timeout, so
    # the cancel falls inside the call; it must stop there, not run to its end.
    cur.execute("CREATE TEMP TABLE big (frame bytea)")
    cur.execute("INSERT INTO big SELECT decode(repeat('ff', 16000000), 'hex')")
    cur.execute("SET statement_timeout = '20ms'")
    try:
        for sql in ("SELECT count(*) FROM big, morvela_samples(big.frame, 8)",
                    "SELECT cardinality(morvela_decode(frame, 8)) FROM big"):
            expect_error(cur, psycopg2.errors.QueryCanceled, sql)
    finally:
        cur.execute("RESET statement_timeout")
    # The session goes on, and the frame decodes whole without the limit.
    assert one(cur, "SELECT (morvela_outcome(frame, 8)).samples FROM big") == 64_000_000
    cur.execute("DROP TABLE big")


# ---- In SQL ------------------------------------------------------------------------

def test_device_frames_per_hour_views_and_frames_not_ok(cur):
    cur.execute("CREATE TEMP TABLE readings (device text, time timestamptz, frame bytea)")
    rows = []
    for device, base in (("a", 100), ("b", -40)):
        for hour in (10, 11):
            for minute in (0, 30):
                rows.append((device, f"2024-05-01 {hour}:{minute:02d}+00",
                             psycopg2.Binary(CODEC.encode(16, [base + hour + minute + i for i in range(4)]))))
    damaged = CODEC.encode(16, [3, 9, -4000, 12])[:-1]
    rows.append(("b", "2024-05-01 11:45+00", psycopg2.Binary(damaged)))
    psycopg2.extras.execute_values(cur, "INSERT INTO readings VALUES %s", rows)
    cur.execute("CREATE TEMP VIEW reading_samples AS SELECT device, time, s.n, s.value "
                "FROM readings, morvela_try_samples(readings.frame, 16) AS s")
    cur.execute("SELECT device, date_trunc('hour', time AT TIME ZONE 'UTC')::text, count(*), min(value), max(value) "
                "FROM readings, morvela_samples(readings.frame, 16) "
                "WHERE (morvela_outcome(frame, 16)).outcome = 'ok' GROUP BY 1, 2 ORDER BY 1, 2")
    assert cur.fetchall() == [("a", "2024-05-01 10:00:00", 8, 110, 143), ("a", "2024-05-01 11:00:00", 8, 111, 144),
                              ("b", "2024-05-01 10:00:00", 8, -30, 3), ("b", "2024-05-01 11:00:00", 8, -29, 4)]
    expected = CODEC.decode(16, damaged)
    cur.execute("SELECT device, (r).outcome, (r).bit FROM (SELECT device, morvela_outcome(frame, 16) AS r "
                "FROM readings) AS t WHERE (r).outcome <> 'ok'")
    assert cur.fetchall() == [("b", expected.outcome, expected.bit)]
    assert one(cur, "SELECT count(*) FROM reading_samples") == 32 + len(expected.samples)
    expect_error(cur, psycopg2.errors.InvalidBinaryRepresentation,
                 "SELECT avg(value) FROM readings, morvela_samples(readings.frame, 16)",
                 message=f"morvela_samples: the frame is truncated at bit {expected.bit}")
    cur.execute("DROP VIEW reading_samples")
    cur.execute("DROP TABLE readings")


def test_parallel_workers_give_the_same_results(cur):
    frames = support.random_frames(seed=4, total=2000)
    cur.execute("CREATE TABLE par (width int, frame bytea)")
    psycopg2.extras.execute_values(cur, "INSERT INTO par VALUES %s",
                                   [(w, psycopg2.Binary(f)) for w, f in frames] * 5)
    cur.execute("ANALYZE par")
    query = ("SELECT count(*), sum(cardinality(morvela_try_decode(frame, width))), "
             "sum((morvela_outcome(frame, width)).bit) FROM par")
    cur.execute("SET max_parallel_workers_per_gather = 0")
    cur.execute(query)
    serial = cur.fetchone()
    for setting in ("parallel_setup_cost = 0", "parallel_tuple_cost = 0", "min_parallel_table_scan_size = 0",
                    "max_parallel_workers_per_gather = 2"):
        cur.execute("SET " + setting)
    cur.execute("EXPLAIN " + query)
    assert "Gather" in " ".join(r[0] for r in cur.fetchall())
    cur.execute(query)
    assert cur.fetchone() == serial
    cur.execute("RESET ALL")
    cur.execute("DROP TABLE par")
