/*
 * Tests the address rules and the file rules through the two public functions, mostly with tables
 * of cases. The file test writes each case into a temporary folder, sets its mode and compares the
 * exact error text, so rewording a message in ReadServiceFile or CheckBase needs the same change
 * here.
 */
#include "webclient/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "utils/testing/scoped_home.h"

namespace gq::webclient {
namespace {

using utils::testsupport::TempFolder;

TEST(ServiceConfig, BaseAddressesAreCheckedAndTrimmed) {
  struct Case {
    std::string base;
    std::string expected;  // "" for refused
  };
  // Some rows sit just past a check: 70000 has an allowed five digits but exceeds 65535, and
  // "127.0.0.1.example.org" starts like a loopback address but fails at its fifth part.
  const Case cases[] = {
      {"https://projects.example.org", "https://projects.example.org"},
      {"https://projects.example.org:8443/", "https://projects.example.org:8443"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.9.8.7", "http://127.9.8.7"},
      {"http://localhost:1/", "http://localhost:1"},
      {"http://example.org", ""},
      {"http://128.0.0.1", ""},
      {"http://127.0.0.1.example.org", ""},
      {"ftp://127.0.0.1", ""},
      {"https://example.org/api", ""},
      {"https://example.org?x=1", ""},
      {"https://user@example.org", ""},
      {"https://example.org:0", ""},
      {"https://example.org:70000", ""},
      {"https://example.org:", ""},
      {"https://", ""},
      {"https://exa mple.org", ""},
  };
  for (const auto& c : cases) {
    auto r = CheckBase(c.base);
    // A refusal becomes "", which no accepted address can equal because each starts with its
    // scheme.
    EXPECT_EQ(r.value_or(""), c.expected) << c.base;
  }
}

TEST(ServiceConfig, OnlyAPrivateRegularFileOfTheUsersOwnIsRead) {
  TempFolder dir;
  const std::string good = R"({"base": "http://127.0.0.1:9/", "salt": "pepper"})";
  EXPECT_FALSE(ReadServiceFile(dir / "missing.json").value().has_value());

  const std::string file = dir.Put("f.json", good);
  // Set explicitly, so the outcome does not hang on the umask or on the mode Put leaves.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  auto read = ReadServiceFile(file);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->Base, "http://127.0.0.1:9");
  EXPECT_EQ((*read)->Salt, "pepper");

  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    std::string reason;
  };
  // The large file is one byte over the limit and holds just spaces; its expected reason shows
  // that size is judged before JSON.
  const Case cases[] = {
      {"group", good, 0640, "readable or writable by others (the mode must be 0600)"},
      {"other", good, 0602, "readable or writable by others (the mode must be 0600)"},
      {"large", std::string(kMaxServiceFileBytes + 1, ' '), 0600, "larger than 64 KiB"},
      {"malformed", "{\"base\": ", 0600, "not a JSON object"},
      {"list", "[]", 0600, "not a JSON object"},
      {"no salt", R"({"base": "https://a.org"})", 0600, "\"salt\" is missing or not a text"},
      {"number base", R"({"base": 1, "salt": "s"})", 0600, "\"base\" is missing or not a text"},
      {"plain remote", R"({"base": "http://a.org", "salt": "s"})", 0600,
       "plain http:// is refused for a host other than this machine"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Put(std::string(c.name) + ".json", c.content);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    auto r = ReadServiceFile(path);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message, c.reason) << c.name;
    // "pepper" is the salt inside the first two rows' content, so an error that quoted the file
    // would be caught.
    EXPECT_EQ(r.error().Message.find("pepper"), std::string::npos);
  }
  // Neither a folder nor a link is followed.
  EXPECT_EQ(ReadServiceFile(dir.Path()).error().Message, "not a regular file");
  // The link points to the file that was read successfully above, so the refusal comes from the
  // link itself.
  ASSERT_EQ(::symlink(file.c_str(), (dir / "link.json").c_str()), 0);
  EXPECT_FALSE(ReadServiceFile(dir / "link.json"));
}

}  // namespace
}  // namespace gq::webclient
