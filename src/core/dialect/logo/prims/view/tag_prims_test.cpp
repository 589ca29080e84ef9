/*
 * Runs Logo lines against a test world and checks both the printed text and the track they leave.
 * Each test starts with a fresh driver from the fixture, whose Track call boils the recorded
 * commands down to kind, tag and hidden mark. Because other kinds are left out, the indexes in the
 * tests count only tag markers, forward moves and stamps.
 */
#include "core/dialect/logo/prims/view/tag_prims.h"

#include <gtest/gtest.h>

#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "files/testing/testutil.h"

// Its own namespace: the short names of the tables stay clear of other tests in a batch.
namespace gq::logo::tag_tests {
namespace {

using types::TurtleCommandType;

// Keeps the working folder in a plain string, so changing it touches nothing outside the test.
struct TagConsole : testsupport::CapturingConsole {
  std::string workdir = "/local/me";
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
};

// One recorded command as kind, tag and hidden mark.
struct Rec {
  TurtleCommandType type;
  std::string tag;
  // Defaults to shown, so an expected record such as {F, "a"} also asserts that the move is not
  // hidden.
  bool hidden = false;
  bool operator==(const Rec&) const = default;
};

class TagPrims : public files::testsupport::UserAreaTest {
 protected:
  std::unique_ptr<testsupport::BufferWorldDriver<TagConsole>> w;

  void SetUp() override {
    UserAreaTest::SetUp();
    Put("local/me/keep", "");
    // Built after the base class set up the user area, and released before it is torn down.
    w = std::make_unique<testsupport::BufferWorldDriver<TagConsole>>();
    w->d->ent = nullptr;  // no screen, so the working folder is the root
  }
  void TearDown() override {
    w.reset();
    UserAreaTest::TearDown();
  }
  // Returns what the line printed: empty for a quiet success, while the errors expected below
  // start with an exclamation mark.
  std::string Run(const std::string& line) { return w->Run(line); }
  // The track's commands of the kinds tags are about: markers, moves and stamps.
  std::vector<Rec> Track(const std::string& turtle = "verire") {
    auto t = w->T(turtle);
    // Held while the track is walked; the records are copies, so callers compare them without the
    // lock.
    std::lock_guard lock(t->tm);
    std::vector<Rec> out;
    for (const auto& c : t->Track) {
      if (c->Type == types::TURTLE_BEGINTAG || c->Type == types::TURTLE_ENDTAG ||
          c->Type == types::TURTLE_FD || c->Type == types::TURTLE_STAMP)
        out.push_back({c->Type, c->Tag, c->Hidden});
    }
    return out;
  }
};

constexpr auto B = types::TURTLE_BEGINTAG, E = types::TURTLE_ENDTAG, F = types::TURTLE_FD,
               S = types::TURTLE_STAMP;

// Tags do not nest: opening b closes a first, and the second endtag finds nothing open and adds no
// marker.
TEST_F(TagPrims, OpeningAndClosingTags) {
  ASSERT_EQ(Run("begintag \"a begintag \"b fd 5 endtag endtag"), "");
  EXPECT_EQ(Track(), (std::vector<Rec>{{B, "a"}, {E, "a"}, {B, "b"}, {F, "b"}, {E, "b"}}));
  ASSERT_EQ(Run("begintag \"c begintag \" fd 1 begintag [x] fd 2"), "");
  auto t = Track();
  // Five records from the first line and four from the second: c is opened, then closed by the
  // empty name, and neither the empty name nor the list opens a tag, so both moves are untagged.
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(t[5], (Rec{B, "c"}));
  EXPECT_EQ(t[6], (Rec{E, "c"}));
  EXPECT_EQ(t[7], (Rec{F, ""}));
  EXPECT_EQ(t[8], (Rec{F, ""}));
}

TEST_F(TagPrims, HidingShowingSwitchingAndErasing) {
  ASSERT_EQ(Run("begintag \"a fd 5 endtag begintag \"b fd 6 endtag"), "");
  EXPECT_EQ(Run("hidetag \"A"), "");
  EXPECT_EQ(Track()[1], (Rec{F, "a", false})) << "tag names keep their letter case";
  EXPECT_EQ(Run("hidetag \"nosuch"), "");
  // The first name is shown and the second hidden, so a ends hidden.
  EXPECT_EQ(Run("switchtag \"b \"a"), "");
  EXPECT_EQ(Track()[1], (Rec{F, "a", true}));
  EXPECT_EQ(Track()[4], (Rec{F, "b", false}));
  EXPECT_EQ(Run("(switchtag \"a \"a)"), "");
  EXPECT_TRUE(Track()[1].hidden) << "the same tag twice ends hidden";
  EXPECT_EQ(Run("showtag \"a"), "");
  EXPECT_FALSE(Track()[1].hidden);
  // Erasing reports a missing tag, unlike hiding, which passes over it quietly.
  EXPECT_EQ(Run("erasetag \"A"), "!no such tag A");
  EXPECT_EQ(Run("erasetag \"a"), "");
  // The markers of a go along with its move.
  EXPECT_EQ(Track(), (std::vector<Rec>{{B, "b"}, {F, "b"}, {E, "b"}}));
}

TEST_F(TagPrims, SwitchtagTakesTwoWordsOrOneListOfTwo) {
  ASSERT_EQ(Run("begintag \"a fd 5 endtag begintag \"b fd 6 endtag"), "");
  EXPECT_EQ(Run("switchtag [a a]"), "");
  EXPECT_TRUE(Track()[1].hidden) << "the same tag twice ends hidden";
  // Indexes 1 and 4 are the moves inside a and b, the markers being at 0, 2, 3 and 5.
  EXPECT_EQ(Run("switchtag [a b]"), "");
  EXPECT_FALSE(Track()[1].hidden);
  EXPECT_TRUE(Track()[4].hidden);
  EXPECT_EQ(Run("switchtag \"b \"a"), "");
  EXPECT_FALSE(Track()[4].hidden);
  // Three values, a list of one and a single word all fail with the same message.
  for (const char* line : {"switchtag [a b c]", "switchtag [a]", "switchtag \"a"}) {
    EXPECT_EQ(Run(line), "!I NEED 2 VALUES") << line;
  }
}

// Untagged moves carry an empty tag, so an empty name taken literally would match them.
TEST_F(TagPrims, TheEmptyNameIsNoTag) {
  ASSERT_EQ(Run("fd 10 rt 90 fd 10 begintag \"a fd 5 endtag"), "");
  const auto before = Track();
  // The last line has a good first name and a bad second one: both are checked before either mark
  // is changed.
  for (const char* line : {"erasetag \"", "erasetag []", "hidetag \"", "hidetag []", "showtag \"",
                           "switchtag \" \"a", "switchtag \"a \""}) {
    EXPECT_EQ(Run(line), "!no such tag") << line;
    EXPECT_EQ(Track(), before) << line << " leaves the untagged drawing alone";
  }
}

TEST_F(TagPrims, StampsNameAModelAndHideWithTheirTag) {
  EXPECT_NE(Run("stamp [x]"), "");
  EXPECT_EQ(Run("stamp \"nosuch"), "!NO SUCH MODEL");
  ASSERT_EQ(Run("begintag \"t stamp \"plane endtag fd 50"), "");
  EXPECT_EQ(Track()[1], (Rec{S, "t"}));
  ASSERT_EQ(Run("hidetag \"t"), "");
  EXPECT_TRUE(Track()[1].hidden);
  // The tag is closed by now, so this stamp is recorded without one and stays visible although t
  // is hidden.
  ASSERT_EQ(Run("doppel \"shelly"), "");
  EXPECT_EQ(Track().back(), (Rec{S, ""}));
}

TEST_F(TagPrims, CopyingAndCloningTags) {
  ASSERT_EQ(Run("newturtle \"bob"), "");
  ASSERT_EQ(Run("begintag \"a fd 5 endtag"), "");
  EXPECT_EQ(Run("clonetag \"nosuch \"b"), "!NO SUCH TAG");
  EXPECT_EQ(Run("copytag \"a \"nobody"), "!NO SUCH TURTLE");
  // Cloning copies within the same track under a new name; copying keeps the name and goes to
  // another turtle.
  EXPECT_EQ(Run("clonetag \"a \"b"), "");
  EXPECT_EQ(Track().back(), (Rec{E, "b"}));
  EXPECT_EQ(Run("copytag \"a \"bob"), "");
  EXPECT_EQ(Track("bob").back(), (Rec{E, "a"}));
  // Bob had no such records before, so the three are the copied opening marker, move and closing
  // marker.
  EXPECT_EQ(Track("bob").size(), 3u);
}

TEST_F(TagPrims, ReplacingATagWithNothingLeavesNoMarkers) {
  ASSERT_EQ(Run("fd 1 begintag \"a fd 5 endtag fd 2"), "");
  EXPECT_EQ(Run("replacetag \"b []"), "!no such tag b");
  EXPECT_EQ(Run("replacetag \"b [fd 3]"), "!no such tag b");
  // A list's commands take the tag's place between new markers.
  EXPECT_EQ(Run("replacetag \"a [fd 3 fd 4]"), "");
  // The untagged moves on both sides keep their places, and the two new moves take the name a.
  EXPECT_EQ(Track(), (std::vector<Rec>{{F, ""}, {B, "a"}, {F, "a"}, {F, "a"}, {E, "a"}, {F, ""}}));
  EXPECT_NE(Run("replacetag \"a [fd :nosuch]"), "");
  EXPECT_EQ(Track().size(), 6u) << "a failed list leaves the track alone";
  // An empty list removes the markers too, leaving just the two untagged moves.
  EXPECT_EQ(Run("replacetag \"a []"), "");
  EXPECT_EQ(Track(), (std::vector<Rec>{{F, ""}, {F, ""}}));
}

TEST_F(TagPrims, TagFiles) {
  ASSERT_EQ(Run("begintag \"a fd 5 endtag fd 1 begintag \"h fd 7 endtag hidetag \"h"), "");
  EXPECT_EQ(Run("savetag \"nosuch \"x"), "!no such tag nosuch");
  ASSERT_EQ(Run("savetag \"a \"a"), "");
  const std::string saved = files::testsupport::Slurp(Guest("a.tag"));
  EXPECT_NE(saved.find("\"name\":\"a\""), std::string::npos);
  EXPECT_EQ(saved.find("immutable"), std::string::npos);

  // A missing tag is appended, visible; an existing hidden one is replaced in place, hidden.
  ASSERT_EQ(Run("loadtag \"z \"a"), "");
  EXPECT_EQ(Track().back(), (Rec{E, "z"}));
  // The file was saved from a, yet its commands take the name given to loadtag. The records of h
  // start at index 4, after three for a and one untagged move.
  ASSERT_EQ(Run("loadtag \"h \"a"), "");
  auto t = Track();
  EXPECT_EQ(t[4], (Rec{B, "h", true}));
  EXPECT_EQ(t[5], (Rec{F, "h", true}));

  // The file is valid JSON, but its command kind is refused, and the track must come out equal to
  // the copy taken before.
  Put("bad.tag", R"({"commands":[{"commandType":99999}]})");
  const auto before = Track();
  EXPECT_NE(Run("loadtag \"a \"bad"), "");
  EXPECT_EQ(Track(), before) << "a bad file changes nothing";
}

}  // namespace
}  // namespace gq::logo::tag_tests
