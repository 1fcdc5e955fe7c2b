-- The morvela extension, version 1.1.0: frames of delta-coded integer
-- samples decoded and encoded by the project's codec library.
\echo Use "CREATE EXTENSION morvela" to load this file. \quit

-- How a frame ends: outcome is 'ok', 'truncated' or 'invalid'; samples the
-- samples decoded before the end; bit the bit after the last complete code
-- (ok, truncated) or the invalid code's first bit; bits_left the bits after
-- `bit` (the padding, or the cut code; 0 for an invalid frame).
CREATE TYPE morvela_result AS (
  outcome text,
  samples bigint,
  bit bigint,
  bits_left bigint
);

-- The samples of a frame that is ok; any other frame raises an error
-- (SQLSTATE 22P03) naming its outcome and bit offset. Samples of width 8 are
-- 0..255, those of 16 and 32 signed.
CREATE FUNCTION morvela_decode(frame bytea, width integer)
RETURNS integer[]
AS 'MODULE_PATHNAME', 'pgmorvela_decode'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- The samples before the frame's end, whatever its outcome.
CREATE FUNCTION morvela_try_decode(frame bytea, width integer)
RETURNS integer[]
AS 'MODULE_PATHNAME', 'pgmorvela_try_decode'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- One row a sample, n counted from 1; a frame that is not ok raises the
-- error of morvela_decode.
CREATE FUNCTION morvela_samples(frame bytea, width integer)
RETURNS TABLE (n integer, value integer)
AS 'MODULE_PATHNAME', 'pgmorvela_samples'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE
ROWS 100;

-- The same rows, for the samples before the frame's end whatever its outcome.
CREATE FUNCTION morvela_try_samples(frame bytea, width integer)
RETURNS TABLE (n integer, value integer)
AS 'MODULE_PATHNAME', 'pgmorvela_try_samples'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE
ROWS 100;

-- How the frame ends.
CREATE FUNCTION morvela_outcome(frame bytea, width integer)
RETURNS morvela_result
AS 'MODULE_PATHNAME', 'pgmorvela_outcome'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- The frame of the samples (a one-dimensional array without NULLs); a value
-- the width cannot hold raises an error (SQLSTATE 22003) naming it.
CREATE FUNCTION morvela_encode(samples integer[], width integer)
RETURNS bytea
AS 'MODULE_PATHNAME', 'pgmorvela_encode'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- The version of the codec library in the module (the extension's own).
CREATE FUNCTION morvela_version()
RETURNS text
AS 'MODULE_PATHNAME', 'pgmorvela_version'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
