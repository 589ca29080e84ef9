// The space commands on the slot's own world, as the program runs them.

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

namespace gq::logo {
namespace {

struct SpacesWorld {
  std::shared_ptr<types::VectorBuffer> buffer;
  testsupport::CapturingConsole console;
  LogoDriverPtr d;
  SpacesWorld() {
    types::ReplaceSpaces();
    buffer = types::NewVectorBufferMapped(0, false);
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.World = NewBufferTurtleWorld();
    s.Host = std::make_shared<WorkspaceHost>();
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(testsupport::SharedLexer(), std::move(s));
    d->ent = &console;
    d->SetTurtle("verire");
    settings::WindowDrawing = false;
  }
  ~SpacesWorld() {
    types::SetVBuffer(nullptr);
    types::ReplaceSpaces();
  }
  // What the line printed, then "!" and the error when it failed.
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
  static std::string SpaceOf(types::Turtle& t) {
    std::lock_guard lock(t.tm);
    return t.Space;
  }
  static types::Vec3 PosOf(types::Turtle& t) {
    std::lock_guard lock(t.tm);
    return t.Position;
  }
};

TEST(SpacesOnTheWorld, CommandsDefineSelectDeleteAndList) {
  SpacesWorld w;
  w.buffer->GetTurtleOrCreate("joe");
  struct Case {
    std::string line, as, want;
  } cases[] = {
      {"newspace \"Garden", "verire", ""},
      {"newspace \"GARDEN", "verire", "!SPACE ALREADY DEFINED"},
      {"selectspace \"moon", "verire", "!NO SUCH SPACE"},
      {"selectspace \"garden", "joe", ""},
      {"deletespace \"Home", "verire", "!DEFAULT SPACE CANNOT BE REMOVED"},
      {"deletespace \"moon", "verire", "!SPACE NOT DEFINED"},
      {"newspace \"bay", "verire", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(w.Run(c.line, c.as), c.want) << c.as << ": " << c.line;
  EXPECT_EQ(w.SpaceOf(*w.T("joe")), "garden");
  EXPECT_EQ(w.Run("listspaces"),
            "SPACE                TURTLES                       \r\n"
            "-----                -------                       \r\n"
            "bay                                                \r\n"
            "garden               joe                           \r\n"
            "home                 libby, verire, snappy         \r\n");

  // The turtles of a removed space go home; clearing leaves home alone.
  EXPECT_EQ(w.Run("deletespace \"garden"), "");
  EXPECT_EQ(w.SpaceOf(*w.T("joe")), "home");
  EXPECT_FALSE(types::ExistsSpace("garden"));
  EXPECT_EQ(w.Run("selectspace \"bay"), "");
  EXPECT_EQ(w.Run("clearspaces"), "");
  EXPECT_EQ(w.SpaceOf(*w.T("verire")), "home");
  EXPECT_EQ(w.Run("print spaces"), "home\r\n");
}

TEST(SpacesOnTheWorld, OnlyTheCameraMovingAsksForANewScene) {
  SpacesWorld w;
  ASSERT_EQ(w.Run("newspace \"garden"), "");
  settings::InvalidateSceneCache = false;
  EXPECT_EQ(w.Run("selectspace \"garden"), "");
  EXPECT_FALSE(settings::InvalidateSceneCache.load());
  EXPECT_EQ(w.Run("selectspace \"garden", "snappy"), "");
  EXPECT_TRUE(settings::InvalidateSceneCache.exchange(false));
  // The world shows the camera's space from its next pass on.
  EXPECT_EQ(w.buffer->GetSpaceName(), "garden");
}

}  // namespace
}  // namespace gq::logo
