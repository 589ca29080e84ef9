// The sound file library's functions, opened on their first call. Most runs of the console read
// no sound file, and the library loads seven codec libraries with it, whose symbol look-ups and
// pages were a good part of every start.
// GQ_SNDFILE_SONAME names the library file to open.

#include <sndfile.h>

#include "on_demand.h"

namespace {

void* Library() {
  static void* const handle = gq::console::OpenOnDemand(GQ_SNDFILE_SONAME);
  return handle;
}

}  // namespace

#define GQ_SNDFILE_FORWARD(ret, name, params, args) \
  GQ_ON_DEMAND_FORWARD(Library, GQ_SNDFILE_SONAME, ret, name, params, args)

GQ_SNDFILE_FORWARD(SNDFILE*, sf_open_virtual, (SF_VIRTUAL_IO * a, int b, SF_INFO* c, void* d),
                   (a, b, c, d))
GQ_SNDFILE_FORWARD(const char*, sf_strerror, (SNDFILE * a), (a))
GQ_SNDFILE_FORWARD(sf_count_t, sf_readf_float, (SNDFILE * a, float* b, sf_count_t c), (a, b, c))
GQ_SNDFILE_FORWARD(int, sf_close, (SNDFILE * a), (a))
