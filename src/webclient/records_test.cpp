/*
 * Checks the JSON text of the records and what reading it back accepts. Written text is compared
 * exactly, so member order and left-out members are part of the contract. The reading tests cover
 * lenient names, nulls and the cases that must fail.
 */
#include "webclient/records.h"

#include <gtest/gtest.h>

#include <string>

namespace gq::webclient {
namespace {

TEST(Records, MembersAreWrittenInOrderWithTheirOmissions) {
  // The empty record still writes its name, description, flags and publishedId; the workspace,
  // owner and original members appear only once they hold something.
  EXPECT_EQ(EncodeJSON(JProject{}),
            R"({"id":0,"name":"","description":"","active":false,"isShared":false,)"
            R"("hasSnapshot":false,"isPublished":false,"publishedId":0})");
  JProject full;
  full.Id = 1;
  full.Workspace = "w";
  full.SnapshotFile = "s";
  full.ShareURL = "u";
  full.OriginalName = "o";
  // Minus one shows that originalUser is left out for zero alone, not for negative ids.
  full.OriginalUser = -1;
  full.OriginalUserName = "on";
  full.UserId = 2;
  full.UserName = "un";
  full.AgeStr = "a";
  full.Fork = true;
  full.Signature = "sig";
  EXPECT_EQ(EncodeJSON(full),
            R"({"id":1,"name":"","description":"","workspace":"w","active":false,)"
            R"("snapshotFile":"s","shareURL":"u","isShared":false,"hasSnapshot":false,)"
            R"("isPublished":false,"publishedId":0,"originalName":"o","originalUser":-1,)"
            R"("originalUserName":"on","userId":2,"userName":"un","age":"a","fork":true,)"
            R"("signature":"sig"})");
  // An empty badge list is written as null, while an empty file list below is written as [].
  JUser user;
  EXPECT_EQ(
      EncodeJSON(user),
      R"({"id":0,"name":"","country":"","email":"","active":false,"badges":null,"passwd":""})");
  user.Badges = {"b"};
  EXPECT_NE(EncodeJSON(user).find(R"("badges":["b"])"), std::string::npos);
  EXPECT_EQ(EncodeJSON(ProjectResources{}), R"({"files":[]})");
}

TEST(Records, ReadingIgnoresCaseUnknownAndNullMembers) {
  JProject p;
  // The text has no name member, so this value must survive the decoding.
  p.Name = "kept";
  ASSERT_TRUE(DecodeJSON(
      R"({"ID":7,"UserNAME":"ann","description":null,"other":{"x":[1]},"AGE":"3d","fork":true})",
      p));
  EXPECT_EQ(p.Id, 7);
  EXPECT_EQ(p.UserName, "ann");
  EXPECT_EQ(p.Name, "kept");
  EXPECT_EQ(p.AgeStr, "3d");
  EXPECT_TRUE(p.Fork);
  JUserProfile profile;
  // The null entry in the list still yields an element, so two projects come back and the second
  // is a default one.
  ASSERT_TRUE(
      DecodeJSON(R"({"USER":{"Name":"ann","badges":null},"projects":[{"id":1},null]})", profile));
  EXPECT_EQ(profile.User.Name, "ann");
  ASSERT_EQ(profile.Projects.size(), 2u);
  EXPECT_EQ(profile.Projects[0].Id, 1);
  // The flag is written both ways: null sets it, and the following {} clears it again.
  bool isNull = false;
  JProject none;
  ASSERT_TRUE(DecodeJSON("null", none, &isNull));
  EXPECT_TRUE(isNull);
  ASSERT_TRUE(DecodeJSON("{}", none, &isNull));
  EXPECT_FALSE(isNull);
}

// 9223372036854775808 is one more than the largest int64_t, so it must fail rather than wrap.
TEST(Records, WrongTypesAndNumbersThatAreNoWhole64BitIntegerAreErrors) {
  const char* bad[] = {
      R"({"id":"7"})",
      R"({"id":1.5})",
      R"({"id":9223372036854775808})",
      R"({"id":1e30})",
      R"({"name":3})",
      R"({"active":"true"})",
      R"([1,2])",
      R"("text")",
      "not json",
      "",
  };
  for (const char* text : bad) {
    JProject p;
    EXPECT_FALSE(DecodeJSON(text, p)) << text;
  }
  JProject edge;
  ASSERT_TRUE(DecodeJSON(R"({"id":-9223372036854775808,"publishedId":9223372036854775807})", edge));
  EXPECT_EQ(edge.Id, INT64_MIN);
  EXPECT_EQ(edge.PublishedId, INT64_MAX);
  // An error deep inside a list or a nested user fails the whole decoding.
  ProjectResources r;
  EXPECT_FALSE(DecodeJSON(R"({"files":{}})", r));
  EXPECT_FALSE(DecodeJSON(R"({"files":[{"blobId":"1"}]})", r));
  JUserProfile profile;
  EXPECT_FALSE(DecodeJSON(R"({"user":{"badges":[1]}})", profile));
}

}  // namespace
}  // namespace gq::webclient
