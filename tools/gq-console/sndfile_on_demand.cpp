// The sound file library's functions, opened on their first call. Most runs of the console read
// no sound file, and the library loads seven codec libraries with it, whose symbol look-ups and
// pages were a good part of every start. Each function here has the library's own declaration
// and forwards to the library's definition, found once.
//
// GQ_SNDFILE_SONAME names the library file to open.

#include <dlfcn.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>

namespace {

void* Library() {
  static void* const handle = [] {
    void* h = dlopen(GQ_SNDFILE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::fprintf(stderr, "cannot load %s: %s\n", GQ_SNDFILE_SONAME, dlerror());
      std::abort();
    }
    return h;
  }();
  return handle;
}

template <class F>
F Resolve(const char* name) {
  void* f = dlsym(Library(), name);
  if (!f) {
    std::fprintf(stderr, "%s has no %s\n", GQ_SNDFILE_SONAME, name);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

}  // namespace

#define GQ_SNDFILE_FORWARD(ret, name, params, args)             \
  extern "C" ret name params {                                  \
    static const auto real = Resolve<decltype(&::name)>(#name); \
    return real args;                                           \
  }

GQ_SNDFILE_FORWARD(SNDFILE*, sf_open_virtual, (SF_VIRTUAL_IO * a, int b, SF_INFO* c, void* d),
                   (a, b, c, d))
GQ_SNDFILE_FORWARD(const char*, sf_strerror, (SNDFILE * a), (a))
GQ_SNDFILE_FORWARD(sf_count_t, sf_readf_float, (SNDFILE * a, float* b, sf_count_t c), (a, b, c))
GQ_SNDFILE_FORWARD(int, sf_close, (SNDFILE * a), (a))
