#pragma once
// The run loop's ends that build an error, shared by the run loop and the procedure calls.

#include "core/dialect/logo/exec/driver.h"

namespace gq::logo {

namespace run_detail {

// Runs ClearPSA on every way out when armed.
struct PsaReset {
  LogoDriver& d;
  bool armed;
  ~PsaReset() {
    if (armed) d.ClearPSA();
  }
};

// Clears the flag on every way out.
struct ClearOnExit {
  bool& flag;
  ~ClearOnExit() { flag = false; }
};

void Halted(Result<types::TokenPtr>& result);
bool Failed(LogoDriver& d, gq::Error& e, Result<types::TokenPtr>& result);
void Abandoned(Result<types::TokenPtr>& result);

// The cursor of a scope sent past its end.
inline constexpr int64_t kPastTheEnd = 99'999'999;

}  // namespace run_detail

}  // namespace gq::logo
