// The program end to end on a virtual display: the OpenGL window opens, slot 0 boots, a line
// typed into the window with xdotool reaches the console, a screenshot is written, a typed move
// draws its line in the scene, a drag orbits the scene, and closing the window ends the program
// with every thread joined.

#include "kelbrin/gl_window.h"
#include "kelbrin/testing/program_window.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <array>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "api/client.h"
#include "api/testing/fake_service.h"
#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/dialect/logo/prims/exports/scene_capture.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/interfaces/slot_services.h"
#include "core/interpreter/interpreter_services.h"
#include "core/interpreter/interpreter_testutil.h"
#include "core/memory/memory_map.h"
#include "core/memory/share/share_service.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/settings/text_memory.h"
#include "core/testing/producer_testutil.h"
#include "core/testing/slot_testutil.h"
#include "core/types/world/spaces.h"
#include "core/types/world/terrain_store.h"
#include "core/types/world/vector_buffer.h"
#include "fastserv/testing/fake_peer.h"
#include "files/testing/testutil.h"
#include "kelbrin/api_network.h"
#include "kelbrin/capture_renderer.h"
#include "kelbrin/machine_guard.h"
#include "kelbrin/screenshot.h"
#include "kelbrin/shell.h"
#include "kelbrin/video/font/decal_font.h"
#include "utils/gzip.h"
#include "utils/scope_exit.h"
#include "utils/testing/thread_checker.h"
#include "vantor/texture.h"
#include "vantor/xvfb_test_util.h"

// The fixture last: a system header it reaches defines ET_NONE, a name the interpreter uses.
#include "kelbrin/testing/gl_window_fixture.h"

// The software GL driver keeps a few small allocations of its own to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dri.so\nleak:libGLX\n"; }

namespace gq::kelbrin {
namespace {

using namespace std::chrono_literals;

// How long the program may take to answer; the thread checker's build runs many times slower.
using testsupport::ConsoleText;
using testsupport::GLWindowE2E;
using testsupport::kLongWait;
using testsupport::kWait;
using testsupport::Xdotool;

bool PNGOfSize(const std::string& path, uint32_t w, uint32_t h) {
  std::ifstream in(path, std::ios::binary);
  std::string head(24, '\0');
  if (!in.read(head.data(), 24)) return false;
  auto be = [&](size_t at) {
    return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
           (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
  };
  return head.compare(1, 3, "PNG") == 0 && be(16) == w && be(20) == h;
}

// Asks for a screenshot and waits for a new PNG in the user's screenshot folder; its path, or
// empty when none came.
std::string TakeShot(const std::string& folder, const std::set<std::string>& before) {
  settings::TakeScreenshot = true;
  std::string shot;
  core::testsupport::WaitFor(
      [&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
          if (e.path().extension() == ".png" && e.file_size(ec) > 0 &&
              !before.contains(e.path().string())) {
            shot = e.path().string();
          }
        }
        return !shot.empty() && !settings::TakeScreenshot.load();
      },
      kWait);
  return shot;
}

std::set<std::string> PNGsIn(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    out.insert(e.path().string());
  return out;
}

// The pixels of a screenshot file, RGBA, or none when it cannot be read.
std::optional<vantor::RGBAImage> ReadShot(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = vantor::DecodeImage(bytes);
  if (!image) return std::nullopt;
  return std::move(*image);
}

TEST_F(GLWindowE2E, TypedLineReachesTheConsoleAndClosingEndsTheProgram) {
  StartProgram();

  // Typed at 20 ms a key as soon as the window shows, while the splash is up and the machine
  // still starts: every key waits for the console.
  WaitForWindow();
  if (HasFatalFailure()) return;
  // The plus comes from the keypad, which only the key map turns into a character.
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "print 3 "}), 0);
  EXPECT_EQ(Xdotool({"key", "KP_Add"}), 0);
  EXPECT_EQ(Xdotool({"type", "--delay", "20", " 4 * 5"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);

  ASSERT_TRUE(core::testsupport::WaitFor([] { return settings::BootCheckDone.load(); }, kLongWait))
      << err.str();
  EXPECT_EQ(settings::WindowWidth.load(), 1024);
  EXPECT_EQ(settings::WindowHeight.load(), 576);
  // The whole line is echoed after the prompt, which names the current turtle, and runs: a
  // line of its own reads 23.
  EXPECT_TRUE(core::testsupport::WaitFor(
      [] {
        const std::string text = ConsoleText();
        const size_t typed = text.find("print 3");
        if (typed == std::string::npos) return false;
        const size_t from = text.rfind('\n', typed) + 1;
        std::string line = text.substr(from, text.find('\n', typed) - from);
        line.erase(line.find_last_not_of(' ') + 1);
        // The prompt mark is no ASCII character and reads as a blank here.
        return line == "verire  print 3 + 4 * 5" && text.find("\n23 ", typed) != std::string::npos;
      },
      kWait))
      << ConsoleText();

  // Shift+Insert pastes the clipboard, and the pasted line runs.
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "xclip is needed to fill the clipboard (scripts/install-deps)";
  } else {
    // xclip serves the clipboard until the display ends.
    ASSERT_EQ(std::system("printf 'print 6 * 7\\n' | xclip -selection clipboard 2>/dev/null &"), 0);
    // The paste only finds the line once xclip serves it.
    ASSERT_TRUE(core::testsupport::WaitFor(
        [] {
          return std::system(
                     "xclip -o -selection clipboard 2>/dev/null | grep -q 'print 6 \\* 7'") == 0;
        },
        kWait));
    EXPECT_EQ(Xdotool({"key", "shift+Insert"}), 0);
    EXPECT_TRUE(core::testsupport::WaitFor(
        [] {
          const std::string text = ConsoleText();
          const size_t pasted = text.find("print 6 * 7");
          return pasted != std::string::npos && text.find("\n42 ", pasted) != std::string::npos;
        },
        kWait))
        << ConsoleText();
  }

  settings::TakeScreenshot = true;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  std::string shot;
  ASSERT_TRUE(core::testsupport::WaitFor(
      [&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
          if (e.path().extension() == ".png" && e.file_size(ec) > 0) shot = e.path().string();
        }
        return !shot.empty() && !settings::TakeScreenshot.load();
      },
      kWait));
  EXPECT_TRUE(PNGOfSize(shot, 1024, 576)) << shot;
  std::error_code ec;
  std::filesystem::copy_file(shot, "gl_window_e2e_console.png",
                             std::filesystem::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << ec.message();

  std::weak_ptr<core::Producer> producer = ProducerMain();
  window->Close();
  ASSERT_EQ(done.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  EXPECT_EQ(ProducerMain(), nullptr);
  EXPECT_TRUE(producer.expired());
}

// A forward move of the default turtle, typed into the window, draws its line in the scene: up
// from the centre of the play field, in the pen's colour, on the black background, with the
// turtle's shape at its end.
TEST_F(GLWindowE2E, TypedForwardMoveDrawsALineUpFromTheCentre) {
  StartProgram();
  TypeAfterBoot("fd 100 print 2 * 21");
  if (HasFatalFailure()) return;

  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  // A frame or two may pass before the published track is drawn.
  WaitFrames();
  const std::string shot = TakeShot(folder, PNGsIn(folder));
  ASSERT_FALSE(shot.empty());
  std::error_code ec;
  std::filesystem::copy_file(shot, "gl_window_e2e_forward.png",
                             std::filesystem::copy_options::overwrite_existing, ec);
  auto image = ReadShot(shot);
  ASSERT_TRUE(image) << shot;
  ASSERT_EQ(image->Width, 1024);
  ASSERT_EQ(image->Height, 576);
  auto pixel = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{image->Pix[at], image->Pix[at + 1], image->Pix[at + 2]};
  };
  auto lit = [](const std::array<int, 3>& p) { return p[0] + p[1] + p[2] > 96; };
  // Every row from just above the centre to 60 pixels up has a lit pixel within two columns of
  // the centre, in the pen's colour; the same rows 40 pixels to either side stay black, and so
  // does the column below the centre.
  std::array<int, 3> colour{};
  for (int y = 283; y >= 228; --y) {
    bool found = false;
    for (int x = 509; x <= 515 && !found; ++x) {
      if (lit(pixel(x, y))) {
        found = true;
        colour = pixel(x, y);
      }
    }
    EXPECT_TRUE(found) << "no line at row " << y;
    EXPECT_FALSE(lit(pixel(472, y))) << "row " << y;
    EXPECT_FALSE(lit(pixel(552, y))) << "row " << y;
  }
  for (int y = 300; y <= 340; ++y)
    EXPECT_FALSE(lit(pixel(512, y))) << "below the centre, row " << y;
  // The turtle's shape stands at the end of the line, wider than the line.
  int shape = 0;
  for (int y = 10; y <= 60; ++y) {
    for (int x = 490; x <= 534; ++x) shape += (x < 508 || x > 516) && lit(pixel(x, y));
  }
  EXPECT_GT(shape, 10) << "no turtle at the end of the line";
  // Pen colour 7 of the default palette, light blue (208, 195, 255), as the scene's light
  // shades it: blue leads, red and green stay close to each other.
  EXPECT_GE(colour[2], 200);
  EXPECT_GE(colour[2] - colour[0], 25);
  EXPECT_GE(colour[0], 120);
  EXPECT_LE(std::abs(colour[0] - colour[1]), 30);

  CloseAndExpectAnEnd();
}

// A solid sphere at the origin with the turtle hidden shows as a lit disc at the centre, brighter
// in the middle than at the rim; shown again away from it, "verire" stands in its model's
// colours.
TEST_F(GLWindowE2E, TypedSphereShowsALitDiscAndTheTurtleShowsAgain) {
  StartProgram();
  TypeAfterBoot("ht sphere 30 16 16 print 2 * 21");
  if (HasFatalFailure()) return;

  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  WaitFrames();
  auto shot = [&] {
    const std::string path = TakeShot(folder, PNGsIn(folder));
    return path.empty() ? std::optional<vantor::RGBAImage>{} : ReadShot(path);
  };
  auto image = shot();
  ASSERT_TRUE(image);
  const int w = image->Width, h = image->Height;
  auto px = [&](const vantor::RGBAImage& im, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{im.Pix[i], im.Pix[i + 1], im.Pix[i + 2]};
  };
  auto sum = [](const std::array<int, 3>& p) { return p[0] + p[1] + p[2]; };
  const int cx = w / 2, cy = h / 2;
  // The disc: lit at the centre, black well outside it; its radius found along the row.
  ASSERT_GT(sum(px(*image, cx, cy)), 60) << "no sphere at the centre";
  int radius = 0;
  while (cx + radius < w && sum(px(*image, cx + radius, cy)) > 30) ++radius;
  EXPECT_GT(radius, 20);
  EXPECT_LT(radius, w / 4);
  EXPECT_LE(sum(px(*image, cx + radius * 2, cy)), 30);
  EXPECT_LE(sum(px(*image, cx - radius * 2, cy)), 30);
  // Lit from the camera: the middle is the brightest, the rim darker, many shades in between.
  std::set<int> shades;
  for (int x = cx - radius + 1; x < cx + radius; ++x) shades.insert(sum(px(*image, x, cy)) / 6);
  EXPECT_GT(shades.size(), 4u);
  EXPECT_GT(sum(px(*image, cx, cy)), sum(px(*image, cx + radius * 9 / 10, cy)));
  EXPECT_GT(sum(px(*image, cx, cy)), sum(px(*image, cx, cy - radius * 9 / 10)));

  // Shown again to the right of the sphere, the turtle draws in its model's colours there.
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "pu rt 90 fd 100 st print 5 * 9"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] {
        const std::string text = ConsoleText();
        const size_t typed = text.find("print 5 * 9");
        return typed != std::string::npos && text.find("\n45 ", typed) != std::string::npos;
      },
      kWait))
      << ConsoleText();
  WaitFrames();
  auto after = shot();
  ASSERT_TRUE(after);
  int lit = 0;
  std::set<std::array<int, 3>> colours;
  const int tx = cx + radius * 3, reach = radius * 2;
  for (int y = cy - reach; y <= cy + reach; ++y) {
    for (int x = cx + radius + 10; x <= std::min(w - 1, tx + reach * 2); ++x) {
      const auto p = px(*after, x, y);
      if (sum(p) <= 60) continue;
      ++lit;
      colours.insert({p[0] / 32, p[1] / 32, p[2] / 32});
    }
  }
  EXPECT_GT(lit, 30) << "no turtle to the right of the sphere";
  EXPECT_GE(colours.size(), 2u) << "the turtle's model has more than one colour";
  // The sphere is still there.
  EXPECT_GT(sum(px(*after, cx, cy)), 60);

  CloseAndExpectAnEnd();
}

// A ring of solid spheres typed as one line: several separate spheres show in the fill colour's
// hue, each lit by the scene light (brighter in the middle than at the rim, in many shades), on
// the black background.
TEST_F(GLWindowE2E, TypedRingOfSpheresShowsLitSolidSpheres) {
  StartProgram();
  TypeAfterBoot("ht setpc 4 setfc 4 repeat 8 [pu fd 50 sphere 10 16 16 bk 50 rt 45] print 2 * 21");
  if (HasFatalFailure()) return;

  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  WaitFrames();
  const std::string shot = TakeShot(folder, PNGsIn(folder));
  ASSERT_FALSE(shot.empty());
  std::error_code ec;
  std::filesystem::copy_file(shot, "gl_window_e2e_spheres.png",
                             std::filesystem::copy_options::overwrite_existing, ec);
  auto image = ReadShot(shot);
  ASSERT_TRUE(image) << shot;
  const int w = image->Width, h = image->Height;
  auto at = [&](int x, int y) {
    return (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
  };
  auto brightness = [&](int x, int y) {
    const size_t i = at(x, y);
    return image->Pix[i] + image->Pix[i + 1] + image->Pix[i + 2];
  };
  // The play field is the top of the window; the console's rows below it are left out.
  const int fieldBottom = h * 3 / 4;
  std::vector<int> label(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  struct Blob {
    int area = 0;
    double cx = 0, cy = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    std::set<int> shades;
    double red = 0, green = 0, blue = 0;
  };
  std::vector<Blob> blobs;
  for (int y = 0; y < fieldBottom; ++y) {
    for (int x = 0; x < w; ++x) {
      if (label[static_cast<size_t>(y * w + x)] || brightness(x, y) <= 60) continue;
      Blob b;
      const int id = static_cast<int>(blobs.size()) + 1;
      std::vector<std::pair<int, int>> stack{{x, y}};
      label[static_cast<size_t>(y * w + x)] = id;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        const size_t i = at(px, py);
        ++b.area;
        b.cx += px;
        b.cy += py;
        b.minX = std::min(b.minX, px);
        b.maxX = std::max(b.maxX, px);
        b.minY = std::min(b.minY, py);
        b.maxY = std::max(b.maxY, py);
        b.shades.insert(brightness(px, py) / 6);
        b.red += image->Pix[i];
        b.green += image->Pix[i + 1];
        b.blue += image->Pix[i + 2];
        const std::pair<int, int> next[] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (auto [nx, ny] : next) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= fieldBottom) continue;
          int& l = label[static_cast<size_t>(ny * w + nx)];
          if (l || brightness(nx, ny) <= 60) continue;
          l = id;
          stack.emplace_back(nx, ny);
        }
      }
      b.cx /= b.area;
      b.cy /= b.area;
      blobs.push_back(std::move(b));
    }
  }
  int spheres = 0;
  std::array<double, 3> hue{};
  for (const auto& b : blobs) {
    if (b.area < 150) continue;
    ++spheres;
    // Lit: the middle is brighter than the rim, with many shades in between.
    const int mid = brightness(static_cast<int>(b.cx), static_cast<int>(b.cy));
    const int rim = brightness(b.minX + (b.maxX - b.minX) / 8, static_cast<int>(b.cy));
    EXPECT_GT(b.shades.size(), 4u) << "a flat sphere at " << b.cx << "," << b.cy;
    EXPECT_GE(mid, rim) << "sphere at " << b.cx << "," << b.cy;
    std::array<double, 3> mean{b.red / b.area, b.green / b.area, b.blue / b.area};
    if (spheres == 1) hue = mean;
    // One hue for every sphere: the same channel leads in each.
    const auto lead = [](const std::array<double, 3>& c) {
      return std::max_element(c.begin(), c.end()) - c.begin();
    };
    EXPECT_EQ(lead(mean), lead(hue)) << "sphere at " << b.cx << "," << b.cy;
  }
  EXPECT_EQ(spheres, 8) << "separate spheres in the picture";
  // Black between the spheres: the centre of the ring.
  EXPECT_LE(brightness(w / 2, fieldBottom / 2), 60);

  CloseAndExpectAnEnd();
}

// The default turtle wears its block figure from the start, and a restart of the slot
// (Ctrl+Shift+Backspace) brings it back exactly as it was: the same picture after the same moves.
TEST_F(GLWindowE2E, TheTurtleLooksTheSameAfterASlotRestart) {
  StartProgram();
  TypeAfterBoot("fd 50 rt 90 print 2 * 21");
  if (HasFatalFailure()) return;

  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto field = [&] {
    WaitFrames();
    auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
    return image ? image->Pix : std::vector<uint8_t>{};
  };
  // The turtle stands 128 pixels above the centre; its figure spreads to either side of the
  // line, in several colours.
  auto figure = [](const std::vector<uint8_t>& pix) {
    int lit = 0;
    std::set<std::array<int, 3>> colours;
    for (int y = 135; y <= 185; ++y) {
      for (int x = 480; x <= 544; ++x) {
        if (x >= 509 && x <= 515) continue;  // the line
        const size_t at = (static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) * 4;
        if (at + 2 >= pix.size() || pix[at] + pix[at + 1] + pix[at + 2] <= 60) continue;
        ++lit;
        colours.insert({pix[at] / 32, pix[at + 1] / 32, pix[at + 2] / 32});
      }
    }
    return std::pair{lit, colours.size()};
  };
  const auto before = field();
  ASSERT_EQ(before.size(), 1024u * 576u * 4u);
  const auto [lit, colours] = figure(before);
  EXPECT_GT(lit, 60) << "the turtle is no bigger than a dot";
  EXPECT_GE(colours, 4u);

  EXPECT_EQ(Xdotool({"key", "ctrl+shift+BackSpace"}), 0);
  // The restarted slot shows a fresh console with its prompt.
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] {
        const std::string text = ConsoleText();
        return text.find("print 2 * 21") == std::string::npos &&
               text.find("verire") != std::string::npos;
      },
      kLongWait))
      << ConsoleText();
  WaitFrames();
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "fd 50 rt 90 print 2 * 21"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor(
      [] {
        const std::string text = ConsoleText();
        const size_t typed = text.find("print 2 * 21");
        return typed != std::string::npos && text.find("\n42 ", typed) != std::string::npos;
      },
      kWait))
      << ConsoleText();
  const auto after = field();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(figure(after), figure(before));
  // The play field above the console matches pixel for pixel, give or take the odd one.
  size_t differing = 0;
  for (size_t i = 0; i + 3 < before.size() / 4 * 3; i += 4) {
    differing += std::abs(before[i] - after[i]) + std::abs(before[i + 1] - after[i + 1]) +
                     std::abs(before[i + 2] - after[i + 2]) >
                 48;
  }
  EXPECT_LT(differing, 10u);

  CloseAndExpectAnEnd();
}

// A left-button drag across the window orbits the camera turtle: the drawn scene turns while the
// drawing turtle stays where it was. A roll of the camera turtle shows in the picture as well.
TEST_F(GLWindowE2E, LeftDragOrbitsTheSceneAndACameraRollShows) {
  StartProgram();
  TypeAfterBoot("ht fd 100 rt 90 fd 50 print 2 * 21");
  if (HasFatalFailure()) return;

  auto world = types::VBuffer(0);
  ASSERT_TRUE(world);
  auto verire = world->GetTurtle("verire");
  ASSERT_TRUE(verire);
  const auto where = (*verire)->GetLockedState().Orientation.Position;
  auto view = [] {
    auto v = settings::MainCameraView.Get();
    return v ? *v : settings::CameraDefaults{};
  };
  const auto before = view();

  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  WaitFrames();
  auto pixels = [](const std::string& shot) -> std::vector<uint8_t> {
    auto image = ReadShot(shot);
    return image ? image->Pix : std::vector<uint8_t>{};
  };
  auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::numeric_limits<size_t>::max();
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
      if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) >
          48)
        ++n;
    }
    return n;
  };
  const auto still = pixels(TakeShot(folder, PNGsIn(folder)));
  ASSERT_FALSE(still.empty());

  // Across the middle of the slot's screen in small steps, the left button held.
  EXPECT_EQ(Xdotool({"mousemove", "420", "300"}), 0);
  EXPECT_EQ(Xdotool({"mousedown", "1"}), 0);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(Xdotool({"mousemove", std::to_string(420 + 6 * i), "300"}), 0);
    WaitFrames(2);
  }
  EXPECT_EQ(Xdotool({"mouseup", "1"}), 0);
  ASSERT_TRUE(core::testsupport::WaitFor([&] { return view().Eye != before.Eye; }, kWait));
  WaitFrames();
  const auto turned = pixels(TakeShot(folder, PNGsIn(folder)));
  EXPECT_GT(differing(still, turned), 50u);
  EXPECT_EQ((*verire)->GetLockedState().Orientation.Position, where);

  // A roll of the camera turtle turns its up axis, and the picture with it.
  const auto unrolled = view();
  auto cam = world->GetCamera();
  ASSERT_TRUE(cam);
  cam->AddCommand(types::TURTLE_RR, 40, 0);
  (void)cam->Publish();
  ASSERT_TRUE(core::testsupport::WaitFor([&] { return view().Up != unrolled.Up; }, kWait));
  WaitFrames();
  const auto rolled = pixels(TakeShot(folder, PNGsIn(folder)));
  EXPECT_GT(differing(turned, rolled), 50u);
  // The window's camera shows exactly that view: the rolled up axis is the second row of its
  // view matrix.
  auto gfx = frame->MappedCamera(1);
  ASSERT_TRUE(gfx);
  const auto up = view().Up;
  const auto m = gfx->GetMatrix();
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(m[4 * i + 1], up[i], 1e-9);

  CloseAndExpectAnEnd();
}

// The camera's light made red turns a white sphere red; under the white light it starts with,
// red, green and blue are about equal.
TEST_F(GLWindowE2E, TheCamerasLightColoursTheScene) {
  StartProgram();
  TypeAfterBoot("ht setfc 15 sphere 30 16 16 print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto centre = [&] {
    WaitFrames();
    auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
    if (!image) return std::array<int, 3>{};
    const size_t at =
        (static_cast<size_t>(image->Height / 2) * image->Width + image->Width / 2) * 4;
    return std::array<int, 3>{image->Pix[at], image->Pix[at + 1], image->Pix[at + 2]};
  };
  const auto white = centre();
  EXPECT_GT(white[0], 60);
  EXPECT_LE(std::abs(white[0] - white[1]), 24);
  EXPECT_LE(std::abs(white[0] - white[2]), 24);

  TypeAndAwait("snappy:setdiffuse [100 0 0 100] snappy:setambient [0 0 0 100]", 5, 9);
  if (HasFatalFailure()) return;
  const auto red = centre();
  EXPECT_GT(red[0], 60);
  EXPECT_GT(red[0], red[1] + 40);
  EXPECT_GT(red[0], red[2] + 40);

  CloseAndExpectAnEnd();
}

// While rendering is suspended a new line stays off the picture; render shows it.
TEST_F(GLWindowE2E, NoRenderFreezesThePictureUntilRender) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  // Lit pixels of the column the line takes, between the turtle at the centre and the top.
  auto litAbove = [&] {
    WaitFrames();
    auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
    if (!image) return -1;
    const int w = image->Width, cx = w / 2, cy = image->Height / 2;
    int lit = 0;
    for (int y = cy - 200; y <= cy - 80; ++y) {
      for (int x = cx - 3; x <= cx + 3; ++x) {
        const size_t at = (static_cast<size_t>(y) * w + x) * 4;
        lit += image->Pix[at] + image->Pix[at + 1] + image->Pix[at + 2] > 96;
      }
    }
    return lit;
  };
  const int before = litAbove();
  TypeAndAwait("norender fd 100", 5, 9);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(settings::LogoSuspendRender[0].load());
  EXPECT_LE(litAbove(), before) << "the line shows while rendering is suspended";
  TypeAndAwait("render", 3, 7);
  if (HasFatalFailure()) return;
  EXPECT_GT(litAbove(), before + 60) << "no line after render";

  CloseAndExpectAnEnd();
}

// showarrow puts a filled shape in colour 13 (yellow) ahead of the turtle; hidearrow takes it
// away.
TEST_F(GLWindowE2E, TheArrowShowsAheadOfTheTurtle) {
  StartProgram();
  TypeAfterBoot("pu print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto yellowAhead = [&] {
    WaitFrames();
    auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
    if (!image) return -1;
    const int w = image->Width, h = image->Height;
    int yellow = 0;
    for (int y = 0; y < h / 2 - 10; ++y) {
      for (int x = w / 2 - 80; x <= w / 2 + 80; ++x) {
        const size_t at = (static_cast<size_t>(y) * w + x) * 4;
        const int r = image->Pix[at], g = image->Pix[at + 1], b = image->Pix[at + 2];
        yellow += r > 90 && g > 90 && b < std::min(r, g) / 2;
      }
    }
    return yellow;
  };
  const int before = yellowAhead();
  TypeAndAwait("showarrow", 5, 9);
  if (HasFatalFailure()) return;
  const int shown = yellowAhead();
  EXPECT_GT(shown, before + 30) << "no arrow ahead of the turtle";
  TypeAndAwait("hidearrow", 3, 7);
  if (HasFatalFailure()) return;
  EXPECT_LE(yellowAhead(), before + 5) << "the arrow stays after hidearrow";

  CloseAndExpectAnEnd();
}

// The size of the program's window on the screen, from xdotool; none when it cannot be read.
std::optional<std::pair<int, int>> WindowSize() {
  FILE* p = popen("xdotool search --onlyvisible --name '^Gyroquill$' getwindowgeometry", "r");
  if (!p) return std::nullopt;
  std::string text;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) text += buf;
  pclose(p);
  const size_t at = text.find("Geometry: ");
  int w = 0, h = 0;
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "Geometry: %dx%d", &w, &h) != 2)
    return std::nullopt;
  return std::pair{w, h};
}

// maximize covers the screen; restore brings the window's size back.
TEST_F(GLWindowE2E, MaximizeCoversTheScreenAndRestoreBringsTheWindowBack) {
  StartProgram();
  TypeAfterBoot("print 2 * 21");
  if (HasFatalFailure()) return;
  const auto windowed = WindowSize();
  ASSERT_TRUE(windowed);
  ASSERT_LT(windowed->first, 1280);
  TypeAndAwait("maximize", 5, 9);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(core::testsupport::WaitFor(
      [] {
        return WindowSize() == std::optional<std::pair<int, int>>{{1280, 720}};
      },
      kWait))
      << (WindowSize() ? WindowSize()->first : -1);
  TypeAndAwait("restore", 3, 7);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(core::testsupport::WaitFor([&] { return WindowSize() == windowed; }, kWait))
      << (WindowSize() ? WindowSize()->first : -1);

  CloseAndExpectAnEnd();
}
}  // namespace
}  // namespace gq::kelbrin

namespace gq::kelbrin {
namespace {

// A display that refuses the first connections is tried again; one that never answers is a
// failure when a display was named, and simply absent when none was.
TEST_F(GLWindowE2E, TheProgramGreetsItsServiceSharesItsSlotAndSaysGoodbye) {
  api::testsupport::FakeService service;
  int sharePort = 0;
  {
    auto probe = net::Listener::Listen("127.0.0.1", 0);
    ASSERT_TRUE(probe);
    sharePort = (*probe)->Port();
  }
  StartProgram({"gyroquill", "-server", "127.0.0.1", "-port", std::to_string(service.Port()),
                "-share-0", "-sport-0", std::to_string(sharePort), "-share-token", "peer-token"},
               std::make_shared<ApiNetwork>());
  WaitForWindow();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(core::testsupport::WaitFor([&] { return !service.ReceivedWithID("QCK").empty(); },
                                         kLongWait));
  ASSERT_TRUE(core::testsupport::WaitFor([] { return settings::BootCheckDone.load(); }, kLongWait));
  EXPECT_FALSE(settings::EBOOT.load());

  std::unique_ptr<fastserv::testsupport::FakePeer> peer;
  ASSERT_TRUE(core::testsupport::WaitFor(
      [&] {
        peer = std::make_unique<fastserv::testsupport::FakePeer>(sharePort);
        return peer->Dialled();
      },
      kWait));
  peer->Identify("Fpeer:peer-token");
  EXPECT_EQ(peer->Next(), "H");
  // The program's share answers: a ping, and the frozen state (none: an empty gzip stream).
  peer->Send("I");
  EXPECT_EQ(peer->NextOf('J', kWait), "J");
  peer->Send("@0");
  auto frozen = peer->NextOf('A', kWait);
  ASSERT_TRUE(frozen);
  EXPECT_EQ(utils::UnGZIPBytes(frozen->substr(1)).value_or("?"), "");
  EXPECT_TRUE(ram->IsSlotShared(0));

  CloseAndExpectAnEnd();
  EXPECT_EQ(service.ReceivedWithID("BYE").size(), 1u);
  api::SetCONN(nullptr);
}

// One scene in one running program, as the window draws it (its graphics-only picture, as a
// window capture takes it) and as the software capture draws it (savepng typed in the window):
// they agree where every lit component saturates or is 0, so the scene is white lines and faces
// facing the camera on black. On a failure both pictures and their difference are kept.
TEST_F(GLWindowE2E, TheSoftwarePictureMatchesTheWindowsPicture) {
  auto previous = logo::GetCaptureRenderer();
  InstallCaptureRenderer();
  struct Restore {
    std::shared_ptr<logo::CaptureRenderer> r;
    ~Restore() { logo::SetCaptureRenderer(r); }
  } restore{previous};
  StartProgram();
  // Small and near the centre: the window lights from a point at the eye, so faces far off the
  // axis fall below saturation there.
  TypeAfterBoot(
      "ht twosided setpc 15 setfc 15 pu bk 20 lt 90 fd 30 rt 90 pd quad 60 40 pu home pd fd 100 "
      "rt 90 fd 60 print 2 * 21");
  if (HasFatalFailure()) return;
  WaitFrames();

  settings::ScreenShotNeeded = true;
  ASSERT_TRUE(core::testsupport::WaitFor([] { return !settings::ScreenShotNeeded.load(); }, kWait));
  const auto windowBytes = settings::ScreenShotJPEGData.Get();
  auto win = vantor::DecodeImage(std::string(windowBytes.begin(), windowBytes.end()));
  ASSERT_TRUE(win.has_value()) << win.error().Message;

  TypeAndAwait(
      "savepng [" + std::to_string(win->Width) + " " + std::to_string(win->Height) + "] \"soft", 3,
      7);
  if (HasFatalFailure()) return;
  std::string softPath;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home.Path())) {
    if (e.path().filename() == "soft.png") softPath = e.path().string();
  }
  ASSERT_FALSE(softPath.empty()) << ConsoleText();
  std::ifstream in(softPath, std::ios::binary);
  auto soft = vantor::DecodeImage(
      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(soft.has_value()) << soft.error().Message;
  ASSERT_EQ(soft->Width, win->Width);
  ASSERT_EQ(soft->Height, win->Height);

  const size_t n = static_cast<size_t>(win->Width) * static_cast<size_t>(win->Height);
  size_t close = 0, litWindow = 0, litSoft = 0;
  Picture diff{win->Width, win->Height, std::vector<uint8_t>(n * 4, 255)};
  for (size_t i = 0; i < n; ++i) {
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int(win->Pix[i * 4 + c]) - int(soft->Pix[i * 4 + c]));
      worst = std::max(worst, d);
      diff.Pix[i * 4 + c] = static_cast<uint8_t>(std::min(255, d * 4));
    }
    close += worst <= 8;
    auto lit = [&](const std::vector<uint8_t>& p) {
      return p[i * 4] + p[i * 4 + 1] + p[i * 4 + 2] > 24;
    };
    litWindow += lit(win->Pix);
    litSoft += lit(soft->Pix);
  }
  const bool sameEnough = close * 100 >= n * 99;
  const double litRatio = litWindow ? double(litSoft) / double(litWindow) : 0;
  const bool sameCoverage = litWindow > 0 && std::abs(litRatio - 1) <= 0.02;
  if (!sameEnough || !sameCoverage) {
    std::error_code ec;
    std::filesystem::copy_file(softPath, "gl_window_e2e_capture_soft.png",
                               std::filesystem::copy_options::overwrite_existing, ec);
    std::ofstream("gl_window_e2e_capture_window.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(windowBytes.data()),
               static_cast<std::streamsize>(windowBytes.size()));
    if (auto png = EncodePNG(diff)) {
      std::ofstream("gl_window_e2e_capture_diff.png", std::ios::binary) << *png;
    }
  }
  EXPECT_TRUE(sameEnough) << close << " of " << n << " pixels within 8 levels";
  EXPECT_TRUE(sameCoverage) << "lit pixels: window " << litWindow << ", software " << litSoft;

  CloseAndExpectAnEnd();
}

TEST(DisplayProbeTest, RetriesThenAnswersOrFails) {
  struct Case {
    int refusals;  // connections refused before one succeeds (-1: never succeeds)
    bool named;
    DisplayProbe expected;
    int tries;  // how many connections the probe makes
  };
  const Case cases[] = {
      {0, true, DisplayProbe::Available, 1},
      {2, true, DisplayProbe::Available, 3},
      {-1, true, DisplayProbe::Failed, 5},
      {-1, false, DisplayProbe::NotNamed, 5},
  };
  for (const Case& c : cases) {
    int made = 0;
    const auto got = ProbeDisplay(
        [&] {
          ++made;
          return c.refusals >= 0 && made > c.refusals;
        },
        c.named, 5, std::chrono::milliseconds(0));
    EXPECT_EQ(got, c.expected) << c.refusals;
    EXPECT_EQ(made, c.tries) << c.refusals;
  }
}

// A loaded picture pinned as a sticker shows its four colours in its rectangle, measured from the
// left and the top, and hiding it leaves the scene's black; paper mode turns the background
// white and back; savepict writes a PNG of the window's size.
TEST_F(GLWindowE2E, StickersPaperAndSavepictShowInTheWindow) {
  // Red, green on top; blue, yellow below.
  const std::vector<uint8_t> quad{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  auto png = logo::EncodePNG(2, 2, quad);
  ASSERT_TRUE(png.has_value());
  Put("local/four.png", std::string(png->begin(), png->end()));
  StartProgram();
  TypeAfterBoot("ht print 2 * 21");
  if (HasFatalFailure()) return;
  TypeAndAwait("loadimage \"four \"/local/four.png", 2, 3);
  TypeAndAwait("newsticker \"s \"four placesticker \"s [10 10 40 40]", 3, 4);
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto shoot = [&]() -> std::optional<vantor::RGBAImage> {
    WaitFrames();
    const std::string shot = TakeShot(folder, PNGsIn(folder));
    if (shot.empty()) return std::nullopt;
    return ReadShot(shot);
  };
  auto image = shoot();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->Width, 1024);
  ASSERT_EQ(image->Height, 576);
  auto pixel = [&](const vantor::RGBAImage& img, double xPercent, double yPercent) {
    const int x = static_cast<int>(xPercent / 100 * img.Width);
    const int y = static_cast<int>(yPercent / 100 * img.Height);
    const size_t at = (static_cast<size_t>(y) * img.Width + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{img.Pix[at], img.Pix[at + 1], img.Pix[at + 2]};
  };
  auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 40) return false;
    return true;
  };
  struct Spot {
    double x, y;
    std::array<int, 3> colour;
  } spots[] = {{17, 17, {255, 0, 0}},   {33, 17, {0, 255, 0}}, {17, 33, {0, 0, 255}},
               {33, 33, {255, 255, 0}}, {60, 25, {0, 0, 0}},   {5, 25, {0, 0, 0}}};
  for (const Spot& s : spots) {
    const auto got = pixel(*image, s.x, s.y);
    EXPECT_TRUE(near(got, s.colour))
        << s.x << "% " << s.y << "%: " << got[0] << " " << got[1] << " " << got[2];
  }

  TypeAndAwait("hidesticker \"s", 3, 7);
  image = shoot();
  ASSERT_TRUE(image);
  EXPECT_TRUE(near(pixel(*image, 17, 17), {0, 0, 0}));

  TypeAndAwait("paper", 4, 5);
  image = shoot();
  ASSERT_TRUE(image);
  EXPECT_TRUE(near(pixel(*image, 70, 20), {255, 255, 255}))
      << pixel(*image, 70, 20)[0] << " " << pixel(*image, 70, 20)[2] << ConsoleText();
  TypeAndAwait("nopaper", 5, 6);
  image = shoot();
  ASSERT_TRUE(image);
  EXPECT_TRUE(near(pixel(*image, 70, 20), {0, 0, 0}));

  TypeAndAwait("savepict \"/local/shot", 6, 7);
  EXPECT_TRUE(PNGOfSize(Guest("local/shot.png"), 1024, 576));
  CloseAndExpectAnEnd();
}

// A sticker is a picture, not a lit surface: under a red camera light its quarters keep their own
// colours.
TEST_F(GLWindowE2E, AStickerKeepsItsColoursUnderAColouredLight) {
  const std::vector<uint8_t> quad{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  auto png = logo::EncodePNG(2, 2, quad);
  ASSERT_TRUE(png.has_value());
  Put("local/lit.png", std::string(png->begin(), png->end()));
  StartProgram();
  TypeAfterBoot("ht print 2 * 21");
  if (HasFatalFailure()) return;
  TypeAndAwait("snappy:setdiffuse [100 0 0 100] snappy:setambient [0 0 0 100]", 2, 3);
  TypeAndAwait("loadimage \"lit \"/local/lit.png", 3, 4);
  TypeAndAwait("newsticker \"lit \"lit placesticker \"lit [10 10 40 40]", 4, 5);
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  WaitFrames();
  auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
  ASSERT_TRUE(image);
  struct Spot {
    double x, y;
    std::array<int, 3> colour;
  } spots[] = {
      {17, 17, {255, 0, 0}}, {33, 17, {0, 255, 0}}, {17, 33, {0, 0, 255}}, {33, 33, {255, 255, 0}}};
  for (const Spot& s : spots) {
    const size_t at = (static_cast<size_t>(s.y / 100 * image->Height) * image->Width +
                       static_cast<size_t>(s.x / 100 * image->Width)) *
                      4;
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(image->Pix[at + c], s.colour[c], 40)
          << s.x << "% " << s.y << "% channel " << c << ConsoleText();
    }
  }
  // Stickers and pictures are the process's: the next test starts without them.
  TypeAndAwait("deletesticker \"lit deleteimage \"lit", 5, 6);
  CloseAndExpectAnEnd();
}

// An overlay's rectangle shows the middle of its turtle's wide view at the view's own scale: a
// sphere seen through a rectangle twice as wide as the view stays round.
TEST_F(GLWindowE2E, AnOverlayIsCroppedToItsRectangleNotStretched) {
  StartProgram();
  TypeAfterBoot("ht setpc 1 setfc 1 sphere 40 16 16 print 2 * 21");
  if (HasFatalFailure()) return;
  TypeAndAwait("newturtle \"eye ht pu bk 300", 3, 4);
  TypeAndAwait("newoverlay \"o \"eye placeoverlay \"o [50 10 90 30]", 4, 5);
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  WaitFrames();
  auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
  ASSERT_TRUE(image);
  // The red pixels' box inside the rectangle.
  const int x0 = image->Width * 50 / 100, x1 = image->Width * 90 / 100;
  const int y0 = image->Height * 10 / 100, y1 = image->Height * 30 / 100;
  int left = x1, right = x0, top = y1, bottom = y0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const size_t at = (static_cast<size_t>(y) * image->Width + static_cast<size_t>(x)) * 4;
      const int r = image->Pix[at], g = image->Pix[at + 1], b = image->Pix[at + 2];
      if (r > 100 && g < r / 2 && b < r / 2) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GT(right, left) << "no sphere in the overlay" << ConsoleText();
  ASSERT_GT(bottom, top);
  const double w = right - left + 1, h = bottom - top + 1;
  EXPECT_GT(w / h, 0.8) << w << " by " << h;
  EXPECT_LT(w / h, 1.25) << w << " by " << h;
  EXPECT_GT(h, 20) << "the sphere is too small to tell";
  // Overlays are the process's: the next test starts without this one.
  TypeAndAwait("deleteoverlay \"o", 5, 6);
  CloseAndExpectAnEnd();
}

// savepng writes the size asked for with a terrain in the scene: the software capture draws the
// terrain in its colours, and the window's own picture, taken where no capture draws, is scaled.
TEST_F(GLWindowE2E, SavepngWritesTheSizeAskedWithATerrainInTheScene) {
  Put("local/keep", "");
  InstallCaptureRenderer();
  utils::ScopeExit uninstall([] { logo::SetCaptureRenderer(nullptr); });
  StartProgram();
  TypeAfterBoot("ht print 2 * 21");
  if (HasFatalFailure()) return;
  TypeAndAwait(
      "setterraincolors [[3 4 0] [6 2 0] [9 1 0] [12 6 0]] setterrain [-20 -20 20 20] 12 1 "
      "\"fbm \"triangle",
      2, 3);
  TypeAndAwait("savepng [320 200] \"/local/t", 3, 4);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(PNGOfSize(Guest("local/t.png"), 320, 200));
  auto image = ReadShot(Guest("local/t.png"));
  ASSERT_TRUE(image);
  size_t coloured = 0;
  for (size_t at = 0; at + 3 < image->Pix.size(); at += 4) {
    const int r = image->Pix[at], g = image->Pix[at + 1], b = image->Pix[at + 2];
    if (std::max({r, g, b}) > 60 && std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
  }
  EXPECT_GT(coloured, image->Pix.size() / 4 / 2) << "the capture shows no coloured terrain";

  logo::SetCaptureRenderer(nullptr);
  TypeAndAwait("savepng [320 200] \"/local/u", 4, 5);
  EXPECT_TRUE(PNGOfSize(Guest("local/u.png"), 320, 200)) << "the window's picture keeps its size";
  // The first picture was the capture's own drawing (its own light and shape), not this one.
  auto window = ReadShot(Guest("local/u.png"));
  ASSERT_TRUE(window);
  ASSERT_EQ(window->Pix.size(), image->Pix.size());
  double apart = 0;
  for (size_t at = 0; at < image->Pix.size(); ++at)
    apart += std::abs(image->Pix[at] - window->Pix[at]);
  EXPECT_GT(apart / static_cast<double>(image->Pix.size()), 4)
      << "savepng gave the window's picture";
  CloseAndExpectAnEnd();
}

// An overlay shows the scene from its own turtle: the turtle "eye" stands below a red sphere and
// looks at it, so the overlay's rectangle at the top right shows red where the main view, which
// has the sphere in the middle, shows nothing. Removing the overlay frees its picture.
TEST_F(GLWindowE2E, AnOverlayShowsTheViewOfItsTurtle) {
  StartProgram();
  TypeAfterBoot("ht setpc 1 setfc 1 sphere 40 16 16 print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto shoot = [&]() -> std::optional<vantor::RGBAImage> {
    WaitFrames();
    const std::string shot = TakeShot(folder, PNGsIn(folder));
    if (shot.empty()) return std::nullopt;
    return ReadShot(shot);
  };
  auto pixel = [&](const vantor::RGBAImage& img, double xPercent, double yPercent) {
    const int x = static_cast<int>(xPercent / 100 * img.Width);
    const int y = static_cast<int>(yPercent / 100 * img.Height);
    const size_t at = (static_cast<size_t>(y) * img.Width + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{img.Pix[at], img.Pix[at + 1], img.Pix[at + 2]};
  };
  auto red = [](std::array<int, 3> p) { return p[0] > 100 && p[1] < p[0] / 2 && p[2] < p[0] / 2; };
  auto dark = [](std::array<int, 3> p) { return p[0] + p[1] + p[2] < 60; };
  auto show = [](std::array<int, 3> p) {
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
  };

  TypeAndAwait("newturtle \"eye ht pu bk 300", 3, 4);
  if (HasFatalFailure()) return;
  auto before = shoot();
  ASSERT_TRUE(before);
  ASSERT_TRUE(red(pixel(*before, 50, 50)))
      << "no sphere in the main view: " << show(pixel(*before, 50, 50));
  EXPECT_TRUE(dark(pixel(*before, 75, 25))) << show(pixel(*before, 75, 25));

  TypeAndAwait("newoverlay \"o \"eye placeoverlay \"o [60 10 90 40]", 4, 5);
  if (HasFatalFailure()) return;
  auto after = shoot();
  ASSERT_TRUE(after);
  EXPECT_TRUE(red(pixel(*after, 75, 25)))
      << "the overlay shows no sphere: " << show(pixel(*after, 75, 25)) << ConsoleText();
  // Outside the rectangle the main view is as it was.
  EXPECT_TRUE(red(pixel(*after, 50, 50)));
  EXPECT_TRUE(dark(pixel(*after, 75, 50))) << show(pixel(*after, 75, 50));

  // The turtle turned away sees no sphere, and the overlay follows it.
  TypeAndAwait("rt 180", 6, 7);
  if (HasFatalFailure()) return;
  auto away = shoot();
  ASSERT_TRUE(away);
  EXPECT_TRUE(dark(pixel(*away, 75, 25))) << show(pixel(*away, 75, 25));

  TypeAndAwait("deleteoverlay \"o", 5, 6);
  if (HasFatalFailure()) return;
  auto gone = shoot();
  ASSERT_TRUE(gone);
  EXPECT_TRUE(dark(pixel(*gone, 75, 25))) << show(pixel(*gone, 75, 25));
  CloseAndExpectAnEnd();
}

// Shared by the camera checks: screenshots as images and the lit disc of a sphere in them.
struct Shots {
  GLWindowE2E& t;
  std::string folder;
  std::optional<vantor::RGBAImage> Take() {
    const std::string shot = TakeShot(folder, PNGsIn(folder));
    if (shot.empty()) return std::nullopt;
    return ReadShot(shot);
  }
  static int Sum(const vantor::RGBAImage& im, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * im.Width + static_cast<size_t>(x)) * 4;
    return im.Pix[i] + im.Pix[i + 1] + im.Pix[i + 2];
  }
  // How far the lit disc reaches right of the centre along the middle row.
  static int Radius(const vantor::RGBAImage& im) {
    const int cx = im.Width / 2, cy = im.Height / 2;
    int r = 0;
    while (cx + r < im.Width && Sum(im, cx + r, cy) > 30) ++r;
    return r;
  }
  // The middle row of the lit pixels in the centre column, or -1 without any.
  static int LitRow(const vantor::RGBAImage& im) {
    const int cx = im.Width / 2;
    int64_t rows = 0, n = 0;
    for (int y = 0; y < im.Height; ++y) {
      if (Sum(im, cx, y) > 60) rows += y, ++n;
    }
    return n ? static_cast<int>(rows / n) : -1;
  }
  // Pixels that differ in the upper half, above the text that typed lines scroll.
  static size_t Differing(const vantor::RGBAImage& a, const vantor::RGBAImage& b) {
    if (a.Pix.size() != b.Pix.size()) return std::numeric_limits<size_t>::max();
    size_t n = 0;
    const size_t upper = static_cast<size_t>(a.Width) * static_cast<size_t>(a.Height / 2) * 4;
    for (size_t i = 0; i + 3 < std::min(upper, a.Pix.size()); i += 4) {
      if (std::abs(a.Pix[i] - b.Pix[i]) + std::abs(a.Pix[i + 1] - b.Pix[i + 1]) +
              std::abs(a.Pix[i + 2] - b.Pix[i + 2]) >
          48)
        ++n;
    }
    return n;
  }
};

// The camera's zoom doubles the disc; an eye point further back shrinks it.
TEST_F(GLWindowE2E, CameraZoomAndEyePointScaleTheScene) {
  StartProgram();
  TypeAfterBoot("ht sphere 30 16 16 print 2 * 21");
  if (HasFatalFailure()) return;
  Shots s{*this, home.Path() + "/gyroquill/MyScreenshots"};
  WaitFrames();
  auto plain = s.Take();
  ASSERT_TRUE(plain);
  const double r0 = Shots::Radius(*plain);
  ASSERT_GT(r0, 10);

  TypeAndAwait("cam:setzoom 200", 3, 11);
  if (HasFatalFailure()) return;
  WaitFrames();
  auto zoomed = s.Take();
  ASSERT_TRUE(zoomed);
  EXPECT_GE(Shots::Radius(*zoomed) / r0, 1.8);
  EXPECT_LE(Shots::Radius(*zoomed) / r0, 2.2);

  TypeAndAwait("cam:setzoom 100 cam:setviewpoint [0 0 -200]", 3, 13);
  if (HasFatalFailure()) return;
  WaitFrames();
  auto far = s.Take();
  ASSERT_TRUE(far);
  EXPECT_GE(Shots::Radius(*far) / r0, 0.45);
  EXPECT_LE(Shots::Radius(*far) / r0, 0.65);
  CloseAndExpectAnEnd();
}

// setview shows the scene from another turtle, and back.
TEST_F(GLWindowE2E, SetViewShowsTheSceneFromTheChosenTurtle) {
  StartProgram();
  TypeAfterBoot("ht pu fd 100 sphere 20 12 12 bk 100 print 2 * 21");
  if (HasFatalFailure()) return;
  Shots s{*this, home.Path() + "/gyroquill/MyScreenshots"};
  WaitFrames();
  auto above = s.Take();
  ASSERT_TRUE(above);
  const int mid = above->Height / 2;
  EXPECT_GE(Shots::LitRow(*above), 0);
  EXPECT_LT(Shots::LitRow(*above), mid - 20);

  TypeAndAwait("setview \"verire", 3, 11);
  if (HasFatalFailure()) return;
  WaitFrames();
  auto ahead = s.Take();
  ASSERT_TRUE(ahead);
  EXPECT_NEAR(Shots::LitRow(*ahead), mid, 20);

  TypeAndAwait("setview \"snappy", 3, 13);
  if (HasFatalFailure()) return;
  WaitFrames();
  auto back = s.Take();
  ASSERT_TRUE(back);
  EXPECT_NEAR(Shots::LitRow(*back), Shots::LitRow(*above), 3);
  CloseAndExpectAnEnd();
}

// An orbit of the camera changes the picture and the opposite orbit gives it back; the turtle
// stays where it was.
TEST_F(GLWindowE2E, CameraOrbitsTurnThePictureAndBack) {
  StartProgram();
  TypeAfterBoot("ht fd 100 rt 90 fd 50 print 2 * 21");
  if (HasFatalFailure()) return;
  auto verire = *types::VBuffer(0)->GetTurtle("verire");
  const auto where = verire->GetLockedState().Orientation.Position;
  Shots s{*this, home.Path() + "/gyroquill/MyScreenshots"};
  WaitFrames();
  auto still = s.Take();
  ASSERT_TRUE(still);

  TypeAndAwait("cam:orbitup 45", 3, 11);
  if (HasFatalFailure()) return;
  WaitFrames();
  auto turned = s.Take();
  ASSERT_TRUE(turned);
  EXPECT_GT(Shots::Differing(*still, *turned), 50u);
  EXPECT_EQ(verire->GetLockedState().Orientation.Position, where);

  TypeAndAwait("cam:orbitdown 45", 3, 13);
  if (HasFatalFailure()) return;
  WaitFrames();
  auto back = s.Take();
  ASSERT_TRUE(back);
  EXPECT_LE(Shots::Differing(*still, *back), 10u);
  CloseAndExpectAnEnd();
}

// A following camera turns to its leader's move; once it stops following it stays.
TEST_F(GLWindowE2E, AFollowingCameraTurnsToItsLeader) {
  StartProgram();
  TypeAfterBoot("cam:follow \"verire print 2 * 21");
  if (HasFatalFailure()) return;
  auto view = [] {
    auto v = settings::MainCameraView.Get();
    return v ? *v : settings::CameraDefaults{};
  };
  // Whether the view looks at the point, within a few degrees.
  auto looksAt = [](const settings::CameraDefaults& v, const types::Vec3& p) {
    types::Vec3 to{p[0] - v.Eye[0], p[1] - v.Eye[1], p[2] - v.Eye[2]};
    const double len = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    const double flen = std::sqrt(v.Fwd[0] * v.Fwd[0] + v.Fwd[1] * v.Fwd[1] + v.Fwd[2] * v.Fwd[2]);
    if (!(len > 0) || !(flen > 0)) return false;
    const double cosine = -(to[0] * v.Fwd[0] + to[1] * v.Fwd[1] + to[2] * v.Fwd[2]) / (len * flen);
    return cosine > std::cos(5 * 3.14159265358979 / 180);
  };
  // Within half a second of its last update a following camera pulls along its line of sight;
  // a leader that moves later is turned to.
  std::this_thread::sleep_for(600ms);
  TypeAndAwait("pu fd 300", 3, 11);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(core::testsupport::WaitFor(
      [&] {
        return looksAt(view(), {0, 300, 0});
      },
      1s))
      << "eye " << view().Eye[0] << " " << view().Eye[1] << " " << view().Eye[2];

  TypeAndAwait("cam:nofollow", 3, 13);
  if (HasFatalFailure()) return;
  WaitFrames();
  const auto before = view();
  TypeAndAwait("rt 90 fd 200", 3, 17);
  if (HasFatalFailure()) return;
  WaitFrames(6);
  EXPECT_EQ(view().Eye, before.Eye);
  EXPECT_EQ(view().Fwd, before.Fwd);
  CloseAndExpectAnEnd();
}

// Pixels of a box around (cx + dx, cy + dy), half-size r, that differ from the background.
int LitIn(const vantor::RGBAImage& image, int dx, int dy, int r) {
  const int w = image.Width, h = image.Height, cx = w / 2 + dx, cy = h / 2 + dy;
  int lit = 0;
  for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y) {
    for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x) {
      const size_t at = (static_cast<size_t>(y) * w + x) * 4;
      lit += image.Pix[at] + image.Pix[at + 1] + image.Pix[at + 2] > 96;
    }
  }
  return lit;
}

// A stamped plane stays where it was stamped while the turtle moves on; setmodel changes how
// the turtle itself looks.
TEST_F(GLWindowE2E, AStampStaysBehindAndAModelChangesTheTurtle) {
  StartProgram();
  // A program started before in this process may have left its picture in the window's caches:
  // a clear screen starts from an empty scene.
  TypeAfterBoot("cs pu print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto shoot = [&] {
    WaitFrames();
    return ReadShot(TakeShot(folder, PNGsIn(folder)));
  };
  auto home0 = shoot();
  ASSERT_TRUE(home0);
  const int turtleAtHome = LitIn(*home0, 0, 0, 30);
  EXPECT_GT(turtleAtHome, 20) << "no turtle at the centre";
  // A loaded machine may show a move a few frames late: each check takes pictures until it
  // holds or ten have been taken.
  auto centreUntil = [&](auto holds) {
    int lit = -1;
    for (int i = 0; i < 10; ++i) {
      auto image = shoot();
      if (!image) {
        ADD_FAILURE() << "no screenshot";
        return -1;
      }
      lit = LitIn(*image, 0, 0, 30);
      if (holds(lit)) break;
    }
    return lit;
  };
  TypeAndAwait("fd 150", 2, 3);
  if (HasFatalFailure()) return;
  const int emptyCentre = centreUntil([&](int lit) { return lit < turtleAtHome / 2; });
  EXPECT_LT(emptyCentre, turtleAtHome / 2) << "the turtle did not leave the centre";
  TypeAndAwait("bk 150 stamp \"plane fd 150", 3, 4);
  if (HasFatalFailure()) return;
  EXPECT_GT(centreUntil([&](int lit) { return lit > emptyCentre + 20; }), emptyCentre + 20)
      << "no plane where the stamp was";

  TypeAndAwait("cs pu", 4, 5);
  if (HasFatalFailure()) return;
  auto plain = shoot();
  ASSERT_TRUE(plain);
  TypeAndAwait("setmodel \"shelly", 5, 6);
  if (HasFatalFailure()) return;
  auto shell = shoot();
  ASSERT_TRUE(shell);
  int changed = 0;
  const int w = plain->Width, h = plain->Height;
  for (int y = h / 2 - 40; y <= h / 2 + 40; ++y) {
    for (int x = w / 2 - 40; x <= w / 2 + 40; ++x) {
      const size_t at = (static_cast<size_t>(y) * w + x) * 4;
      changed += std::abs(plain->Pix[at] - shell->Pix[at]) +
                     std::abs(plain->Pix[at + 1] - shell->Pix[at + 1]) +
                     std::abs(plain->Pix[at + 2] - shell->Pix[at + 2]) >
                 60;
    }
  }
  EXPECT_GT(changed, 30) << "the turtle looks the same after setmodel";
  CloseAndExpectAnEnd();
}

// A placed 4 by 4 plot shows its two set cells ahead of the turtle; hideplot takes them away.
TEST_F(GLWindowE2E, APlacedPlotShowsItsCellsUntilHidden) {
  StartProgram();
  TypeAfterBoot("pu ht print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto ahead = [&] {
    WaitFrames();
    auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
    return image ? LitIn(*image, 80, -80, 90) : -1;
  };
  const int before = ahead();
  TypeAndAwait("newplot \"b [4 4] selectplot \"b setfc 4 plot [0 0] setfc 15 plot [3 3]", 2, 3);
  if (HasFatalFailure()) return;
  TypeAndAwait("placeplot \"b [20 20]", 3, 4);
  if (HasFatalFailure()) return;
  const int shown = ahead();
  EXPECT_GT(shown, before + 200) << "no plot cells ahead of the turtle";
  TypeAndAwait("hideplot \"b", 4, 5);
  if (HasFatalFailure()) return;
  EXPECT_LE(ahead(), before + 10) << "the cells stay after hideplot";
  CloseAndExpectAnEnd();
}

// The mean colour of a square of the picture around (dx, dy) from its centre.
std::array<int, 3> MeanIn(const vantor::RGBAImage& image, int dx, int dy, int r) {
  const int w = image.Width, h = image.Height, cx = w / 2 + dx, cy = h / 2 + dy;
  std::array<long, 3> sum{};
  long n = 0;
  for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y) {
    for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x, ++n) {
      const size_t at = (static_cast<size_t>(y) * w + x) * 4;
      for (size_t c = 0; c < 3; ++c) sum[c] += image.Pix[at + c];
    }
  }
  if (n == 0) return {};
  return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

// A flat terrain under the camera's view shows its band colour where the background was black;
// hideterrain brings the black back.
TEST_F(GLWindowE2E, ATerrainShowsWhereTheBackgroundWasUntilHidden) {
  StartProgram();
  TypeAfterBoot("ht print 2 * 21");
  if (HasFatalFailure()) return;
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  auto centre = [&] {
    WaitFrames();
    auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
    return image ? MeanIn(*image, 0, -60, 80) : std::array<int, 3>{-1, -1, -1};
  };
  auto brightness = [](const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; };
  const auto bare = centre();
  EXPECT_LT(brightness(bare), 30) << "the empty scene is not black";
  TypeAndAwait("setterraincolors [[100 4 0]] setterrain [-12 -12 12 12] 0 1 \"flat \"triangle", 2,
               3);
  if (HasFatalFailure()) return;
  const auto shown = centre();
  EXPECT_GT(brightness(shown), 90) << "no terrain where the background was";
  TypeAndAwait("hideterrain", 3, 4);
  if (HasFatalFailure()) return;
  EXPECT_LT(brightness(centre()), 30) << "the terrain stays after hideterrain";

  // Shown again and raised, it is seen from the side once the camera orbits down.
  TypeAndAwait("clearterrain showterrain", 4, 5);
  if (HasFatalFailure()) return;
  TypeAndAwait("setterrain [-1 -1 1 1] 3 1 \"flat \"triangle cam:orbitdown 45", 5, 6);
  if (HasFatalFailure()) return;
  EXPECT_GT(brightness(centre()), 60) << "nothing seen from the side";
  CloseAndExpectAnEnd();
}

// Raised and seen from the side, a terrain shows its interior colour where from above it shows
// its band colour.
TEST_F(GLWindowE2E, ATerrainSeenFromTheSideShowsItsInteriorColour) {
  StartProgram();
  TypeAfterBoot("ht print 2 * 21");
  if (HasFatalFailure()) return;
  TypeAndAwait(
      "setterraincolors [[100 4 0]] setterraininterior 1 setterrain [-1 -1 1 1] 10 1 \"flat "
      "\"triangle",
      2, 3);
  if (HasFatalFailure()) return;
  auto terrain = types::GetGlobalTerrainNoCreate("home");
  ASSERT_TRUE(terrain);
  const auto pt = terrain->GetPalettized();
  ASSERT_TRUE(pt.I.contains("0") && pt.P.contains("0") && !pt.P.at("0").empty());
  // Colours as shares of their sum, so that lighting, which scales a colour, keeps them.
  using Hue = std::array<double, 3>;
  auto hue = [](double r, double g, double b) {
    const double sum = r + g + b;
    return sum > 0 ? Hue{r / sum, g / sum, b / sum} : Hue{};
  };
  auto distance = [](const Hue& a, const Hue& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  };
  const auto& i = pt.I.at("0");
  const auto& c = pt.P.at("0").front().Color;
  const Hue interior = hue(i[0], i[1], i[2]), band = hue(c[0], c[1], c[2]);
  ASSERT_GT(distance(interior, band), 0.3) << "the two colours cannot be told apart";
  // The lit, coloured pixels nearer each hue.
  struct Counts {
    int interior = 0, band = 0;
  };
  auto count = [&](const vantor::RGBAImage& image) {
    Counts n;
    for (size_t at = 0; at + 3 < image.Pix.size(); at += 4) {
      const int r = image.Pix[at], g = image.Pix[at + 1], b = image.Pix[at + 2];
      if (std::max({r, g, b}) < 40 || std::max({r, g, b}) - std::min({r, g, b}) < 40) continue;
      const Hue h = hue(r, g, b);
      (distance(h, interior) < distance(h, band) ? n.interior : n.band)++;
    }
    return n;
  };
  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  // A loaded machine may show the camera's move a few frames late: pictures are taken until
  // one holds or ten have been.
  auto countUntil = [&](auto holds) {
    Counts n{-1, -1};
    for (int k = 0; k < 10; ++k) {
      WaitFrames();
      auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
      if (!image) {
        ADD_FAILURE() << "no screenshot";
        return n;
      }
      n = count(*image);
      if (holds(n)) break;
    }
    return n;
  };
  const Counts above = countUntil([](const Counts& n) { return n.band > 2000; });
  EXPECT_GT(above.band, 2000) << "no band colour from above";
  EXPECT_LT(above.interior, above.band / 4) << "the interior shows from above";
  TypeAndAwait("cam:orbitdown 90", 3, 4);
  if (HasFatalFailure()) return;
  const Counts side =
      countUntil([](const Counts& n) { return n.interior > 2000 && n.interior > 4 * n.band; });
  EXPECT_GT(side.interior, 2000) << "no interior colour from the side";
  EXPECT_GT(side.interior, 4 * side.band) << "the side shows the band colour";
  CloseAndExpectAnEnd();
}

// How a picture's pixels spread over grey levels: the share of the commonest level (with the
// levels within 8 of it) and the share of pixels shaded below white.
struct Relief {
  double Modal = 0, Shaded = 0;
};
Relief ReliefIn(const vantor::RGBAImage& image, int dx, int dy, int r) {
  const int w = image.Width, h = image.Height, cx = w / 2 + dx, cy = h / 2 + dy;
  std::array<long, 256> levels{};
  long n = 0, shaded = 0;
  for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y) {
    for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x, ++n) {
      const size_t at = (static_cast<size_t>(y) * w + x) * 4;
      const int grey = (image.Pix[at] + image.Pix[at + 1] + image.Pix[at + 2]) / 3;
      ++levels[static_cast<size_t>(grey)];
      if (grey < 230) ++shaded;
    }
  }
  if (n == 0) return {};
  long best = 0;
  for (int at = 0; at < 256; ++at) {
    long near = 0;
    for (int l = std::max(0, at - 8); l <= std::min(255, at + 8); ++l) near += levels[l];
    best = std::max(best, near);
  }
  return {double(best) / double(n), double(shaded) / double(n)};
}

// A white relief drawn after a line (which leaves the lighting off) and with the turtle hidden
// (whose model would turn it on again) is still lit: its faces take several shades, as in the
// software capture of the same scene, instead of one flat white.
TEST_F(GLWindowE2E, ATerrainAfterALineShowsItsReliefLitAsTheCaptureDoes) {
  Put("local/keep", "");
  InstallCaptureRenderer();
  utils::ScopeExit uninstall([] { logo::SetCaptureRenderer(nullptr); });
  StartProgram();
  TypeAfterBoot("fd 50 rt 90 fd 50 ht print 2 * 21");
  if (HasFatalFailure()) return;
  TypeAndAwait("setterrain [-20 -20 20 20] 12 1 \"fbm \"triangle", 2, 3);
  if (HasFatalFailure()) return;
  TypeAndAwait("savepng [320 200] \"/local/relief", 3, 4);
  if (HasFatalFailure()) return;
  auto capture = ReadShot(Guest("local/relief.png"));
  ASSERT_TRUE(capture);
  const Relief drawn = ReliefIn(*capture, 0, 0, 1000);
  ASSERT_GT(drawn.Shaded, 0.2) << "the capture shows no relief to compare with";

  const std::string folder = home.Path() + "/gyroquill/MyScreenshots";
  Relief shown{1, 0};
  // A loaded machine may show the terrain a few frames late.
  for (int k = 0; k < 10 && shown.Modal > 0.9; ++k) {
    WaitFrames();
    auto image = ReadShot(TakeShot(folder, PNGsIn(folder)));
    ASSERT_TRUE(image) << "no screenshot";
    shown = ReliefIn(*image, 0, -60, 100);
  }
  EXPECT_LT(shown.Modal, 0.9) << "the terrain shows in one flat colour";
  // The window's light is brighter than the capture's, so more of its faces reach white.
  EXPECT_GT(shown.Shaded, drawn.Shaded / 6) << "the window shades far less of the relief";
  CloseAndExpectAnEnd();
}

}  // namespace
}  // namespace gq::kelbrin
