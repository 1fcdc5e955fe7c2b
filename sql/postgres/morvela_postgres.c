/*
 * morvela_postgres.c - the PostgreSQL extension: frames stored as bytea
 * decoded and encoded by SQL functions over the reentrant codec library
 * (compiled into this module). The SQL declarations are in
 * morvela--<version>.sql.
 *
 * Written in C against the library's C header: the library's code lets no
 * exception out, and every server call that may raise an error (palloc,
 * ereport, CHECK_FOR_INTERRUPTS) is made from C frames only, between calls of
 * the library. A long frame is decoded in pieces (frame_walk.h) with a check
 * for a cancelled query after each; the stream decoder it needs is freed by a
 * callback of the call's memory context, so an error or a cancel frees it
 * too. All other memory comes from palloc and goes with the call.
 *
 * Errors: a frame that is not ok, 22P03 (invalid_binary_representation),
 * with its outcome and bit offset in the message; a width other than 8, 16,
 * 32, 22023 (invalid_parameter_value); a sample the width cannot hold, 22003
 * (numeric_value_out_of_range); a NULL sample, 22004
 * (null_value_not_allowed); a result larger than the server can hold, 54000
 * (program_limit_exceeded).
 */
#include "postgres.h"

#include "catalog/pg_type.h"
#include "fmgr.h"
#include "funcapi.h"
#include "miscadmin.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/memutils.h"
#include "utils/tuplestore.h"

#include "frame_walk.h"
#include "morvela_codec.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(pgmorvela_decode);
PG_FUNCTION_INFO_V1(pgmorvela_try_decode);
PG_FUNCTION_INFO_V1(pgmorvela_samples);
PG_FUNCTION_INFO_V1(pgmorvela_try_samples);
PG_FUNCTION_INFO_V1(pgmorvela_outcome);
PG_FUNCTION_INFO_V1(pgmorvela_encode);
PG_FUNCTION_INFO_V1(pgmorvela_version);

/* ---- Arguments ---------------------------------------------------------- */

static unsigned read_width(const char *function, int32 width) {
  if (width != 8 && width != 16 && width != 32)
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("%s: the width must be 8, 16 or 32, not %d", function, width)));
  return (unsigned)width;
}

/* ---- Decoding ------------------------------------------------------------ */

/* The stream decoder of a long frame, freed when the call's memory goes,
 * however the call ends. */
typedef struct decoder_holder {
  morvela_decoder *decoder;
  MemoryContextCallback callback;
} decoder_holder;

static void free_decoder(void *arg) {
  decoder_holder *holder = (decoder_holder *)arg;
  morvela_decoder_free(holder->decoder);
  holder->decoder = NULL;
}

static void check_interrupts(void *context) {
  (void)context;
  CHECK_FOR_INTERRUPTS();
}

/*
 * Decodes data[0..length) of `width`, passing its samples to sink. scratch
 * is NULL or has frame_walk_capacity(length) entries (one is allocated when
 * NULL). Fills *result; errors of the library or of memory are raised.
 */
static void walk(unsigned width, const uint8 *data, size_t length, int32 *scratch, frame_walk_sink sink,
                 void *context, morvela_frame_result *result) {
  decoder_holder *holder = NULL;
  int status;
  if (scratch == NULL) scratch = (int32 *)palloc(Max(frame_walk_capacity(length), 1) * sizeof(int32));
  if (frame_walk_needs_decoder(length)) {
    holder = (decoder_holder *)palloc0(sizeof *holder);
    holder->callback.func = free_decoder;
    holder->callback.arg = holder;
    MemoryContextRegisterResetCallback(CurrentMemoryContext, &holder->callback);
    status = morvela_decoder_create(width, &holder->decoder);
    if (status == MORVELA_ERROR_MEMORY)
      ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                      errdetail("The frame's stream decoder could not be allocated.")));
    if (status != MORVELA_OK) elog(ERROR, "morvela: the codec library failed: %s", morvela_status_string(status));
  }
  status = frame_walk(width, data, length, scratch, holder == NULL ? NULL : holder->decoder, sink, check_interrupts,
                      context, result);
  if (holder != NULL) free_decoder(holder);
  if (status < 0) elog(ERROR, "morvela: the codec library failed: %s", morvela_status_string(status));
}

/* The error of a frame that is not ok: its outcome and bit offset. */
static void raise_not_ok(const char *function, const char *lenient, const morvela_frame_result *r) {
  const unsigned long long bit = (unsigned long long)r->bit;
  const unsigned long long samples = (unsigned long long)r->samples;
  if (r->outcome == MORVELA_INVALID_CODE)
    ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                    errmsg("%s: the frame is %s at bit %llu", function, morvela_outcome_name(r->outcome), bit),
                    errdetail("%llu samples were decoded before the invalid code.", samples),
                    errhint("%s returns the samples before the frame's end.", lenient)));
  ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                  errmsg("%s: the frame is %s at bit %llu", function, morvela_outcome_name(r->outcome), bit),
                  errdetail("%llu samples were decoded before it; %llu bits are left after the last complete code.",
                            samples, (unsigned long long)r->bits_left),
                  errhint("%s returns the samples before the frame's end.", lenient)));
}

/* ---- morvela_decode, morvela_try_decode ----------------------------------- */

/* An int4[] being filled: its header, then the samples. */
typedef struct array_builder {
  ArrayType *array;
  size_t count;
  size_t capacity;
} array_builder;

#define ARRAY_HEADER ARR_OVERHEAD_NONULLS(1)

static int32 *array_samples(const array_builder *b) { return (int32 *)((char *)b->array + ARRAY_HEADER); }

static void array_reserve(array_builder *b, size_t capacity) {
  b->array = b->array == NULL ? (ArrayType *)palloc(ARRAY_HEADER + capacity * sizeof(int32))
                              : (ArrayType *)repalloc(b->array, ARRAY_HEADER + capacity * sizeof(int32));
  b->capacity = capacity;
}

static int append_to_array(void *context, const int32_t *samples, size_t count) {
  array_builder *b = (array_builder *)context;
  int32 *at;
  if (count > (size_t)MaxArraySize - b->count)
    ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                    errmsg("the frame holds more samples than an array can hold (%d)", (int)MaxArraySize)));
  if (count > b->capacity - b->count) {
    size_t want = b->capacity * 2;
    if (want < b->count + count) want = b->count + count;
    if (want > (size_t)MaxArraySize) want = (size_t)MaxArraySize;
    array_reserve(b, want);
  }
  at = array_samples(b) + b->count;
  /* A short frame is decoded straight into the array (see decode). */
  if (at != samples) memcpy(at, samples, count * sizeof(int32));
  b->count += count;
  return 0;
}

static Datum decode(FunctionCallInfo fcinfo, bool strict) {
  const char *function = strict ? "morvela_decode" : "morvela_try_decode";
  bytea *frame = PG_GETARG_BYTEA_PP(0);
  const unsigned width = read_width(function, PG_GETARG_INT32(1));
  const uint8 *data = (const uint8 *)VARDATA_ANY(frame);
  const size_t length = VARSIZE_ANY_EXHDR(frame);
  array_builder b = {NULL, 0, 0};
  morvela_frame_result result;
  int32 *scratch = NULL;
  if (frame_walk_needs_decoder(length)) {
    array_reserve(&b, Min(morvela_decode_bound(length), (size_t)1 << 20));
  } else {
    /* Every sample of a short frame fits the array made for it at once. */
    array_reserve(&b, Max(frame_walk_capacity(length), 1));
    scratch = array_samples(&b);
  }
  walk(width, data, length, scratch, append_to_array, &b, &result);
  if (strict && result.outcome != MORVELA_OK) raise_not_ok(function, "morvela_try_decode", &result);
  if (b.count == 0) PG_RETURN_ARRAYTYPE_P(construct_empty_array(INT4OID));
  SET_VARSIZE(b.array, ARRAY_HEADER + b.count * sizeof(int32));
  b.array->ndim = 1;
  b.array->dataoffset = 0;
  b.array->elemtype = INT4OID;
  ARR_DIMS(b.array)[0] = (int)b.count;
  ARR_LBOUND(b.array)[0] = 1;
  PG_RETURN_ARRAYTYPE_P(b.array);
}

Datum pgmorvela_decode(PG_FUNCTION_ARGS) { return decode(fcinfo, true); }

Datum pgmorvela_try_decode(PG_FUNCTION_ARGS) { return decode(fcinfo, false); }

/* ---- morvela_samples, morvela_try_samples --------------------------------- */

typedef struct row_writer {
  Tuplestorestate *store;
  TupleDesc desc;
  size_t count;
} row_writer;

static int put_rows(void *context, const int32_t *samples, size_t count) {
  row_writer *w = (row_writer *)context;
  Datum values[2];
  bool nulls[2] = {false, false};
  size_t i;
  if (count > (size_t)PG_INT32_MAX - w->count)
    ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                    errmsg("the frame holds more samples than n can number (%d)", PG_INT32_MAX)));
  for (i = 0; i < count; ++i) {
    values[0] = Int32GetDatum((int32)(++w->count));
    values[1] = Int32GetDatum(samples[i]);
    tuplestore_putvalues(w->store, w->desc, values, nulls);
  }
  return 0;
}

static Datum samples(FunctionCallInfo fcinfo, bool strict) {
  const char *function = strict ? "morvela_samples" : "morvela_try_samples";
  bytea *frame = PG_GETARG_BYTEA_PP(0);
  const unsigned width = read_width(function, PG_GETARG_INT32(1));
  ReturnSetInfo *rsinfo = (ReturnSetInfo *)fcinfo->resultinfo;
  row_writer writer;
  morvela_frame_result result;
  InitMaterializedSRF(fcinfo, 0);
  writer.store = rsinfo->setResult;
  writer.desc = rsinfo->setDesc;
  writer.count = 0;
  walk(width, (const uint8 *)VARDATA_ANY(frame), VARSIZE_ANY_EXHDR(frame), NULL, put_rows, &writer, &result);
  if (strict && result.outcome != MORVELA_OK) raise_not_ok(function, "morvela_try_samples", &result);
  return (Datum)0;
}

Datum pgmorvela_samples(PG_FUNCTION_ARGS) { return samples(fcinfo, true); }

Datum pgmorvela_try_samples(PG_FUNCTION_ARGS) { return samples(fcinfo, false); }

/* ---- morvela_outcome ------------------------------------------------------ */

static int discard(void *context, const int32_t *samples, size_t count) {
  (void)context;
  (void)samples;
  (void)count;
  return 0;
}

Datum pgmorvela_outcome(PG_FUNCTION_ARGS) {
  bytea *frame = PG_GETARG_BYTEA_PP(0);
  const unsigned width = read_width("morvela_outcome", PG_GETARG_INT32(1));
  morvela_frame_result result;
  TupleDesc desc;
  Datum values[4];
  bool nulls[4] = {false, false, false, false};
  if (get_call_result_type(fcinfo, NULL, &desc) != TYPEFUNC_COMPOSITE)
    ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                    errmsg("morvela_outcome: called where a composite result is not expected")));
  desc = BlessTupleDesc(desc);
  walk(width, (const uint8 *)VARDATA_ANY(frame), VARSIZE_ANY_EXHDR(frame), NULL, discard, NULL, &result);
  values[0] = CStringGetTextDatum(morvela_outcome_name(result.outcome));
  values[1] = Int64GetDatum((int64)result.samples);
  values[2] = Int64GetDatum((int64)result.bit);
  values[3] = Int64GetDatum((int64)result.bits_left);
  PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(desc, values, nulls)));
}

/* ---- morvela_encode ---------------------------------------------------------- */

static const char *width_range(unsigned width) {
  return width == 8 ? "0 to 255" : width == 16 ? "-32768 to 32767" : "-2147483648 to 2147483647";
}

Datum pgmorvela_encode(PG_FUNCTION_ARGS) {
  ArrayType *array = PG_GETARG_ARRAYTYPE_P(0);
  const unsigned width = read_width("morvela_encode", PG_GETARG_INT32(1));
  const int lower = ARR_NDIM(array) == 1 ? ARR_LBOUND(array)[0] : 1;
  size_t count, bound, written = 0, bad = 0, i;
  const int32 *source;
  int64 *values;
  uint8 *out;
  bytea *frame;
  int status;
  if (ARR_NDIM(array) > 1)
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("morvela_encode: the samples must be a one-dimensional array, not %d-dimensional",
                           ARR_NDIM(array))));
  if (ARR_ELEMTYPE(array) != INT4OID) elog(ERROR, "morvela_encode: the samples must be an integer[]");
  count = (size_t)ArrayGetNItems(ARR_NDIM(array), ARR_DIMS(array));
  if (ARR_HASNULL(array)) {
    const bits8 *bitmap = ARR_NULLBITMAP(array);
    for (i = 0; i < count; ++i)
      if ((bitmap[i / 8] & (1 << (i % 8))) == 0)
        ereport(ERROR, (errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED),
                        errmsg("morvela_encode: the sample at [%lld] is NULL", (long long)lower + (long long)i)));
  }
  source = (const int32 *)ARR_DATA_PTR(array);
  values = (int64 *)MemoryContextAllocHuge(CurrentMemoryContext, Max(count, 1) * sizeof(int64));
  for (i = 0; i < count; ++i) values[i] = source[i];
  bound = morvela_encode_bound(width, count);
  if (bound <= MaxAllocSize - VARHDRSZ) {
    frame = (bytea *)palloc(VARHDRSZ + bound);
    out = (uint8 *)VARDATA(frame);
  } else {
    frame = NULL;
    out = (uint8 *)MemoryContextAllocHuge(CurrentMemoryContext, bound);
  }
  status = morvela_encode_values(width, values, count, out, bound, &written, &bad);
  if (status == MORVELA_ERROR_RANGE)
    ereport(ERROR, (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
                    errmsg("morvela_encode: the sample at [%lld] (%lld) does not fit %u-bit samples (%s)",
                           (long long)lower + (long long)bad, (long long)values[bad], width, width_range(width))));
  if (status != MORVELA_OK) elog(ERROR, "morvela_encode: the codec library failed: %s", morvela_status_string(status));
  if (frame == NULL) {
    if (written > MaxAllocSize - VARHDRSZ)
      ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                      errmsg("morvela_encode: the frame (%zu bytes) is larger than a bytea can hold", written)));
    frame = (bytea *)palloc(VARHDRSZ + written);
    memcpy(VARDATA(frame), out, written);
    pfree(out);
  }
  pfree(values);
  SET_VARSIZE(frame, VARHDRSZ + written);
  PG_RETURN_BYTEA_P(frame);
}

/* ---- morvela_version -------------------------------------------------------- */

Datum pgmorvela_version(PG_FUNCTION_ARGS) {
  (void)fcinfo;
  PG_RETURN_TEXT_P(cstring_to_text(morvela_version_string()));
}
