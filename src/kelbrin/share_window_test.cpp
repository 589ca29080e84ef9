// The program on a virtual display with its slot shared: a peer on this machine is welcomed and
// sees the slot's own screen writes as "B" messages, at the addresses the screen's words have.

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/interfaces/slot_services.h"
#include "core/interpreter/interpreter_services.h"
#include "core/memory/memory_map.h"
#include "core/memory/share/share_service.h"
#include "core/settings/settings.h"
#include "core/settings/text_memory.h"
#include "core/testing/producer_testutil.h"
#include "core/testing/slot_testutil.h"
#include "encoding/mempak/mempak.h"
#include "fastserv/testing/fake_peer.h"
#include "files/testing/testutil.h"
#include "kelbrin/gl_window.h"
#include "kelbrin/shell.h"
#include "kelbrin/testing/program_window.h"
#include "kelbrin/video/font/decal_font.h"
#include "net/tcp/tcp.h"
#include "utils/testing/thread_checker.h"
#include "vantor/texture.h"
#include "vantor/xvfb_test_util.h"

namespace gq::kelbrin {
namespace {

using namespace std::chrono_literals;

using testsupport::kLongWait;
using testsupport::kWait;
using testsupport::Xdotool;
// The console covers addresses 0x400 up to, but not including, 0x400 + 4800 = 0x16C0; taking the
// base off an address gives the index of its word in the text memory.
constexpr int64_t kConsoleBase = 0x400;
constexpr int64_t kConsoleWords = 100 * 48;

class ShareFontServices : public interfaces::SlotServices {
 public:
  interfaces::DialecterPtr NewDialectLogo() override { return logo::NewDialectLogo({}); }
  Result<std::shared_ptr<settings::DecalFont>> LoadFromFile(const std::string& path) override {
    auto font = font::LoadFromFile(path);
    if (!font) return std::unexpected(font.error());
    return std::shared_ptr<settings::DecalFont>(*font);
  }
};

struct Write {
  int64_t Address;
  uint64_t Value;
};

// The single-word entries of a "B" message (block entries are passed over); empty when the
// message is damaged.
std::vector<Write> WritesOf(const std::string& b) {
  std::vector<Write> out;
  // Of the four header bytes only the 'B' is checked. A message that ends right after them gives
  // an empty list, just as a damaged one does.
  if (b.size() < 4 || b[0] != 'B') return out;
  std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(b.data()) + 4, b.size() - 4);
  while (!rest.empty()) {
    // A block entry is the marker, a three-byte length with the high byte first, then that many
    // bytes. Length bytes 00 01 02 give n = 258, so 262 bytes are stepped over. A cut-off block
    // also drops the entries gathered before it.
    if (rest[0] == share::kBlockEntry) {
      if (rest.size() < 4) return {};
      const size_t n = (size_t(rest[1]) << 16) | (size_t(rest[2]) << 8) | rest[3];
      if (rest.size() < 4 + n) return {};
      rest = rest.subspan(4 + n);
      continue;
    }
    auto r = mempak::Decode(rest);
    // An entry that used no bytes would leave rest unchanged and the loop would never end, so it
    // counts as damage.
    if (!r || r->Used == 0) return {};
    out.push_back({static_cast<int64_t>(r->Address), r->Value});
    rest = rest.subspan(r->Used);
  }
  return out;
}

// Runs the whole program on a second thread with a real GL window, while the test thread plays the
// user through xdotool and the remote side through a FakePeer.
class ShareWindowE2E : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    if (display_.Display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    UserAreaTest::SetUp();
    // These flags are process-wide. A BootCheckDone left true by an earlier program would let
    // StartSharedAndJoin go on before this one has booted.
    settings::BootCheckDone = false;
    settings::EBOOT = false;
    core::SetProducerIsReady(false);
    interfaces::SetSlotServices(std::make_shared<ShareFontServices>());
    interpreter::InstallInterpreterServices();
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too, when there is no window and no run. done
    // is also invalid once a test has called get() on it.
    if (window) window->Close();
    if (done.valid()) (void)done.wait_for(kWait);
    interfaces::SetSlotServices(nullptr);
    settings::EBOOT = false;
    UserAreaTest::TearDown();
  }

  void StartProgram(std::vector<std::string> args) {
    ShellDeps deps;
    // Made here rather than by RunProgram, because the window needs the same map and the share
    // factory must be set before the boot thread calls Share.
    deps.Ram = memory::NewMemoryMap();
    deps.Ram->SetShareServiceFactory([] { return share::NewShareService(); });
    ram = deps.Ram;
    deps.Network = std::make_shared<OfflineNetwork>();
    deps.Services = ProgramOptionServices(deps.Network);
    window = std::make_shared<GLWindow>(deps.Ram, deps.Network);
    // The camera callback holds a plain pointer into the window; deps.Window, kept beside it,
    // holds the window alive.
    WindowFrame* frame = &window->Frame();
    deps.Cameras = [frame](int n) { return frame->MappedCamera(n); };
    deps.Window = window;
    deps.Out = &out;
    deps.Err = &err;
    done = std::async(std::launch::async,
                      [deps, args]() mutable { return RunProgram(args, std::move(deps)); });
  }

  // Starts the program sharing slot 0 on a free port and joins it as one identified peer.
  void StartSharedAndJoin(std::unique_ptr<fastserv::testsupport::FakePeer>& peer) {
    int sharePort = 0;
    {
      // Port 0 makes the system pick a free port. The listener is gone at the end of the block,
      // before the program is told to share on that number.
      auto probe = net::Listener::Listen("127.0.0.1", 0);
      ASSERT_TRUE(probe);
      sharePort = (*probe)->Port();
    }
    StartProgram({"gyroquill", "-share-0", "-sport-0", std::to_string(sharePort), "-share-token",
                  "peer-token"});
    ASSERT_TRUE(core::testsupport::WaitFor([&] { return window->Exists(); }, kLongWait))
        << err.str();
    ASSERT_TRUE(core::testsupport::WaitFor(
        [] {
          return Xdotool({"search", "--onlyvisible", "--name", "^Gyroquill$"}) == 0;
        },
        kWait));
    vantor::PinGLDriverModules();
    EXPECT_EQ(Xdotool({"mousemove", "200", "200"}), 0);
    ASSERT_TRUE(
        core::testsupport::WaitFor([] { return settings::BootCheckDone.load(); }, kLongWait));
    // The share may not be listening yet, so each try makes a new FakePeer, and the one that got
    // through stays in peer.
    ASSERT_TRUE(core::testsupport::WaitFor(
        [&] {
          peer = std::make_unique<fastserv::testsupport::FakePeer>(sharePort);
          return peer->Dialled();
        },
        kWait));
    peer->Identify("Fpeer:peer-token");
    EXPECT_EQ(peer->Next(), "H");
  }

  vantor::XvfbDisplay display_{"1280x720x24"};
  core::testsupport::ProducerSettings saved_;
  std::shared_ptr<GLWindow> window;
  std::shared_ptr<memory::MemoryMap> ram;
  std::ostringstream out, err;
  // Declared last and so destroyed first: a future from std::async waits in its destructor until
  // RunProgram has returned, and the run may write to out and err until then.
  std::future<int> done;
};

TEST_F(ShareWindowE2E, APeerSeesTheSlotsScreenWrites) {
  std::unique_ptr<fastserv::testsupport::FakePeer> peer;
  ASSERT_NO_FATAL_FAILURE(StartSharedAndJoin(peer));

  // The answer 42 is written to the console screen; the peer gets that word at its address.
  EXPECT_EQ(Xdotool({"type", "--delay", "20", "print 2 * 21"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  auto words = settings::GetTextBufferMemory("TEXT");
  ASSERT_TRUE(words);
  bool sawFour = false;
  int screenWrites = 0;
  // The deadline is checked between messages, and one NextOf may itself wait kWait, so the loop
  // can last about twice that long.
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (!sawFour && std::chrono::steady_clock::now() < end) {
    auto b = peer->NextOf('B', kWait);
    if (!b) break;
    const auto writes = WritesOf(*b);
    EXPECT_FALSE(writes.empty()) << "a B message without entries";
    for (const Write& w : writes) {
      if (w.Address < kConsoleBase || w.Address >= kConsoleBase + kConsoleWords) continue;
      ++screenWrites;
      // The character is the low byte of the word, 0x34 for '4'. The typed line holds no 4, so its
      // echo cannot pass for the answer.
      if ((w.Value & 0xFF) != '4') continue;
      // The word sits where the screen keeps it (unless the screen moved on since).
      const uint64_t now = (*words)[static_cast<size_t>(w.Address - kConsoleBase)].load();
      if ((now & 0xFF) == '4') sawFour = true;
    }
  }
  EXPECT_GT(screenWrites, 0);
  EXPECT_TRUE(sawFour) << "no B entry carried the 4 of 42 at its screen address";

  window->Close();
  ASSERT_EQ(done.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
}

// The window's own picture as the capture reads it; none when no capture came.
std::optional<vantor::RGBAImage> Capture() {
  // The flag is both request and reply: set here, cleared once the capture is done. Reading the
  // JPEG data before that could give an earlier picture.
  settings::ScreenShotNeeded = true;
  if (!core::testsupport::WaitFor([] { return !settings::ScreenShotNeeded.load(); }, kWait))
    return std::nullopt;
  const auto bytes = settings::ScreenShotJPEGData.Get();
  auto image = vantor::DecodeImage(std::string(bytes.begin(), bytes.end()));
  if (!image) return std::nullopt;
  return std::move(*image);
}

// A pixel is lit when red, green and blue add up to more than 90: (30, 30, 30) is not, (31, 30,
// 30) is. Alpha is left out.
size_t LitPixels(const vantor::RGBAImage& image) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < image.Pix.size(); i += 4) {
    if (image.Pix[i] + image.Pix[i + 1] + image.Pix[i + 2] > 90) ++n;
  }
  return n;
}

// A peer hears the slot: a tone's engine commands come as "U", a sound's samples as "E". When the
// last peer leaves, the slot stops but the window keeps showing it.
TEST_F(ShareWindowE2E, APeerHearsTheSlotAndTheWindowStaysWhenItLeaves) {
  std::unique_ptr<fastserv::testsupport::FakePeer> peer;
  ASSERT_NO_FATAL_FAILURE(StartSharedAndJoin(peer));

  EXPECT_EQ(Xdotool({"type", "--delay", "20", "fd 100 toot 440 5 playsound \"boing"}), 0);
  EXPECT_EQ(Xdotool({"key", "Return"}), 0);
  bool tone = false, samples = false;
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (!(tone && samples) && std::chrono::steady_clock::now() < end) {
    auto m = peer->Next(kWait);
    if (!m) break;
    if (m->starts_with("U")) tone = true;
    if (m->starts_with("E")) samples = true;
  }
  EXPECT_TRUE(tone) << "no engine command reached the peer";
  EXPECT_TRUE(samples) << "no samples reached the peer";

  auto before = Capture();
  ASSERT_TRUE(before);
  const size_t lit = LitPixels(*before);
  ASSERT_GT(lit, 100u) << "nothing shows while the peer is there";
  peer->Close();
  ASSERT_TRUE(core::testsupport::WaitFor([] { return settings::ActiveState.load() == 0; }, kWait))
      << "the slot did not stop when its last peer left";
  // More than five further frames must be counted, so that the second capture shows a picture
  // drawn after the slot stopped.
  const uint64_t frames = settings::FrameCount.load();
  ASSERT_TRUE(
      core::testsupport::WaitFor([&] { return settings::FrameCount.load() > frames + 5; }, kWait));
  auto after = Capture();
  ASSERT_TRUE(after);
  // Half leaves room for small changes in the picture: with lit at 5000, 2501 still passes.
  EXPECT_GT(LitPixels(*after), lit / 2) << "the window went dark when the peer left";

  window->Close();
  ASSERT_EQ(done.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
}

}  // namespace
}  // namespace gq::kelbrin
