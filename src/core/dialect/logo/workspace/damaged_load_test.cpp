// A damaged workspace text given to the structural loader as load gives it, on the slot's own
// world: every bad text is answered with an error and the workspace stays as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/buffer_world_driver.h"
#include "core/dialect/logo/testing/vector_layer_console.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_services.h"

namespace gq::logo {
namespace {

struct NoSleeps : WorkspaceServices {
  void Sleep(std::chrono::milliseconds) override {}
};

class DamagedLoad : public ::testing::Test {
 protected:
  void SetUp() override { SetWorkspaceServices(std::make_shared<NoSleeps>()); }
  void TearDown() override { SetWorkspaceServices(nullptr); }

  // A procedure, a variable and a line drawn, as a user leaves them before the load.
  void Fill() {
    ASSERT_EQ(w.Run("define \"keep [[] [print 1]]"), "");
    ASSERT_EQ(w.Run("make \"v 5"), "");
    ASSERT_EQ(w.Run("home fd 50"), "");
  }
  void ExpectIntact(const std::string& text) {
    EXPECT_TRUE(HasProcWithTurtle(*w.d, "verire", "keep")) << text;
    EXPECT_EQ(w.Run("print :v"), "5\r\n") << text;
    auto verire = w.T("verire");
    ASSERT_TRUE(verire) << text;
    EXPECT_DOUBLE_EQ(decltype(w)::PosOf(*verire)[1], 50) << text;
  }

  testsupport::BufferWorldDriver<testsupport::VectorLayerConsole> w;
};

TEST_F(DamagedLoad, EveryBadTextIsAnErrorAndLeavesTheWorkspace) {
  const std::string deep = "TO deep\nprint " + std::string(200000, '[') + "\nEND\n";
  const std::vector<std::string> texts = {
      "NEWTURTLE \"",
      "NEWTURTLE \"\r\n",
      "NEWTURTLE \"\"\n",
      "NEWTURTLE\n",
      "NEWTURTLE \"verire\nTO b\nprint 1\nEND\nNEWTURTLE \"\n",
      "NEWTURTLE \"\nTO b\nprint 1\nEND\n",
      "NEWBALE \"",
      "NEWBALE [",
      "NEWBALE []",
      "NEWBALE\n",
      "TO b\nprint 1\n",
      "END\n",
      "make \"x 1\n",
      "ON t keyp\nprint 1\nEND\n",
      "ON t keyp queue [\nprint 1\nEND\n",
      deep,
  };
  for (const auto& text : texts) {
    Fill();
    LoadResult r;
    EXPECT_NO_THROW(r = LoadWorkspaceNew(*w.d, text, true, true, LCMEraseAll)) << text;
    EXPECT_TRUE(r.Err.has_value()) << text;
    ExpectIntact(text);
  }
}

}  // namespace
}  // namespace gq::logo
