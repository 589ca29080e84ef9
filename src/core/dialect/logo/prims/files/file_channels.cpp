/*
 * Connects a Logo driver's reading and writing to the stream store, the virtual file system, the
 * key queue and the text window. The store sees a driver through DriverFileSettings, which
 * forwards to the driver's own functions, while the storage adapters check each path before
 * touching a file. Output goes to the selected writer and falls back to the screen; character
 * input tries the selected reader and falls back to the key queue. Waits for input test for an
 * abort. InstallFileChannels hooks the store up at start-up, and CloseFileChannels writes pending
 * data back through fFlush at shutdown.
 */
#include "core/dialect/logo/prims/files/file_channels.h"

#include <chrono>
#include <thread>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/frontend/transcript.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/hardware/apple2helpers/line_input.h"
#include "core/hardware/apple2helpers/services.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "core/syncmanager/run_gate.h"
#include "core/types/lower_case.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "files/console_files.h"
#include "files/file_buffers.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/userarea.h"
#include "log/log.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;

// The view borrows the bytes, so it is valid only while the vector lives unchanged; AsBytes makes
// a copy instead.
std::string_view AsText(const types::TurtleBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

types::TurtleBytes AsBytes(std::string_view text) {
  return types::TurtleBytes(text.begin(), text.end());
}

// The line readers' view of a driver: input from its reader, echo through its output.
class LineFiles : public apple2helpers::TurtleFileSettings {
 public:
  explicit LineFiles(LogoDriver& d) : d_(d), files_(d) {}
  bool TurtleFileIsReading() override { return types::TurtleFileIsReading(files_); }
  Result<std::vector<uint8_t>> TurtleFileReadData(int64_t n) override {
    // An error that arrives together with data is held back here, so the last part of a file is
    // not lost to the end-of-file report.
    auto read = types::TurtleFileReadData(files_, n);
    // Bytes before the end are still input; the end shows on the next read.
    if (read.Err && read.Data.empty()) return std::unexpected(*read.Err);
    return std::move(read.Data);
  }
  void PutStr(const std::string& text) override { logo::PutStr(d_, text); }

 private:
  LogoDriver& d_;
  DriverFileSettings files_;
};

// The arrows left, right, up and down become the control codes 8, 21, 11 and 10. Other codes pass
// unchanged, including the 0 that means no key.
int32_t MapSpecialKey(int32_t code) {
  switch (code) {
    case settings::kKeyLeft:
      return 8;
    case settings::kKeyRight:
      return 21;
    case settings::kKeyUp:
      return 11;
    case settings::kKeyDown:
      return 10;
    case settings::kKeyDelete:
      return settings::kKeyBackspace;
    default:
      return code;
  }
}

}  // namespace

Status CheckLogoPath(std::string_view path, bool write) {
  const auto denied = [] { return Fail(std::string(files::FPAccess)); };
  // Refused anywhere in the path, before it is split, because the split below knows only "/" as a
  // separator.
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return denied();
  size_t elements = 0;
  // Walks the elements between slashes: "/a/b" gives "", "a" and "b". At the last one, end is the
  // path's size, so start becomes size + 1 and the loop stops.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;  // "//" reads as "/"
    // The file layer trims blanks around names, so " .. " would still climb.
    const size_t first = element.find_first_not_of(' ');
    // An element made only of blanks would be trimmed to nothing, so it is refused, unlike the
    // truly empty element skipped above.
    if (first == std::string_view::npos) return denied();
    element = element.substr(first, element.find_last_not_of(' ') - first + 1);
    if (element == "." || element == "..") return denied();
    // Only the first non-empty element names a mount, so "/fs/x" is refused and "/a/fs" is not.
    // Skipped empty elements do not count, so "//fs" is still caught, and lowering the case
    // catches "/FS".
    if (elements == 0) {
      const std::string lowered = types::LowerCase(element);
      if (lowered == "fs" || (write && files::IsSystemMount(lowered))) return denied();
    }
    ++elements;
  }
  return {};
}

std::string ResolveLogoPath(LogoDriver& d, const std::string& name, const std::string& defaultExt) {
  // The slash is added after resolving, so a bare "a.txt" and "/a.txt" end up as the same key in
  // the store.
  std::string path = resolvePath(d, name, defaultExt);
  if (!path.starts_with('/')) path.insert(0, 1, '/');
  return path;
}

bool fExists(const std::string& path) {
  // A refused path looks the same as a missing file, because the result has no room for an error.
  if (!CheckLogoPath(path, false)) return false;
  return files::ExistsViaProvider(files::GetPath(path), files::GetFilename(path));
}

Result<std::string> fRead(const std::string& path) {
  if (auto ok = CheckLogoPath(path, false); !ok) return std::unexpected(ok.error());
  auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
  if (!record) return std::unexpected(record.error());
  return std::move(record->Content);
}

Status fFlush(const std::string& path, std::string_view bytes) {
  // The check is repeated at the moment of writing, since CloseFileChannels hands this function to
  // the store, which calls it with the paths it holds.
  if (auto ok = CheckLogoPath(path, true); !ok) return ok;
  return files::WriteBytesAsNamed(files::GetPath(path), files::GetFilename(path), bytes);
}

Status CheckLogoWrite(const std::string& path) {
  if (auto ok = CheckLogoPath(path, true); !ok) return ok;
  // Uses the same check and the same split of the path as fFlush, so the early answer concerns the
  // same file.
  return files::WriteRefusedViaProvider(files::GetPath(path), files::GetFilename(path));
}

// ---- the store's view of a driver ----

Result<types::TurtleBytes> DriverFileSettings::APIRead() {
  // There are two layers: the outer result carries a failure, and the inner one may be empty. No
  // byte becomes an empty list with no error, so a caller can tell "nothing yet" from "broken".
  auto byte = logo::APIRead(d_);
  if (!byte) return std::unexpected(byte.error());
  if (!*byte) return types::TurtleBytes{};
  return types::TurtleBytes{**byte};
}
Status DriverFileSettings::APIWrite(const types::TurtleBytes& bytes) {
  return logo::APIWrite(d_, bytes);
}
// The logo:: prefix in these forwards is needed: without it, the name would find the member
// function itself and not the driver's function.
std::string DriverFileSettings::GetReader() const { return logo::GetReader(d_); }
std::string DriverFileSettings::GetWriter() const { return logo::GetWriter(d_); }
bool DriverFileSettings::HasAPI() const { return logo::HasAPI(d_); }
bool DriverFileSettings::HasIDE() const { return logo::HasIDE(); }
Result<types::TurtleBytes> DriverFileSettings::IDERead() { return logo::IDERead(); }
Status DriverFileSettings::IDEWrite(const types::TurtleBytes& bytes) {
  return logo::IDEWrite(d_, bytes);
}
void DriverFileSettings::PutStr(const std::string& text) { logo::PutStr(d_, text); }
void DriverFileSettings::SetReader(const std::string& name) { logo::SetReader(d_, name); }
void DriverFileSettings::SetWriter(const std::string& name) { logo::SetWriter(d_, name); }

// True means the text has been taken by the writer; on false the caller still has to show it.
bool RouteOutput(LogoDriver& d, const std::string& text) {
  DriverFileSettings files(d);
  if (!types::TurtleFileIsWriting(files)) return false;
  if (auto st = types::TurtleFileWriteData(files, AsBytes(text)); !st) {
    // Shown rather than lost: the screen gets what the writer refused.
    log::Printf("writer %s: %s\n", GetWriter(d).c_str(), st.error().Message.c_str());
    return false;
  }
  return true;
}

// ---- the web text window ----

bool HasIDE() { return settings::WASM.load(); }

bool IDEActive(LogoDriver& d) { return HasIDE() && GetWriter(d) == types::kTurtleWebText; }

types::TurtleBytes IDERead() { return {0x20}; }

Status IDEWrite(LogoDriver& d, const types::TurtleBytes& bytes) {
  // The length is passed explicitly because the bytes carry no terminating zero.
  log::Printf("Writing to webtext: [%.*s]\n", static_cast<int>(bytes.size()),
              reinterpret_cast<const char*>(bytes.data()));
  // Each step yields null if the one before it did, so a missing console, layer or text buffer
  // ends in the same error.
  const auto layer = EntOf(d) ? apple2helpers::GETHUD(*EntOf(d), "TXT2") : nullptr;
  const auto screen = layer ? layer->GetControlWide() : nullptr;
  if (!screen) return Fail("TXT2 should be defined");
  // The exchange lets exactly one write do the set-up. It comes after the screen test, so a
  // missing layer does not use up the first write.
  if (!settings::WebText.exchange(true)) {
    screen->Font = static_cast<types::TextSize>(0);
    screen->FGColor = 15;
    screen->BGColor = 0;
    screen->SetWindow(0, 24, 79, 47);
    screen->ClearScreenWindow();
    servicebus::SendServiceBusMessage(0, servicebus::WebText, true);
  }
  screen->PutStr(AsText(bytes));
  return {};
}

// ---- input ----

int32_t ReadChar(LogoDriver& d, bool peek) {
  // Peeking looks only at the key queue, even when a reader is selected, and returns before the
  // run slot is involved.
  if (peek) {
    const auto front = settings::KeyBuffer.Front();
    return MapSpecialKey(front ? static_cast<int32_t>(*front) : 0);
  }
  DriverFileSettings files(d);
  // A routine waiting for input lets others run.
  syncmanager::RunSlotReleased away(false);
  if (types::TurtleFileIsReading(files)) {
    for (;;) {
      auto read = types::TurtleFileReadData(files, 1);
      // A zero byte counts as nothing yet, so the loop polls again instead of returning it.
      if (!read.Data.empty() && read.Data[0] != 0) return MapSpecialKey(read.Data[0]);
      // On an error or an abort, control falls through to the key queue. With a reader still
      // selected, the waiting loop below is skipped, so the answer is a key already queued or 0.
      if (read.Err || AbortAsked(d)) break;
      away.Release();
      std::this_thread::sleep_for(5ms);
    }
  }
  if (GetReader(d).empty()) {
    for (;;) {
      const auto front = settings::KeyBuffer.Front();
      if (front && *front != 0) break;
      if (AbortAsked(d)) return 0;
      // The slot is given up before each sleep, so other routines can run while this one has no
      // key.
      away.Release();
      std::this_thread::sleep_for(5ms);
    }
  }
  // The queue can be empty here, for instance after a selected reader has failed, and the answer
  // is then 0.
  const auto key = settings::KeyBuffer.Pop();
  return MapSpecialKey(key ? static_cast<int32_t>(*key) : 0);
}

// The prompt is printed even when there is no console to read from. A maximum of 0 or less means
// no limit and selects the plain line reader.
std::string PromptForInput(LogoDriver& d, const std::string& prompt, int64_t maximum) {
  if (!prompt.empty()) PutStr(d, prompt);
  if (!EntOf(d)) return {};
  LineFiles files(d);
  if (maximum > 0)
    return apple2helpers::GetCRTLineWithLimit(*EntOf(d), files, maximum,
                                              [&d] { return AbortAsked(d); });
  return apple2helpers::GetCRTLine(*EntOf(d), files, [&d] { return AbortAsked(d); });
}

// The same reading as PromptForInput without a prompt or a limit.
std::string ReadDriverLine(LogoDriver& d) {
  if (!EntOf(d)) return {};
  LineFiles files(d);
  return apple2helpers::GetCRTLine(*EntOf(d), files, [&d] { return AbortAsked(d); });
}

bool ReaderAtEnd(LogoDriver& d) {
  const std::string reader = GetReader(d);
  // The keyboard, the API and the web text window have no end of file, so the store is not asked
  // about them.
  if (reader.empty() || reader == types::kTurtleAPI || reader == types::kTurtleWebText)
    return false;
  DriverFileSettings files(d);
  auto eof = types::TurtleFileReadEOF(files);
  // An error while asking counts as the end, so a loop that reads until the end stops instead of
  // running on.
  return !eof || *eof;
}

void InstallFileChannels() {
  // The sink is installed once and asks on every call whether a dribble file is open. A failed
  // dribble write is dropped, so it does not disturb the output.
  SetDribbleSink([](std::string_view text) {
    if (types::TurtleFileIsDribbling()) (void)types::TurtleFileDribbleData(text);
  });
  apple2helpers::SetConsoleFiles(files::NewBufferConsoleFiles());
}

void CloseFileChannels() {
  // Failures come back paired with their paths and are only logged, so the interpreter's file
  // buffers are closed below even when a stream could not be written.
  for (const auto& [path, err] : types::TurtleFileCloseAll(fFlush)) {
    log::Printf("closing %s: %s\n", path.c_str(), err.Message.c_str());
  }
  if (auto st = files::DOSCLOSEALL(); !st)
    log::Printf("closing file buffers: %s\n", st.error().Message.c_str());
}

}  // namespace gq::logo
