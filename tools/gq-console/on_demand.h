#pragma once
// A library opened on the first call of one of its functions. Each forwarder has the library's own
// declaration and calls the library's definition, found once; a library that cannot be opened, or
// lacks the function, ends the process with a line that says which.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace gq::console {

inline void* OpenOnDemand(const char* soname) {
  void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "cannot load %s: %s\n", soname, dlerror());
    std::abort();
  }
  return h;
}

inline void* ResolveOnDemand(void* library, const char* soname, const char* name) {
  void* f = dlsym(library, name);
  if (!f) {
    std::fprintf(stderr, "%s has no %s\n", soname, name);
    std::abort();
  }
  return f;
}

}  // namespace gq::console

// Defines the function `name` to forward to the definition in the library `library()` returns.
#define GQ_ON_DEMAND_FORWARD(library, soname, ret, name, params, args) \
  extern "C" ret name params {                                         \
    static const auto real = reinterpret_cast<decltype(&::name)>(      \
        ::gq::console::ResolveOnDemand(library(), soname, #name));     \
    return real args;                                                  \
  }
