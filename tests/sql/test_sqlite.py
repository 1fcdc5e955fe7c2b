"""The SQLite extension, loaded into Python's sqlite3 (Debian's SQLite) from
the path in MORVELA_SQLITE_EXTENSION, checked against the codec library."""

import json
import os
import random
import re
import sqlite3

import pytest

import sql_support as support

CODEC = support.codec()


def connect():
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(os.environ["MORVELA_SQLITE_EXTENSION"])
    db.enable_load_extension(False)
    return db


@pytest.fixture
def db():
    connection = connect()
    yield connection
    connection.close()


def one(db, sql, *args):
    return db.execute(sql, args).fetchone()[0]


def check_frame(db, width, frame, as_text=False):
    """Every function on one frame agrees with the library."""
    expected = CODEC.decode(width, frame)
    arg = frame.hex() if as_text else bytes(frame)
    result = json.loads(one(db, "SELECT morvela_result(?, ?)", arg, width))
    assert result == {"outcome": expected.outcome, "samples": len(expected.samples), "bit": expected.bit,
                      "bits_left": expected.bits_left}
    assert one(db, "SELECT morvela_outcome(?, ?)", arg, width) == expected.outcome
    assert tuple(json.loads(one(db, "SELECT morvela_try_decode(?, ?)", arg, width))) == expected.samples
    rows = db.execute("SELECT n, value FROM morvela_try_samples(?, ?)", (arg, width)).fetchall()
    assert rows == list(enumerate(expected.samples, 1))
    if expected.outcome == "ok":
        assert tuple(json.loads(one(db, "SELECT morvela_decode(?, ?)", arg, width))) == expected.samples
        assert db.execute("SELECT value FROM morvela_samples(?, ?)", (arg, width)).fetchall() == \
            [(v,) for v in expected.samples]
    else:
        for sql, name in (("SELECT morvela_decode(?, ?)", "morvela_decode"),
                          ("SELECT count(*) FROM morvela_samples(?, ?)", "morvela_samples")):
            with pytest.raises(sqlite3.OperationalError) as error:
                db.execute(sql, (arg, width)).fetchall()
            assert f"{name}: the frame is {expected.outcome} at bit {expected.bit} " in str(error.value)
    return expected


# ---- Frames and outcomes ----------------------------------------------------

# Frames of each ending, at the edges of a frame's end (the first is the
# frame of [1, 3, 0, 250] at 8 bits: 19 bits of codes and 5 of padding).
KNOWN = [
    ("2a9d03", 8, "ok", [1, 3, 0, 250], 19, 5),
    ("0x2A 9D 03", 8, "ok", [1, 3, 0, 250], 19, 5),
    ("2a9d", 8, "truncated", [1, 3, 0], 13, 3),          # cut inside the last code
    ("2a9d0380", 8, "invalid", [1, 3, 0, 250], 19, 0),  # a 1 bit where the padding was
    ("120000", 8, "invalid", [1, 2], 6, 0),
    ("24490200", 8, "invalid", [5, 10, 15], 18, 0),
    ("24490200", 16, "truncated", [5, 10, 15], 18, 14),  # the same bytes at another width
    ("00", 8, "truncated", [], 0, 8),                      # a whole byte of zero bits is no padding
    ("", 8, "ok", [], 0, 0),                              # an empty BLOB is an empty frame
    ("0x", 8, "ok", [], 0, 0),                            # and so is the text "0x"
]


@pytest.mark.parametrize("text,width,outcome,samples,bit,bits_left", KNOWN)
def test_known_frames(db, text, width, outcome, samples, bit, bits_left):
    frame = bytes.fromhex(text[2:] if text.lower().startswith("0x") else text)
    got = check_frame(db, width, frame)
    assert (got.outcome, list(got.samples), got.bit, got.bits_left) == (outcome, samples, bit, bits_left)
    if text:
        assert json.loads(one(db, "SELECT morvela_result(?, ?)", text, width))["outcome"] == outcome


def frame_bytes(text):
    """The bytes of a line of hexadecimal text (blanks and a leading 0x allowed)."""
    text = text.strip()
    return bytes.fromhex(text[2:] if text[:2].lower() == "0x" else text)


@pytest.mark.parametrize("case", support.conformance_cases(), ids=lambda c: c.name)
def test_conformance_table(db, case):
    """The shared table's single-line cases, as TEXT and as BLOB."""
    if case.outcome == "error":
        with pytest.raises(sqlite3.OperationalError, match=f"^morvela_result: frame text, column {case.column}: "):
            one(db, "SELECT morvela_result(?, ?)", case.text, case.width)
        return
    for arg in (case.text, frame_bytes(case.text)):
        assert json.loads(one(db, "SELECT morvela_result(?, ?)", arg, case.width)) == {
            "outcome": case.outcome, "samples": len(case.samples), "bit": case.bit, "bits_left": case.bits_left}
        assert one(db, "SELECT morvela_outcome(?, ?)", arg, case.width) == case.outcome
        assert tuple(json.loads(one(db, "SELECT morvela_try_decode(?, ?)", arg, case.width))) == case.samples
        assert db.execute("SELECT n, value FROM morvela_try_samples(?, ?)", (arg, case.width)).fetchall() == \
            list(enumerate(case.samples, 1))
        if case.outcome == "ok":
            assert tuple(json.loads(one(db, "SELECT morvela_decode(?, ?)", arg, case.width))) == case.samples
            assert db.execute("SELECT value FROM morvela_samples(?, ?)", (arg, case.width)).fetchall() == \
                [(v,) for v in case.samples]
        else:
            with pytest.raises(sqlite3.OperationalError,
                               match=f"^morvela_decode: the frame is {case.outcome} at bit {case.bit} "):
                one(db, "SELECT morvela_decode(?, ?)", arg, case.width)
            with pytest.raises(sqlite3.OperationalError,
                               match=f"^morvela_samples: the frame is {case.outcome} at bit {case.bit} "):
                db.execute("SELECT * FROM morvela_samples(?, ?)", (arg, case.width)).fetchall()
    if case.outcome == "ok":
        assert one(db, "SELECT morvela_encode(?, ?)", json.dumps(case.samples), case.width) == \
            CODEC.encode(case.width, case.samples)


def test_random_and_damaged_frames_agree_with_the_library(db):
    frames = support.random_frames(seed=2024, total=3000)
    outcomes = {check_frame(db, width, frame).outcome for width, frame in frames}
    assert outcomes == {"ok", "truncated", "invalid"}


def test_long_frames_decoded_in_pieces_agree_with_the_library(db):
    outcomes = set()
    for width, frame in support.long_frames(seed=7):
        outcomes.add(check_frame(db, width, frame).outcome)
        # The summary of the samples, computed in SQL, over the table rows.
        expected = CODEC.decode(width, frame)
        total, count = db.execute("SELECT sum(value), count(*) FROM morvela_try_samples(?, ?)",
                                  (frame, width)).fetchone()
        assert (total or 0, count) == (sum(expected.samples), len(expected.samples))
    assert outcomes == {"ok", "truncated", "invalid"}


@pytest.mark.parametrize("width", support.WIDTHS)
def test_round_trips_through_morvela_encode(db, width):
    rng = random.Random(width)
    low, high = support.RANGES[width]
    for series in ([], [low], [high], [low, high, low, 0, high], support.random_series(rng, width, 5000)):
        frame = one(db, "SELECT morvela_encode(?, ?)", json.dumps(series), width)
        assert isinstance(frame, bytes) and frame == CODEC.encode(width, series)
        assert json.loads(one(db, "SELECT morvela_decode(morvela_encode(?, ?), ?)", json.dumps(series), width,
                              width)) == series
    # A series whose frame is decoded in pieces.
    series = support.random_series(rng, width, 4 * support.PIECE)
    assert json.loads(one(db, "SELECT morvela_decode(morvela_encode(?, ?), ?)", json.dumps(series), width,
                          width)) == series
    # json_group_array's text is read back too, pretty-printed JSON as well.
    assert one(db, "SELECT morvela_encode((SELECT json_group_array(value) FROM json_each(?)), ?)",
               json.dumps(series[:100]), width) == CODEC.encode(width, series[:100])
    assert one(db, "SELECT morvela_encode(?, ?)", json.dumps(series[:50], indent=2), width) == \
        CODEC.encode(width, series[:50])


# ---- Hexadecimal text -----------------------------------------------------------

@pytest.mark.parametrize("text", ["2a9d03", "2A9D03", "0x2a9d03", "0X2A 9D 03", "  2a 9d\t03 ", "2a\t9d03\r",
                                  "\v2a9d03\f"])
def test_hexadecimal_text_follows_the_line_rules(db, text):
    assert one(db, "SELECT morvela_decode(?, 8)", text) == "[1,3,0,250]"


@pytest.mark.parametrize("text", ["", "   ", "\t", "# a comment", "  #1a2b"])
def test_text_that_holds_no_frame_is_null(db, text):
    assert one(db, "SELECT morvela_decode(?, 8)", text) is None
    assert one(db, "SELECT morvela_result(?, 8)", text) is None
    assert one(db, "SELECT count(*) FROM morvela_samples(?, 8)", text) == 0


@pytest.mark.parametrize("text,message", [
    ("1a2g", "frame text, column 4: 'g' is not a hexadecimal digit"),
    ("1a 2b z", "frame text, column 7: 'z' is not a hexadecimal digit"),
    ("1a2", "frame text, column 3: odd number of hexadecimal digits"),
    ("1 a2b", "frame text, column 2: blank inside a byte"),
    ("1a\n2b", "frame text, column 3: byte 0x0A is not a hexadecimal digit"),
    ("1aé", "frame text, column 3: byte 0xC3 is not a hexadecimal digit"),
    ("0x1", "frame text, column 3: odd number of hexadecimal digits"),
])
def test_text_that_does_not_parse_is_an_error_naming_the_column(db, text, message):
    for function in ("morvela_decode", "morvela_try_decode", "morvela_outcome", "morvela_result"):
        with pytest.raises(sqlite3.OperationalError, match=f"^{function}: {re.escape(message)}"):
            one(db, f"SELECT {function}(?, 8)", text)
    with pytest.raises(sqlite3.OperationalError, match=f"^morvela_try_samples: {re.escape(message)}"):
        db.execute("SELECT * FROM morvela_try_samples(?, 8)", (text,)).fetchall()


# ---- Arguments ------------------------------------------------------------------------

SCALARS = ("morvela_decode", "morvela_try_decode", "morvela_outcome", "morvela_result")


def test_null_in_gives_null_out(db):
    for function in SCALARS:
        assert one(db, f"SELECT {function}(NULL, 8)") is None
        assert one(db, f"SELECT {function}(x'1a2b', NULL)") is None
        assert one(db, f"SELECT {function}(NULL, 12)") is None  # NULL comes before the width's check
    assert one(db, "SELECT morvela_encode(NULL, 8)") is None
    assert one(db, "SELECT morvela_encode('[1]', NULL)") is None
    for table in ("morvela_samples", "morvela_try_samples"):
        assert one(db, f"SELECT count(*) FROM {table}(NULL, 8)") == 0
        assert one(db, f"SELECT count(*) FROM {table}(x'1a2b', NULL)") == 0


@pytest.mark.parametrize("width", support.BAD_WIDTHS)
def test_a_bad_width_is_an_error_naming_it(db, width):
    for function in SCALARS:
        with pytest.raises(sqlite3.OperationalError, match=f"^{function}: the width must be 8, 16 or 32, not {width}$"):
            one(db, f"SELECT {function}(x'1a2b', ?)", width)
    with pytest.raises(sqlite3.OperationalError, match=f"^morvela_encode: the width must be 8, 16 or 32, not {width}$"):
        one(db, "SELECT morvela_encode('[1]', ?)", width)
    for table in ("morvela_samples", "morvela_try_samples"):
        with pytest.raises(sqlite3.OperationalError, match=f"^{table}: the width must be 8, 16 or 32, not {width}$"):
            db.execute(f"SELECT * FROM {table}(x'1a2b', ?)", (width,)).fetchall()


@pytest.mark.parametrize("width", ["16", 16.0, b"\x10", 8.5])
def test_a_width_that_is_not_an_integer_is_an_error(db, width):
    with pytest.raises(sqlite3.OperationalError, match="the width must be the integer 8, 16 or 32"):
        one(db, "SELECT morvela_decode(x'1a2b', ?)", width)


@pytest.mark.parametrize("frame", [5, 2.5])
def test_a_frame_that_is_neither_blob_nor_text_is_an_error(db, frame):
    with pytest.raises(sqlite3.OperationalError, match="^morvela_decode: the frame must be a BLOB or hexadecimal TEXT$"):
        one(db, "SELECT morvela_decode(?, 8)", frame)


def test_morvela_samples_needs_both_arguments(db):
    with pytest.raises(sqlite3.OperationalError, match="morvela_samples takes two arguments"):
        db.execute("SELECT * FROM morvela_samples(x'1a2b')").fetchall()
    with pytest.raises(sqlite3.OperationalError, match="morvela_samples takes two arguments"):
        db.execute("SELECT * FROM morvela_samples").fetchall()


@pytest.mark.parametrize("text,message", [
    ("[1, 256, 3]", "element 1 (256) does not fit 8-bit samples (0 to 255)"),
    ("[-1]", "element 0 (-1) does not fit 8-bit samples (0 to 255)"),
    ("[0, 1.5]", "element 1 is not an integer"),
    ("[1e3]", "element 0 is not an integer"),
    ("[\"1\"]", "element 0 is not an integer"),
    ("[null]", "element 0 is not an integer"),
    ("[[1]]", "element 0 is not an integer"),
    ("[1, +2]", "element 1 is not an integer"),
    ("[99999999999999999999]", "element 0 (99999999999999999999) is beyond the 64-bit integers"),
    ("[1, 2", "the samples must be a JSON array of integers: the text ends before its ']'"),
    ("[1 2]", "a ',' or ']' must follow each element"),
    ("[1,,2]", "element 1 is not an integer"),
    ("[1,]", "element 1 is not an integer"),
    ("1, 2", "no '[' begins it"),
    ("[1] x", "text follows its ']'"),
    ("{}", "no '[' begins it"),
])
def test_morvela_encode_names_what_it_cannot_encode(db, text, message):
    with pytest.raises(sqlite3.OperationalError, match=f"^morvela_encode: .*{re.escape(message)}"):
        one(db, "SELECT morvela_encode(?, 8)", text)


def test_morvela_encode_range_of_each_width(db):
    for width, (low, high) in support.RANGES.items():
        assert one(db, "SELECT morvela_decode(morvela_encode(?, ?), ?)", f"[{low},{high}]", width, width) == \
            f"[{low},{high}]"
        for value in (low - 1, high + 1):
            with pytest.raises(sqlite3.OperationalError, match=f"element 0 \\({value}\\) does not fit {width}-bit"):
                one(db, "SELECT morvela_encode(?, ?)", f"[{value}]", width)
    with pytest.raises(sqlite3.OperationalError, match="JSON array of integers \\(TEXT\\)"):
        one(db, "SELECT morvela_encode(x'5b315d', 8)")
    assert one(db, "SELECT typeof(morvela_encode('[]', 8)) || length(morvela_encode(' [ ] ', 8))") == "blob0"


# ---- In SQL -------------------------------------------------------------------------------

DAMAGED = CODEC.encode(16, [3, 9, -4000, 12])[:-1]  # cut inside its last code


def readings(db):
    """A small table of device frames: three devices, two hours, one damaged frame."""
    db.execute("CREATE TABLE readings (device TEXT, time TEXT, frame BLOB)")
    rows = []
    for device, base in (("a", 100), ("b", -40), ("c", 7)):
        for hour in (10, 11):
            for minute in (0, 30):
                series = [base + hour + minute + i for i in range(4)]
                rows.append((device, f"2024-05-01 {hour}:{minute:02d}", CODEC.encode(16, series)))
    rows.append(("c", "2024-05-01 11:45", DAMAGED))
    db.executemany("INSERT INTO readings VALUES (?, ?, ?)", rows)
    return rows


def test_samples_in_joins_and_aggregates(db):
    readings(db)
    damaged = CODEC.decode(16, DAMAGED)
    assert damaged.outcome == "truncated" and damaged.samples == (3, 9, -4000)
    # The damaged frame stops morvela_samples; morvela_try_samples keeps what was before it.
    with pytest.raises(sqlite3.OperationalError, match=f"morvela_samples: the frame is truncated at bit {damaged.bit} "):
        db.execute("SELECT avg(value) FROM readings, morvela_samples(readings.frame, 16)").fetchall()
    per_hour = db.execute(
        "SELECT device, substr(time, 1, 13) AS hour, count(*), min(value), max(value) "
        "FROM readings, morvela_samples(readings.frame, 16) WHERE morvela_outcome(frame, 16) = 'ok' "
        "GROUP BY device, hour ORDER BY device, hour").fetchall()
    assert per_hour == [("a", "2024-05-01 10", 8, 110, 143), ("a", "2024-05-01 11", 8, 111, 144),
                        ("b", "2024-05-01 10", 8, -30, 3), ("b", "2024-05-01 11", 8, -29, 4),
                        ("c", "2024-05-01 10", 8, 17, 50), ("c", "2024-05-01 11", 8, 18, 51)]
    # The same through json_each over morvela_decode, and with the join written the other way.
    assert one(db, "SELECT sum(j.value) FROM readings, json_each(morvela_decode(frame, 16)) AS j "
                   "WHERE morvela_outcome(frame, 16) = 'ok'") == \
        one(db, "SELECT sum(s.value) FROM morvela_samples(r.frame, 16) AS s JOIN readings AS r "
                "WHERE morvela_outcome(r.frame, 16) = 'ok'")
    assert db.execute("SELECT n, value FROM readings, morvela_try_samples(frame, 16) "
                      "WHERE time = '2024-05-01 11:45' ORDER BY n DESC").fetchall() == [(3, -4000), (2, 9), (1, 3)]
    # The frames that are not ok, with where they end.
    assert db.execute("SELECT device, time, morvela_result(frame, 16) ->> '$.outcome', "
                      "morvela_result(frame, 16) ->> '$.bit' FROM readings "
                      "WHERE morvela_outcome(frame, 16) <> 'ok'").fetchall() == \
        [("c", "2024-05-01 11:45", "truncated", damaged.bit)]


def test_json_results_nest_as_json(db):
    assert one(db, "SELECT json_object('samples', morvela_decode(x'2a9d03', 8), "
                   "'end', morvela_result(x'2a9d03', 8))") == \
        '{"samples":[1,3,0,250],"end":{"outcome":"ok","samples":4,"bit":19,"bits_left":5}}'


def test_usable_in_indexes_generated_columns_and_views_of_an_untrusted_schema(db):
    db.execute("PRAGMA trusted_schema = OFF")
    db.execute("CREATE TABLE f (device TEXT, frame BLOB, "
               "samples TEXT GENERATED ALWAYS AS (morvela_try_decode(frame, 8)) STORED, "
               "outcome TEXT GENERATED ALWAYS AS (morvela_outcome(frame, 8)) VIRTUAL, "
               "CHECK (morvela_result(frame, 8) IS NOT NULL))")
    db.execute("CREATE INDEX f_outcome ON f (morvela_outcome(frame, 8))")
    db.execute("CREATE VIEW f_samples AS SELECT device, n, value FROM f, morvela_try_samples(f.frame, 8)")
    db.execute("CREATE VIEW f_bad AS SELECT device, morvela_result(frame, 8) AS result FROM f "
               "WHERE morvela_outcome(frame, 8) <> 'ok'")
    db.executemany("INSERT INTO f (device, frame) VALUES (?, ?)",
                   [("a", bytes.fromhex("2a9d03")), ("b", bytes.fromhex("120000")), ("c", b"")])
    assert db.execute("SELECT device, samples, outcome FROM f ORDER BY device").fetchall() == \
        [("a", "[1,3,0,250]", "ok"), ("b", "[1,2]", "invalid"), ("c", "[]", "ok")]
    assert db.execute("SELECT device, sum(value) FROM f_samples GROUP BY device").fetchall() == [("a", 254), ("b", 3)]
    assert db.execute("SELECT device FROM f_bad").fetchall() == [("b",)]
    plan = " ".join(r[-1] for r in db.execute(
        "EXPLAIN QUERY PLAN SELECT device FROM f WHERE morvela_outcome(frame, 8) = 'invalid'"))
    assert "f_outcome" in plan
    assert db.execute("SELECT device FROM f WHERE morvela_outcome(frame, 8) = 'invalid'").fetchall() == [("b",)]


def test_samples_come_in_order_of_n(db):
    frame = CODEC.encode(32, range(-500, 500))
    rows = db.execute("SELECT n, value FROM morvela_samples(?, 32) ORDER BY n", (frame,)).fetchall()
    assert rows == [(i + 1, v) for i, v in enumerate(range(-500, 500))]
    assert one(db, "SELECT rowid FROM morvela_samples(?, 32) WHERE value = 0", frame) == 501


def test_version_is_the_library_version(db):
    assert one(db, "SELECT morvela_version()") == CODEC.version()


def test_length_limit_is_honoured(db):
    frame = CODEC.encode(8, [0, 1] * 400)  # about 300 bytes, 1600 characters of JSON
    db.setlimit(sqlite3.SQLITE_LIMIT_LENGTH, 1000)
    with pytest.raises(sqlite3.DataError):
        one(db, "SELECT morvela_decode(?, 8)", frame)
    assert len(json.loads(one(db, "SELECT morvela_try_decode(?, 8)", frame[:100]))) > 100
