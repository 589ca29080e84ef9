/*
 * Pins down the edge cases of the path helpers, the name ordering of listings and the order in
 * which the drive light calls its slots. The light test works on the process-wide callback table,
 * so it expects empty slots at the start and empties the ones it filled at the end.
 */
#include "files/provider.h"

#include <gtest/gtest.h>

namespace gq::files {
namespace {

TEST(PathHelpers, SplitPaths) {
  struct Case {
    std::string in, filename, ext, path;
  };
  // The first row shows the helpers differ on backslashes: GetFilename reads them as slashes,
  // while GetPath splits at "/" alone and finds no folder.
  for (const Case& c : std::vector<Case>{
           {"a\\b\\c.lgo", "c.lgo", "lgo", ""},
           {"a/b/", "", "", "a/b"},
           {"/a/b/c.txt", "c.txt", "txt", "a/b"},
           {"a/b/c.txt", "c.txt", "txt", "a/b"},
           {"/c.txt", "c.txt", "txt", ""},
           {"c.txt", "c.txt", "txt", ""},
           {"archive.tar.gz", "archive.tar.gz", "gz", ""},
           {".profile", ".profile", "profile", ""},
           {"name.", "name.", "", ""},
           {"README", "README", "", ""},
           {"LOGO.LGO", "LOGO.LGO", "LGO", ""},
       }) {
    EXPECT_EQ(GetFilename(c.in), c.filename) << c.in;
    EXPECT_EQ(GetExt(c.in), c.ext) << c.in;
    EXPECT_EQ(GetPath(c.in), c.path) << c.in;
  }
}

TEST(PathHelpers, RelativePathReducesDoubleSlashesInOnePass) {
  EXPECT_EQ(GetRelativePath("bootsystem/boot", {"examples", "x.lgo"}),
            "bootsystem/boot/examples/x.lgo");
  EXPECT_EQ(GetRelativePath("a/", {"b"}), "a/b");
  // The empty element makes the joined text "a///b"; the first two slashes become one and the
  // third stays.
  EXPECT_EQ(GetRelativePath("a/", {"", "b"}), "a//b");
  EXPECT_EQ(GetRelativePath("a\\", {"b"}), "a/b");
}

TEST(FileDef, NameExtAndSortByName) {
  FileDef d;
  d.Name = "hello";
  d.Extension = "lgo";
  EXPECT_EQ(d.NameExt(), "hello.lgo");
  d.Extension.clear();
  EXPECT_EQ(d.NameExt(), "hello");

  std::vector<FileDef> list(3);
  list[0].Name = "b";
  list[1].Name = "A";
  list[2].Name = "a2";
  ByName by{list};
  EXPECT_TRUE(by.Less(1, 0));
  // Compares "b" with "a2", so the order is false; "A" sorts before both because it is compared as
  // "a".
  EXPECT_FALSE(by.Less(0, 2));
  by.Sort();
  EXPECT_EQ(list[0].Name, "A");
  EXPECT_EQ(list[1].Name, "a2");
  EXPECT_EQ(list[2].Name, "b");
}

TEST(DriveLight, CallsFilledSlotsInOrder) {
  SetLED0(true);  // all slots empty: nothing happens
  std::vector<std::string> calls;
  SetBlinkenCallback(0, 3, [&](bool on) { calls.push_back(on ? "3on" : "3off"); });
  SetBlinkenCallback(0, 1, [&](bool on) { calls.push_back(on ? "1on" : "1off"); });
  SetBlinkenCallback(0, 10, [&](bool) { calls.push_back("never"); });
  SetBlinkenCallback(1, 2, [&](bool) { calls.push_back("drive1"); });
  { LedOn light; }
  EXPECT_EQ(calls, (std::vector<std::string>{"1on", "3on", "1off", "3off"}));
  // The callbacks hold a reference to the local calls vector, and the table outlives this test.
  SetBlinkenCallback(0, 1, nullptr);
  SetBlinkenCallback(0, 3, nullptr);
  SetBlinkenCallback(1, 2, nullptr);
}

}  // namespace
}  // namespace gq::files
