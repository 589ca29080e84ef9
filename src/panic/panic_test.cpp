/*
 * Checks both outcomes of Do: a body that returns and a body that throws. The handlers capture
 * counters or Failure copies by reference, and the assertions read them after Do has returned. One
 * table runs an Abort, a standard exception and two thrown values that carry no text.
 */
#include "panic/panic.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::panic {
namespace {

TEST(FailureGuard, NormalReturnDoesNotCallTheHandler) {
  int ran = 0;
  int handled = 0;
  Do([&] { ++ran; }, [&](const Failure&) { ++handled; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(handled, 0);
}

TEST(FailureGuard, EveryFailureReachesTheHandler) {
  // Has no base class, so a catch for std::exception cannot stop it.
  struct NotAnException {};
  struct Case {
    std::string name;
    std::function<void()> body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"abort", [] { throw Abort("HUD Layer TEXT not found"); }, "HUD Layer TEXT not found"},
      {"std exception", [] { throw std::out_of_range("index 9"); }, "index 9"},
      {"int", [] { throw 42; }, "unknown failure"},
      {"plain struct", [] { throw NotAnException{}; }, "unknown failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A vector instead of a single Failure also exposes a second handler call.
    std::vector<Failure> seen;
    bool after = false;
    Do(
        [&] {
          c.body();
          after = true;
        },
        [&](const Failure& f) { seen.push_back(f); });
    EXPECT_FALSE(after);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Message, c.message);
    EXPECT_NE(seen[0].Exception, nullptr);
  }
}

TEST(FailureGuard, HandlerGetsTheOriginalException) {
  Failure got;
  Do([] { throw Abort("bad slot 3"); }, [&](const Failure& f) { got = f; });
  try {
    std::rethrow_exception(got.Exception);
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "bad slot 3");
    // Leaving here is the passing path; another exception type falls through to the ADD_FAILURE
    // below.
    return;
  } catch (...) {
  }
  ADD_FAILURE() << "the abort was not kept";
}

TEST(FailureGuard, EmptyHandlerStillStopsTheFailure) {
  EXPECT_NO_THROW(Do([] { throw 1; }, nullptr));
}

}  // namespace
}  // namespace gq::panic
