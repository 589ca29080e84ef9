#pragma once
// Timed bounds in tests. Code built for the thread checker runs many times slower, so a bound
// that tells a prompt answer from a timeout there only holds in the other builds.

namespace gq::utils::testing {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadChecker = true;
inline constexpr int kSlowdown = 10;
#else
inline constexpr bool kThreadChecker = false;
inline constexpr int kSlowdown = 1;
#endif

}  // namespace gq::utils::testing
