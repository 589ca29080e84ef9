/*
 * Pins what the file-type table answers for chosen extensions: known ones, unknown ones, the empty
 * one and ones in upper or mixed case. No set-up is needed, as the table is built by the first
 * call and does not change. Some checks fix the table as a whole, such as its row count and the
 * full list of text extensions, so they must be updated together with the rows.
 */
#include "files/filetypes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gq::files {
namespace {

TEST(FileTypes, LaunchableAndRunnable) {
  auto txt = IsLaunchable("TXT");
  EXPECT_TRUE(txt.Ok);
  EXPECT_EQ(txt.Dialect, "logo");
  EXPECT_EQ(txt.Launcher, "editfile |%f|");
  // "lgo" has a row without a launcher, so the flag is false but the dialect is still filled;
  // "xyz" has no row and gives empty texts.
  auto lgo = IsLaunchable("lgo");
  EXPECT_FALSE(lgo.Ok);
  EXPECT_EQ(lgo.Dialect, "logo");
  EXPECT_EQ(lgo.Launcher, "");
  auto none = IsLaunchable("xyz");
  EXPECT_FALSE(none.Ok);
  EXPECT_EQ(none.Dialect, "");
  EXPECT_EQ(IsLaunchable("rst").Launcher, "@audio.play{\"%f\", 1}\r\n");

  struct Case {
    std::string ext;
    bool ok;
    std::string dialect;
  };
  // "png" and "zip" have rows but no dialect, and so give the same answer as "nope", which has no
  // row.
  for (const Case& c : std::vector<Case>{{"lgo", true, "logo"},
                                         {"gqf", true, "logo"},
                                         {"png", false, ""},
                                         {"rst", true, "fp"},
                                         {"zip", false, ""},
                                         {"nope", false, ""}}) {
    const auto r = IsRunnable(c.ext);
    EXPECT_EQ(r.Ok, c.ok) << c.ext;
    EXPECT_EQ(r.Dialect, c.dialect) << c.ext;
  }
}

TEST(FileTypes, Patterns) {
  EXPECT_EQ(GetPatternCustom({"lgo", "txt"}), "*.(lgo|txt)");
  EXPECT_EQ(GetPatternCustom({}), "*.()");
  EXPECT_EQ(GetPatternCustom({"", "lgo"}), "*.(lgo)");
  const std::string all = GetPatternAll();
  // A search from the end that may start only at 0 tests the beginning of the string and nothing
  // else.
  EXPECT_EQ(all.rfind("*.(", 0), 0u);
  // The 22 extensions are joined by 21 separators, so a new row raises this count and the size
  // below by one.
  EXPECT_EQ(std::count(all.begin(), all.end(), '|'), 21);
  for (const auto& [k, v] : FileInfo()) {
    EXPECT_NE(all.find(k), std::string::npos) << k;
    // The key, Ext and SaveExt must agree, since callers may take the extension from any of them.
    EXPECT_EQ(v.Ext, k);
    EXPECT_EQ(v.SaveExt, k);
  }
  EXPECT_EQ(FileInfo().size(), 22u);
}

TEST(FileTypes, ExtensionListsAndHighCapacity) {
  // Sorted first, because the table is walked in no fixed order.
  auto text = GetExtensionsText();
  std::sort(text.begin(), text.end());
  EXPECT_EQ(text,
            (std::vector<std::string>{"cfg", "dat", "gqf", "ini", "lgo", "mdl", "sng", "txt"}));
  EXPECT_TRUE(GetExtensionsDisk().empty());
  // The size is well above the limit; the answer is false because the row of "po" is not bootable.
  // "nib" is turned away before the lookup.
  EXPECT_FALSE(Apple2IsHighCapacity("po", 800 * 1024));
  EXPECT_FALSE(Apple2IsHighCapacity("nib", 1 << 30));
  EXPECT_FALSE(Apple2IsHighCapacity("lgo", 1 << 30));  // apple2 but not bootable
  EXPECT_TRUE(FileInfo().at("cfg").EditPlain);
  EXPECT_TRUE(FileInfo().at("txt").Immediate);
  EXPECT_TRUE(FileInfo().at("gqp").Browsable);
}

// The sizes sit on both sides of the limit: 143360 is still a floppy, and 143424, 64 bytes more,
// goes to the SmartPort. "nib" and "WOZ" stay off it even at 1 << 30 bytes.
TEST(FileTypes, DiskImagesAndTheirDrive) {
  struct Case {
    std::string ext;
    int64_t size;
    bool disk, smartPort;
  };
  for (const Case& c : std::vector<Case>{{"dsk", 143360, true, false},
                                         {"DSK", 143360, true, false},
                                         {"po", 800 * 1024, true, true},
                                         {"2mg", 143424, true, true},
                                         {"nib", 1 << 30, true, false},
                                         {"WOZ", 1 << 30, true, false},
                                         {"lgo", 1 << 30, false, false},
                                         {"", 0, false, false}}) {
    EXPECT_EQ(IsDiskImage(c.ext), c.disk) << c.ext;
    EXPECT_EQ(IsDiskHighCapacity(c.ext, c.size), c.smartPort) << c.ext;
    EXPECT_FALSE(IsBootable(c.ext)) << c.ext;
  }
}

// Upper and mixed case must find the lower-case row, while the empty extension and "xyz" find none
// and give false.
TEST(FileTypes, BootableAndBinaryFlagsIgnoreCase) {
  struct Case {
    std::string ext;
    bool binary;
  };
  for (const Case& c : std::vector<Case>{{"png", true},
                                         {"PNG", true},
                                         {"Wav", true},
                                         {"lgo", false},
                                         {"", false},
                                         {"xyz", false}}) {
    EXPECT_EQ(IsBinary(c.ext), c.binary) << c.ext;
    EXPECT_FALSE(IsBootable(c.ext)) << c.ext;  // no row of the table boots
  }
}

}  // namespace
}  // namespace gq::files
