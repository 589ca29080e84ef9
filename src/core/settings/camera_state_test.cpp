/*
 * Checks the camera table and the program location through the process-wide settings behind them,
 * which each test puts back or empties at its end.
 */
#include "core/settings/camera_state.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/text.h"

namespace gq::settings {
namespace {

TEST(CameraStates, SaveAndFindByName) {
  EXPECT_FALSE(GetCameraState("orbit").second);

  CameraDefaults state = CameraVectorDefaults;
  state.ID = "orbit";
  const CameraRef saved = std::make_shared<const CameraDefaults>(state);
  SetCameraState("orbit", saved);
  auto [found, ok] = GetCameraState("orbit");
  EXPECT_TRUE(ok);
  // Compares pointers: the lookup hands back the very object saved, not an equal copy.
  EXPECT_EQ(found, saved);

  const CameraRef replaced = std::make_shared<const CameraDefaults>(CameraTextDefaults);
  SetCameraState("orbit", replaced);
  EXPECT_EQ(GetCameraState("orbit").first, replaced);
  // Names are case-sensitive.
  EXPECT_FALSE(GetCameraState("Orbit").second);
  LogoCameraPos.Set({});
}

TEST(ProgramLocation, FirstArgumentMadeAbsolute) {
  const auto saved = Args.Get();
  const std::filesystem::path cwd = std::filesystem::current_path();

  Args.Set({"bin/gyroquill", "-verbose"});
  EXPECT_EQ(GetBinaryFile(), (cwd / "bin/gyroquill").string());
  EXPECT_EQ(GetBinaryPath(), (cwd / "bin").string());

  // An absolute argument ignores the current directory, and normalising drops the "./" step.
  Args.Set({"/opt/gq/./gyroquill"});
  EXPECT_EQ(GetBinaryFile(), "/opt/gq/gyroquill");
  EXPECT_EQ(GetBinaryPath(), "/opt/gq");

  Args.Set({});
  EXPECT_EQ(GetBinaryFile(), "");
  // With no arguments the file is empty but the directory is still usable as ".".
  EXPECT_EQ(GetBinaryPath(), ".");
  Args.Set(saved);
}

}  // namespace
}  // namespace gq::settings
