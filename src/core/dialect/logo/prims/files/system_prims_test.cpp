// The clear-all on the slot's own world and the file test's answers, as Logo lines over a fresh
// user area.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/turtle/turtle.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

// The working folder is a plain field here, so a test can place it by assignment without running a
// command.
struct WorkConsole : testsupport::CapturingConsole {
  std::string workdir;
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
};

class ClearAndFileTest : public files::testsupport::UserAreaTest {
 protected:
  // The world is made over the fresh user area and goes before it.
  void SetUp() override {
    UserAreaTest::SetUp();
    w.emplace();
  }
  void TearDown() override {
    w.reset();
    UserAreaTest::TearDown();
  }
  std::string Run(const std::string& line, const std::string& as = "verire") {
    return w->Run(line, as);
  }
  std::shared_ptr<types::Turtle> T(const std::string& name) { return w->T(name); }
  // The move is queued and then rendered at once, because the position checks need the drawing to
  // have happened. A failed assertion ends only this helper, not the test that called it.
  void Draw(types::Turtle& t, float length) {
    t.AddCommand(types::TURTLE_FD, length, 0);
    ASSERT_TRUE(w->buffer->Render());
  }
  static types::Vec3 PosOf(types::Turtle& t) {
    return testsupport::BufferWorldDriver<WorkConsole>::PosOf(t);
  }

  // Optional because the fixture object is constructed before SetUp runs, when there is no user
  // area yet to build the world over.
  std::optional<testsupport::BufferWorldDriver<WorkConsole>> w;
};

TEST_F(ClearAndFileTest, CsallClearsTheCurrentSpaceOnlyAndSparesLibby) {
  ASSERT_EQ(Run("newspace \"garden"), "");
  auto joe = w->buffer->GetTurtleOrCreate("joe");
  ASSERT_EQ(Run("selectspace \"garden", "joe"), "");
  auto ann = w->buffer->GetTurtleOrCreate("ann");
  Draw(*joe, 40);
  Draw(*ann, 30);
  Draw(*T("verire"), 50);
  ASSERT_EQ(Run("make \"keep 5"), "");
  // Shows that the turtle really moved; without this the zero position after the clear would prove
  // nothing.
  ASSERT_NEAR(PosOf(*T("verire"))[1], 50, 1e-9);
  auto libby = T("libby");
  libby->AddCommand(types::TURTLE_FD, 17, 0);
  // Reads the track under the turtle's own lock and checks for an empty track before back(). The
  // odd length 17 tells this command from any other forward move.
  const auto libbyLast = [&] {
    std::lock_guard lock(libby->tm);
    return !libby->Track.empty() && libby->Track.back()->Type == types::TURTLE_FD &&
           libby->Track.back()->FValue == 17;
  };
  ASSERT_TRUE(libbyLast());

  ASSERT_EQ(Run("csall"), "");
  EXPECT_EQ(PosOf(*T("verire")), (types::Vec3{0, 0, 0}));
  EXPECT_EQ(PosOf(*ann), (types::Vec3{0, 0, 0}));
  EXPECT_NEAR(PosOf(*joe)[1], 40, 1e-9) << "a turtle of another space keeps its drawing";
  EXPECT_TRUE(libbyLast()) << "the library turtle keeps its track";
  EXPECT_EQ(Run("print :keep"), "5\r\n") << "variables stay";

  // Joe now clears from inside garden, so his drawing survived the first call because of his space
  // and not because it could not be cleared.
  ASSERT_EQ(Run("csall", "joe"), "");
  EXPECT_EQ(PosOf(*joe), (types::Vec3{0, 0, 0}));
  EXPECT_TRUE(Run("csall", "ghost").starts_with("!no such turtle"));
}

// The name has to match in full: "demo" does not find demo.lgo.
TEST_F(ClearAndFileTest, FilepFindsFilesOnly) {
  Put("projects/demo.lgo");
  struct Case {
    std::string workdir, line, want;
  } cases[] = {
      {"/projects", "print filep \"demo.lgo", "TRUE\r\n"},
      {"/projects", "print filep \"demo", "FALSE\r\n"},
      {"", "print filep \"projects/demo.lgo", "TRUE\r\n"},
      // An empty name is no file, wherever the working folder is.
      {"", "print filep \"", "FALSE\r\n"},
      {"", "print filep []", "FALSE\r\n"},
      {"/projects", "print filep \"", "FALSE\r\n"},
  };
  for (const auto& c : cases) {
    // Set for each case, so no case depends on the folder left by the one before.
    w->console.workdir = c.workdir;
    EXPECT_EQ(Run(c.line), c.want) << c.workdir << ": " << c.line;
  }
}

}  // namespace
}  // namespace gq::logo
