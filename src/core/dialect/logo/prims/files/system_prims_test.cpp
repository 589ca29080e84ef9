// The clear-all on the slot's own world and the file test's answers, as Logo lines over a fresh
// user area.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/buffer_turtle_world.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/settings/settings.h"
#include "core/types/turtle.h"
#include "core/types/turtle_world.h"
#include "core/types/vector_buffer.h"
#include "files/testing/testutil.h"

namespace gq::logo {
namespace {

struct WorkConsole : testsupport::CapturingConsole {
  std::string workdir;
  std::string GetWorkDir() override { return workdir; }
  void SetWorkDir(const std::string& path) override { workdir = path; }
};

class ClearAndFileTest : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    types::ReplaceSpaces();
    buffer = types::NewVectorBufferMapped(0, false);
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.World = NewBufferTurtleWorld();
    s.Host = std::make_shared<WorkspaceHost>();
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->ent = &console;
    settings::WindowDrawing = false;
  }
  void TearDown() override {
    d.reset();
    types::SetVBuffer(nullptr);
    types::ReplaceSpaces();
    UserAreaTest::TearDown();
  }
  // What the line printed as the turtle, then "!" and the error when it failed.
  std::string Run(const std::string& line, const std::string& as = "verire") {
    console.out.clear();
    d->Reset();
    d->SetTurtle(as);
    auto r = d->RunCommandLines({line});
    std::string s = console.out;
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  std::shared_ptr<types::Turtle> T(const std::string& name) {
    auto t = buffer->GetTurtle(name);
    return t ? *t : nullptr;
  }
  void Draw(types::Turtle& t, float length) {
    t.AddCommand(types::TURTLE_FD, length, 0);
    ASSERT_TRUE(buffer->Render());
  }
  static types::Vec3 PosOf(types::Turtle& t) {
    std::lock_guard lock(t.tm);
    return t.Position;
  }

  std::shared_ptr<types::VectorBuffer> buffer;
  WorkConsole console;
  LogoDriverPtr d;
};

TEST_F(ClearAndFileTest, CsallClearsTheCurrentSpaceOnlyAndSparesLibby) {
  ASSERT_EQ(Run("newspace \"garden"), "");
  auto joe = buffer->GetTurtleOrCreate("joe");
  ASSERT_EQ(Run("selectspace \"garden", "joe"), "");
  auto ann = buffer->GetTurtleOrCreate("ann");
  Draw(*joe, 40);
  Draw(*ann, 30);
  Draw(*T("verire"), 50);
  ASSERT_EQ(Run("make \"keep 5"), "");
  ASSERT_NEAR(PosOf(*T("verire"))[1], 50, 1e-9);
  auto libby = T("libby");
  libby->AddCommand(types::TURTLE_FD, 17, 0);
  const auto libbyLast = [&] {
    std::lock_guard lock(libby->tm);
    return !libby->Track.empty() && libby->Track.back()->Type == types::TURTLE_FD && libby->Track.back()->FValue == 17;
  };
  ASSERT_TRUE(libbyLast());

  ASSERT_EQ(Run("csall"), "");
  EXPECT_EQ(PosOf(*T("verire")), (types::Vec3{0, 0, 0}));
  EXPECT_EQ(PosOf(*ann), (types::Vec3{0, 0, 0}));
  EXPECT_NEAR(PosOf(*joe)[1], 40, 1e-9) << "a turtle of another space keeps its drawing";
  EXPECT_TRUE(libbyLast()) << "the library turtle keeps its track";
  EXPECT_EQ(Run("print :keep"), "5\r\n") << "variables stay";

  ASSERT_EQ(Run("csall", "joe"), "");
  EXPECT_EQ(PosOf(*joe), (types::Vec3{0, 0, 0}));
  EXPECT_TRUE(Run("csall", "ghost").starts_with("!no such turtle"));
}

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
    console.workdir = c.workdir;
    EXPECT_EQ(Run(c.line), c.want) << c.workdir << ": " << c.line;
  }
}

}  // namespace
}  // namespace gq::logo
