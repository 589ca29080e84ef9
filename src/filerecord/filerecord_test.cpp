/*
 * Checks the record types through their text and binary forms: a filled record goes through JSON
 * and BSON and must come back equal, and hand-written input covers what a round trip cannot reach.
 * Sample() supplies the filled record, and the defaulted operator== compares every field at once,
 * so a field lost by an encoder or decoder shows up as inequality. Default-constructed records
 * cover the empty side. The last test pins down the text form of time stamps that the JSON checks
 * rely on.
 */
#include "filerecord/filerecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "filerecord/bson.h"

namespace gq::filerecord {
namespace {

// The values are picked to strain the encoders: Content and ID hold bytes that are not text,
// Content begins with a zero byte and so needs its explicit length of 8, and both ends of Checksum
// are set to catch a shifted or shortened digest.
FileRecord Sample() {
  FileRecord r;
  r.ID = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\xff", 12);
  r.FileName = "game#0x0800.bin";
  r.FilePath = "a/b";
  r.Categories = std::vector<std::string>{"x", "y"};
  r.Owner = "ann";
  r.UserCanWrite = true;
  r.Content = std::string("\0\x01hello\xff", 8);
  r.ContentSize = 8;
  // Above the 32-bit maximum of 2147483647, so the BSON test can see this field take the wide
  // integer form.
  r.Address = 5000000000;
  r.Version = 3;
  r.Checksum[0] = 0xde;
  r.Checksum[15] = 0x01;
  r.Created = *TimeStamp::Parse("2021-03-04T05:06:07.25+02:00");
  r.Modified = *TimeStamp::Parse("2022-01-01T00:00:00Z");
  r.Description = "desc";
  r.Locked = true;
  r.LockUser = "bob";
  r.Directory = true;
  r.MetaData = MetaTable{{"k", "v"}};
  r.PositionRead = 2;
  r.PositionWrite = 4;
  r.RecordSize = 16;
  return r;
}

TEST(FileRecord, MetaTableIsCreatedAndEmptyValueRemoves) {
  FileRecord r;
  // Even a lookup that misses creates the table, which is why GetMeta is not const.
  EXPECT_EQ(r.GetMeta("a", "dflt"), "dflt");
  ASSERT_TRUE(r.MetaData.has_value());
  EXPECT_TRUE(r.MetaData->empty());
  r.AddMeta("a", "1");
  r.AddMeta("a", "2");
  EXPECT_EQ(r.GetMeta("a", "dflt"), "2");
  r.AddMeta("a", "");
  EXPECT_EQ(r.GetMeta("a", "dflt"), "dflt");
  EXPECT_EQ(r.MetaData->count("a"), 0u);
}

TEST(FileRecord, ReadBytesAdvancesAndEndsWithEOF) {
  FileRecord r;
  r.WriteBytes("ab");
  r.Write('c');
  char buf[2];
  EXPECT_EQ(r.ReadBytes({buf, 0}).value(), 0u);  // empty buffer, bytes remain: no error
  EXPECT_EQ(r.ReadBytes(buf).value(), 2u);
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(r.ReadBytes(buf).value(), 1u);
  EXPECT_EQ(buf[0], 'c');
  auto end = r.ReadBytes(buf);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().Message, "EOF");
  // Two bytes and then one were read; neither the empty read nor the one that ended in EOF moved
  // the position.
  EXPECT_EQ(r.PositionRead, 3);
  EXPECT_EQ(r.ContentSize, 0);  // writes leave the recorded size alone
}

TEST(FileRecord, EnumerationNames) {
  EXPECT_EQ(String(BS_INPROGRESS), "Progress");
  EXPECT_EQ(String(BS_CLOSED), "Closed");
  // One past BS_CLOSED. The enumerations have a fixed 64-bit underlying type, so casting a number
  // without an enumerator is well defined and String must cope with it.
  EXPECT_EQ(String(static_cast<BugState>(7)), "Invalid");
  EXPECT_EQ(String(static_cast<BugState>(-1)), "Invalid");
  EXPECT_EQ(String(BT_FEATURE), "Feature");
  EXPECT_EQ(String(static_cast<BugType>(2)), "Invalid");
}

TEST(FileRecord, JsonFormKeepsFieldOrderAndEncodings) {
  // ordered_json keeps members as they appear in the text; plain nlohmann::json would sort the
  // keys and hide a change of order.
  const auto j = nlohmann::ordered_json::parse(Sample().JSON());
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> want{
      "ID",           "FileName",      "FilePath",  "Categories",  "Owner",    "UserCanWrite",
      "Content",      "ContentSize",   "Address",   "Version",     "Checksum", "Created",
      "Modified",     "Creator",       "Modifier",  "Description", "Locked",   "LockUser",
      "LockedTime",   "LocalPath",     "Directory", "DirIsFile",   "Deleted",  "MetaData",
      "PositionRead", "PositionWrite", "RecordSize"};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j["ID"], "0102030405060708090a0bff");
  // Content travels as base64, since its zero and 0xff bytes could not stand in a JSON string as
  // they are; 8 bytes give 12 characters with one pad.
  EXPECT_EQ(j["Content"], "AAFoZWxsb/8=");
  EXPECT_EQ(j["Checksum"].size(), 16u);
  // The digest is an array of 16 numbers, not text: 0xde is 222.
  EXPECT_EQ(j["Checksum"][0], 222);
  EXPECT_EQ(j["Created"], "2021-03-04T05:06:07.25+02:00");
  EXPECT_EQ(j["Modified"], "2022-01-01T00:00:00Z");
  EXPECT_EQ(j["LockedTime"], "0001-01-01T00:00:00Z");

  const auto empty = nlohmann::json::parse(FileRecord{}.JSON());
  EXPECT_EQ(empty["ID"], "");
  // An unset optional is written as null, which keeps it distinct from a list or table that is
  // present but empty.
  EXPECT_TRUE(empty["Categories"].is_null());
  EXPECT_TRUE(empty["MetaData"].is_null());
}

TEST(FileRecord, JsonRoundTripAndCaseInsensitiveMembers) {
  FileRecord back;
  back.UnJSON(Sample().JSON());
  EXPECT_EQ(back, Sample());

  FileRecord r;
  r.Owner = "kept";
  // Member names match in any case, an unknown member is skipped, and a field the text does not
  // mention, here Owner, keeps its earlier value.
  r.UnJSON(R"({"filename":"A.LGO","ADDRESS":768,"unknown":1,"content":"aGk="})");
  EXPECT_EQ(r.FileName, "A.LGO");
  EXPECT_EQ(r.Address, 768);
  EXPECT_EQ(r.Content, "hi");
  EXPECT_EQ(r.Owner, "kept");

  FileRecord bad;
  bad.FileName = "same";
  bad.UnJSON("{not json");
  EXPECT_EQ(bad.FileName, "same");
}

// Numbers the fields cannot hold are a decode error and leave the field as it was; floats in
// range are cut to their whole part.
TEST(FileRecord, JsonNumbersOutOfRangeAreDecodeErrors) {
  struct Case {
    std::string json;
    int64_t address;  // after decoding, from 7
    bool ok;
  };
  // The third value is 2^63, one more than INT64_MAX. Converting INT64_MAX to double rounds up to
  // that same number, so a range check must exclude it rather than compare with "not greater". The
  // fourth fits only an unsigned 64-bit integer.
  for (const Case& c : std::vector<Case>{
           {R"({"Address": 1e300})", 7, false},
           {R"({"Address": -1e300})", 7, false},
           {R"({"Address": 9223372036854775808.0})", 7, false},
           {R"({"Address": 18446744073709551615})", 7, false},
           {R"({"Address": 768.9})", 768, true},
           {R"({"Address": -9223372036854775808})", INT64_MIN, true},
           {R"({"Address": 9223372036854775807})", INT64_MAX, true},
       }) {
    SCOPED_TRACE(c.json);
    FileRecord r;
    r.Address = 7;
    EXPECT_EQ(r.UnJSON(c.json).has_value(), c.ok);
    EXPECT_EQ(r.Address, c.address);
  }
  RemoteInstance remote;
  remote.Host = "h";
  // One bad number does not end decoding: Port stays 0 and is named in the error, while Host is
  // still taken.
  const auto decoded = remote.UnJSON(R"({"Port": 1e19, "Host": "x"})");
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().Message, "json: Port out of range");
  EXPECT_EQ(remote.Port, 0);
  EXPECT_EQ(remote.Host, "x");
}

TEST(FileRecord, BsonRoundTripAndForms) {
  FileRecord back;
  back.UnBSON(Sample().BSON());
  FileRecord want = Sample();
  // The instant itself survives, as Seconds is already UTC and the fraction .25 is a whole 250
  // milliseconds; only the +02:00 is lost.
  want.Created.OffsetSeconds = 0;  // BSON keeps UTC milliseconds
  EXPECT_EQ(back, want);

  const std::string empty = FileRecord{}.BSON();
  bool saw_content = false;
  for (const auto& e : bson::Read(empty)) {
    // An unset ID is left out instead of being written as an empty object id.
    EXPECT_NE(e.Key, "_id");
    if (e.Key == "content") {
      saw_content = true;
      EXPECT_EQ(e.Kind, bson::kBinary);
      EXPECT_EQ(e.AsBinary().value(), "");
    }
    if (e.Key == "address") {
      // Address takes the smallest integer form that holds it: 0 goes out as 32 bits, the sample's
      // 5000000000 as 64.
      EXPECT_EQ(e.Kind, bson::kInt32);
    }
  }
  EXPECT_TRUE(saw_content);
  const std::string full = Sample().BSON();
  for (const auto& e : bson::Read(full)) {
    if (e.Key == "address") {
      EXPECT_EQ(e.Kind, bson::kInt64);
    }
    if (e.Key == "_id") {
      EXPECT_EQ(e.Kind, bson::kObjectId);
    }
  }

  FileRecord zero;
  zero.UnBSON(FileRecord{}.BSON());
  // The zero time lies far before 1970, so this also covers a large negative millisecond count.
  EXPECT_TRUE(zero.Created.IsZero());
}

TEST(FileRecord, BsonReaderStopsAtTruncatedInput) {
  const std::string doc = Sample().BSON();
  // A BSON document starts with a four-byte length, so the cut at 3 falls inside the length itself
  // and the later ones inside the elements.
  for (std::size_t cut : {0ul, 3ul, 10ul, doc.size() / 2}) {
    FileRecord r;
    r.UnBSON(std::string_view(doc).substr(0, cut));  // must not read past the end
  }
  std::string lying = doc;
  // The length is little-endian, so byte 3 is its highest and the claim becomes more than two
  // billion bytes. The document is then refused as a whole, and FileName stays empty.
  lying[3] = '\x7f';  // claims more bytes than there are
  FileRecord r;
  r.UnBSON(lying);
  EXPECT_EQ(r.FileName, "");
}

TEST(BugReport, BsonRoundTripWithCommentsAndAttachments) {
  BugReport b;
  b.DefectID = 7;
  b.State = BS_RETEST;
  b.Type = BT_FEATURE;
  b.Summary = "s";
  // 1500 ms is 1 s and 500000000 ns, a whole number of milliseconds, so BSON can return it
  // exactly.
  b.Comments = std::vector<BugComment>{{1, "u", "c", TimeStamp::FromUnixMillis(1500)}};
  b.Attachments = std::vector<BugAttachment>{{2, "n", std::string("\0x", 2), TimeStamp{}}};
  BugReport back;
  back.UnBSON(b.BSON());
  EXPECT_EQ(back, b);
  const std::string doc = b.BSON();
  for (const auto& e : bson::Read(doc)) {
    if (e.Key == "defectid") {
      // Unlike a record's address, the defect number stays 64 bits wide even for a value as small
      // as 7.
      EXPECT_EQ(e.Kind, bson::kInt64);
    }
    if (e.Key == "state") {
      EXPECT_EQ(e.Kind, bson::kInt32);
    }
    EXPECT_NE(e.Key, "_id");
  }
}

TEST(RemoteInstance, ListFromJson) {
  const auto list = RemoteInstancesFromJSON(
      R"([{"host":"h","Port":80,"PID":3,"CheckSum":[1,2],"Freeze":"aGk=","ViewGroups":["a"]},{}])");
  // The empty object still counts as an instance, with every field at its default.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Host, "h");
  EXPECT_EQ(list[0].Port, 80);
  EXPECT_EQ(list[0].CheckSum[1], 2);
  EXPECT_EQ(list[0].Freeze, "hi");
  EXPECT_EQ(list[0].ViewGroups.value(), std::vector<std::string>{"a"});
  RemoteInstance back;
  back.UnJSON(list[0].JSON());
  EXPECT_EQ(back, list[0]);
}

TEST(TimeStamp, FormatAndParse) {
  struct Case {
    std::string text;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"1970-01-01T00:00:00Z", true},
                                         {"2000-02-29T23:59:59.123456789-05:30", true},
                                         {"0001-01-01T00:00:00Z", true},
                                         {"2000-02-30T00:00:00Z", false},
                                         {"2000-01-01 00:00:00Z", false},
                                         {"2000-01-01T00:00:00", false}}) {
    auto t = TimeStamp::Parse(c.text);
    ASSERT_EQ(t.has_value(), c.ok) << c.text;
    if (t) {
      // Accepted texts are already in the form Format writes (no trailing zeros in the fraction, Z
      // for a zero offset), so they must come back unchanged.
      EXPECT_EQ(t->Format(), c.text);
    }
  }
  EXPECT_EQ(TimeStamp::Parse("1970-01-01T01:00:00+01:00")->Seconds, 0);
  // One millisecond before the epoch must round down to second -1 with 999 ms left over, not to
  // second 0 with a negative fraction.
  EXPECT_EQ(TimeStamp::FromUnixMillis(-1).Format(), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace gq::filerecord
