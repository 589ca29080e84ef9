#pragma once
// Test support for the tests that run the whole program in its window under Xvfb: the program
// started on a thread of its own with the embedded fonts and the Logo dialect, waits for its
// window, its boot and the lines typed into it with xdotool, and the console screen as text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/interfaces/slot_services.h"
#include "core/interpreter/interpreter_services.h"
#include "core/memory/memory_map.h"
#include "core/memory/share/share_service.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/settings/text_memory.h"
#include "core/testing/producer_testutil.h"
#include "core/testing/slot_testutil.h"
#include "core/types/world/spaces.h"
#include "files/testing/testutil.h"
#include "kelbrin/api_network.h"
#include "kelbrin/gl_window.h"
#include "kelbrin/shell.h"
#include "kelbrin/testing/program_window.h"
#include "kelbrin/video/font/decal_font.h"
#include "vantor/texture.h"
#include "vantor/xvfb_test_util.h"

namespace gq::kelbrin::testsupport {

// The embedded fonts and the Logo dialect.
class E2EFontServices : public interfaces::SlotServices {
 public:
  interfaces::DialecterPtr NewDialectLogo() override { return logo::NewDialectLogo({}); }
  Result<std::shared_ptr<settings::DecalFont>> LoadFromFile(const std::string& path) override {
    auto font = font::LoadFromFile(path);
    if (!font) return std::unexpected(font.error());
    return std::shared_ptr<settings::DecalFont>(*font);
  }
};

// The console screen as text: the characters of its 100 by 48 cell words, a line per row. A
// wide character fills the cell it also covers (the filled word); such cells, and empty ones,
// are skipped.
inline std::string ConsoleText() {
  auto words = settings::GetTextBufferMemory("TEXT");
  std::string out;
  for (size_t y = 0; y < 48; ++y) {
    for (size_t x = 0; x < 100; ++x) {
      const uint64_t w = (*words)[y * 100 + x].load(std::memory_order_relaxed);
      if (w == 0 || w == 0xFFFFFFFFu) continue;
      const char c = static_cast<char>(w & 0xFF);
      out += (c >= 32 && c < 127) ? c : ' ';
    }
    out += '\n';
  }
  return out;
}

class GLWindowE2E : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    if (display_.Display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    UserAreaTest::SetUp();
    settings::BootCheckDone = false;
    settings::EBOOT = false;
    core::SetProducerIsReady(false);
    services_ = std::make_shared<E2EFontServices>();
    interfaces::SetSlotServices(services_);
    interpreter::InstallInterpreterServices();
  }
  void TearDown() override {
    // A failed check still closes the window, so the program ends.
    if (window) window->Close();
    if (done.valid()) (void)done.wait_for(kWait);
    interfaces::SetSlotServices(nullptr);
    settings::EBOOT = false;
    settings::StartupCommandOverride.Set("");
    UserAreaTest::TearDown();
  }

  // Starts the program on its own thread with a window of its own; TearDown closes the window on
  // every way out of the test.
  void StartProgram(std::vector<std::string> args = {"gyroquill"},
                    std::shared_ptr<NetworkClient> network = nullptr) {
    ShellDeps deps;
    deps.Ram = memory::NewMemoryMap();
    deps.Ram->SetShareServiceFactory([] { return share::NewShareService(); });
    ram = deps.Ram;
    deps.Network = network ? network : std::make_shared<OfflineNetwork>();
    deps.Services = ProgramOptionServices(deps.Network);
    window = std::make_shared<GLWindow>(deps.Ram, deps.Network);
    frame = &window->Frame();
    // As the program's main installs it.
    frame->Background = [](const std::string& space) { return types::SpaceBackgroundRGBA(space); };
    deps.Cameras = [f = frame](int n) { return f->MappedCamera(n); };
    deps.Window = window;
    deps.Out = &out;
    deps.Err = &err;
    done = std::async(std::launch::async,
                      [deps, args]() mutable { return RunProgram(args, std::move(deps)); });
  }

  // Waits for the window to show, then puts the pointer over it: keys go to the window under the
  // pointer, as there is no window manager to give focus.
  void WaitForWindow() {
    ASSERT_TRUE(core::testsupport::WaitFor([&] { return window->Exists(); }, kLongWait))
        << err.str();
    ASSERT_TRUE(core::testsupport::WaitFor(
        [] {
          return Xdotool({"search", "--onlyvisible", "--name", "^Gyroquill$"}) == 0;
        },
        kWait));
    vantor::PinGLDriverModules();
    EXPECT_EQ(Xdotool({"mousemove", "200", "200"}), 0);
  }

  // Whether a line after the one at from shows the text first, after the cells left blank (a
  // line the console starts past its first column).
  static bool ShowsLineAfter(const std::string& text, size_t from, std::string_view shown) {
    for (size_t at = text.find('\n', from); at != std::string::npos; at = text.find('\n', at + 1)) {
      const size_t first = text.find_first_not_of(' ', at + 1);
      if (first != std::string::npos && text.compare(first, shown.size(), shown) == 0) return true;
    }
    return false;
  }

  // The window, the booted machine, then the line typed with Return; it must end in
  // "print 2 * 21", whose 42 shows the line ran.
  void TypeAfterBoot(const std::string& line) {
    WaitForWindow();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(
        core::testsupport::WaitFor([] { return settings::BootCheckDone.load(); }, kLongWait))
        << err.str();
    EXPECT_EQ(Xdotool({"type", "--delay", "20", line}), 0);
    EXPECT_EQ(Xdotool({"key", "Return"}), 0);
    ASSERT_TRUE(core::testsupport::WaitFor(
        [] {
          const std::string text = ConsoleText();
          const size_t typed = text.find("print 2 * 21");
          return typed != std::string::npos && ShowsLineAfter(text, typed, "42 ");
        },
        kWait))
        << ConsoleText();
  }

  // Types a further line that ends in "print <a> * <b>" and waits for the product to show after
  // it.
  void TypeAndAwait(const std::string& line, int a, int b) {
    const std::string tail = "print " + std::to_string(a) + " * " + std::to_string(b);
    EXPECT_EQ(Xdotool({"type", "--delay", "20", line + " " + tail}), 0);
    EXPECT_EQ(Xdotool({"key", "Return"}), 0);
    const std::string answer = "\n" + std::to_string(a * b) + " ";
    ASSERT_TRUE(core::testsupport::WaitFor(
        [&] {
          const std::string text = ConsoleText();
          const size_t typed = text.rfind(tail);
          return typed != std::string::npos && text.find(answer, typed) != std::string::npos;
        },
        kWait))
        << ConsoleText();
  }

  // Waits until the window has drawn a few more frames, so that what the machine published before
  // the call is on screen in the next one.
  void WaitFrames(int64_t n = 3) {
    const int64_t from = window->FrameCount();
    EXPECT_TRUE(core::testsupport::WaitFor([&] { return window->FrameCount() >= from + n; }, kWait))
        << "the window stopped drawing";
  }

  // Closes the window and expects the program to end well.
  void CloseAndExpectAnEnd() {
    window->Close();
    ASSERT_EQ(done.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(done.get(), 0);
  }

  vantor::XvfbDisplay display_{"1280x720x24"};
  std::shared_ptr<E2EFontServices> services_;
  core::testsupport::ProducerSettings saved_;
  std::shared_ptr<GLWindow> window;
  std::shared_ptr<memory::MemoryMap> ram;
  WindowFrame* frame = nullptr;
  std::ostringstream out, err;
  std::future<int> done;
};

// The characters of a text layer, a line per row of cells.
inline std::string LayerText(const std::string& id) {
  auto words = settings::GetTextBufferMemory(id);
  std::string out;
  for (size_t y = 0; y < 48; ++y) {
    for (size_t x = 0; x < 100; ++x) {
      const uint64_t w = (*words)[y * 100 + x].load(std::memory_order_relaxed);
      if (w == 0 || w == 0xFFFFFFFFu) continue;
      const char c = static_cast<char>(w & 0xFF);
      out += (c >= 32 && c < 127) ? c : ' ';
    }
    out += '\n';
  }
  return out;
}

// Asks for a screenshot and waits for a new PNG in the folder: its pixels, or none when it cannot
// be taken or read. GQ_KEEP_SHOT names a file to copy the shot to.
inline std::optional<vantor::RGBAImage> Shot(const std::string& folder) {
  std::set<std::string> before;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) before.insert(e.path());
  settings::TakeScreenshot = true;
  std::string shot;
  core::testsupport::WaitFor(
      [&] {
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
          if (e.path().extension() == ".png" && e.file_size(ec) > 0 &&
              !before.contains(e.path().string())) {
            shot = e.path().string();
          }
        }
        return !shot.empty() && !settings::TakeScreenshot.load();
      },
      kWait);
  if (const char* keep = std::getenv("GQ_KEEP_SHOT")) {
    std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing, ec);
  }
  std::ifstream in(shot, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = vantor::DecodeImage(bytes);
  if (!image) return std::nullopt;
  return std::move(*image);
}

}  // namespace gq::kelbrin::testsupport
