/*
 * Runs ShownWithPath over a table of messages with one virtual path, "/book.dct".
 */
#include "files/path_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gq::files {
namespace {

TEST(PathErrors, HostPathsGiveWayToTheVirtualPath) {
  struct Case {
    std::string message;
    std::string shown;
  };
  // The first two are rewritten. The other five break the form: no path after the first word
  // (twice), a path without a leading '/', a capital in the operation, and no ": ".
  for (const Case& c : std::vector<Case>{
           {"open /home/u/gyroquill/guest/book.dct: no such file or directory",
            "open /book.dct: no such file or directory"},
           {"rename /h/a/.tmp /h/a/book.dct: permission denied",
            "rename /book.dct: permission denied"},
           {"File Not Found", "File Not Found"},
           {"Access is denied", "Access is denied"},
           {"open relative: no", "open relative: no"},
           {"Open /h/x: no", "Open /h/x: no"},
           {"open /h/x without reason", "open /h/x without reason"},
       }) {
    EXPECT_EQ(ShownWithPath(Error{c.message}, "/book.dct").Message, c.shown) << c.message;
  }
}

}  // namespace
}  // namespace gq::files
