/*
 * Turns image bytes into a disk wrapper, or records a test failure and returns null so the test
 * goes on, and turns bytes into strings.
 */
#pragma once
// Opening builder images in tests.

#include <gtest/gtest.h>

#include <string>

#include "disk/dsk.h"

namespace gq::disk::testing {

inline DSKPtr OpenImage(Bytes data, const std::string& name = "x.dsk") {
  auto dsk = NewDSKWrapperBin(nullptr, std::move(data), name);
  EXPECT_TRUE(dsk.has_value()) << (dsk ? "" : dsk.error().Message);
  return dsk ? *dsk : nullptr;
}

inline std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace gq::disk::testing
