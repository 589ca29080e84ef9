// The archive library's functions, opened on their first call. Most runs of the console read no
// archive, and the library loads a large cryptography library with it whose relocations and
// pages were a good part of every start.
// GQ_ZIP_SONAME names the library file to open.

#include <zip.h>

#include "on_demand.h"

namespace {

// Each forwarder calls this while initializing its own static `real`, so later calls of the same
// function go straight through that pointer and do not come back here. The result is never null,
// since OpenOnDemand aborts the process on failure.
void* Library() {
  // C++ initializes the static once and makes other threads that arrive meanwhile wait, so all
  // forwarders share one handle. Nothing here closes it: the pointers kept in the forwarders are
  // valid only while the library stays loaded.
  static void* const handle = gq::console::OpenOnDemand(GQ_ZIP_SONAME);
  return handle;
}

}  // namespace

// `Library` is passed as a bare name because the shared macro adds the call parentheses itself.
// `params` and `args` must each come in their own parentheses, which keep the inner commas from
// splitting the macro argument.
#define GQ_ZIP_FORWARD(ret, name, params, args) \
  GQ_ON_DEMAND_FORWARD(Library, GQ_ZIP_SONAME, ret, name, params, args)

// This line yields `int zip_close(zip_t * a)`, which looks up the string "zip_close" once and
// returns `real(a)`. As zip.h is included, a return type or parameter list that conflicts with its
// declaration does not compile. The void functions fit the same form, since C++ lets a void
// function return a void call.
GQ_ZIP_FORWARD(int, zip_close, (zip_t * a), (a))
GQ_ZIP_FORWARD(zip_int64_t, zip_dir_add, (zip_t * a, const char* b, zip_flags_t c), (a, b, c))
GQ_ZIP_FORWARD(void, zip_discard, (zip_t * a), (a))
GQ_ZIP_FORWARD(void, zip_error_fini, (zip_error_t * a), (a))
GQ_ZIP_FORWARD(void, zip_error_init, (zip_error_t * a), (a))
GQ_ZIP_FORWARD(const char*, zip_error_strerror, (zip_error_t * a), (a))
GQ_ZIP_FORWARD(int, zip_fclose, (zip_file_t * a), (a))
GQ_ZIP_FORWARD(zip_int64_t, zip_file_add,
               (zip_t * a, const char* b, zip_source_t* c, zip_flags_t d), (a, b, c, d))
GQ_ZIP_FORWARD(const char*, zip_file_get_comment,
               (zip_t * a, zip_uint64_t b, zip_uint32_t* c, zip_flags_t d), (a, b, c, d))
GQ_ZIP_FORWARD(int, zip_file_get_external_attributes,
               (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t* d, zip_uint32_t* e),
               (a, b, c, d, e))
GQ_ZIP_FORWARD(int, zip_file_set_comment,
               (zip_t * a, zip_uint64_t b, const char* c, zip_uint16_t d, zip_flags_t e),
               (a, b, c, d, e))
GQ_ZIP_FORWARD(int, zip_file_set_external_attributes,
               (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_uint8_t d, zip_uint32_t e),
               (a, b, c, d, e))
GQ_ZIP_FORWARD(int, zip_file_set_mtime, (zip_t * a, zip_uint64_t b, time_t c, zip_flags_t d),
               (a, b, c, d))
GQ_ZIP_FORWARD(const char*, zip_file_strerror, (zip_file_t * a), (a))
GQ_ZIP_FORWARD(zip_file_t*, zip_fopen_index, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
GQ_ZIP_FORWARD(zip_int64_t, zip_fread, (zip_file_t * a, void* b, zip_uint64_t c), (a, b, c))
GQ_ZIP_FORWARD(zip_int64_t, zip_get_num_entries, (zip_t * a, zip_flags_t b), (a, b))
GQ_ZIP_FORWARD(zip_t*, zip_open_from_source, (zip_source_t * a, int b, zip_error_t* c), (a, b, c))
GQ_ZIP_FORWARD(int, zip_set_file_compression,
               (zip_t * a, zip_uint64_t b, zip_int32_t c, zip_uint32_t d), (a, b, c, d))
GQ_ZIP_FORWARD(zip_source_t*, zip_source_buffer, (zip_t * a, const void* b, zip_uint64_t c, int d),
               (a, b, c, d))
GQ_ZIP_FORWARD(zip_source_t*, zip_source_buffer_create,
               (const void* a, zip_uint64_t b, int c, zip_error_t* d), (a, b, c, d))
GQ_ZIP_FORWARD(int, zip_source_close, (zip_source_t * a), (a))
GQ_ZIP_FORWARD(void, zip_source_free, (zip_source_t * a), (a))
GQ_ZIP_FORWARD(void, zip_source_keep, (zip_source_t * a), (a))
GQ_ZIP_FORWARD(int, zip_source_open, (zip_source_t * a), (a))
GQ_ZIP_FORWARD(zip_int64_t, zip_source_read, (zip_source_t * a, void* b, zip_uint64_t c), (a, b, c))
GQ_ZIP_FORWARD(int, zip_source_stat, (zip_source_t * a, zip_stat_t* b), (a, b))
GQ_ZIP_FORWARD(int, zip_stat_index, (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_stat_t* d),
               (a, b, c, d))
GQ_ZIP_FORWARD(const char*, zip_strerror, (zip_t * a), (a))
