// Prompts, file flows, help and the bus bridge.

#include <cstdio>

#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/control/help.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/producable.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/screen/wide_text_buffer.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "patterndeck/pattern_deck.h"

namespace gq::patterndeck {

// Holds the tracker's blocking text prompts, the song flows built on them and the path by which
// bus requests reach the loop. InputPopup saves the screen, lets GetCRTLine poll the key buffer
// until Enter, Esc or a stop, then restores the screen; the load and save flows read an empty
// answer as a cancel. Requests queue in events under mu, and ServiceBusProcessPending takes the
// whole batch and handles it unlocked. Code that redraws panes here sets refresh first or leaves
// it set, since a pane returns at once without it.
std::string PatternDeck::GetCRTLine(const std::string& prompt, const std::string& def) {
  auto& t = apple2helpers::TEXT(*Int);
  std::function<void(int64_t)> post;
  if (auto prod = Int->GetProducer()) post = prod->GetMemoryCallback(0);
  auto Post = [&] {
    if (post) post(0);
  };
  t.PutStr(prompt);
  t.PutStr(def);
  // Starting from the default lets Enter alone accept it and lets Backspace edit it.
  std::string answer = def;
  Post();
  for (;;) {
    Post();
    t.ShowCursor();
    std::optional<uint32_t> front;
    // The wait ends when the slot stops: the answer is then empty, as if cancelled.
    while (!(front = settings::KeyBuffer.Front()) || *front == 0) {
      // A zero at the front is no key; left in place, it would block the keys behind it.
      if (front && *front == 0) settings::KeyBuffer.Pop();
      if (Stopping()) {
        t.HideCursor();
        return "";
      }
      Sleep(std::chrono::milliseconds(5));
      Post();
    }
    t.HideCursor();
    // The mask clears bit 7 and all bits above 15: 0x8D becomes 13 and counts as Enter, and no
    // code needs more than three UTF-8 bytes.
    const uint32_t code = *settings::KeyBuffer.Pop() & 0xFF7F;
    if (code == 10 || code == 13) {
      t.PutStr("\r\n");
      return answer;
    }
    // Esc drops the typed text as well as the default, so callers see the same result as for an
    // empty line.
    if (code == 27) return "";
    if (code == 127) {
      if (!answer.empty()) {
        answer = answer.substr(0, answer.size() - 1);
        // Stepping back, writing a space and stepping back again blanks the cell and leaves the
        // cursor on it.
        apple2helpers::Backspace(*Int);
        t.Put(U' ', false);
        apple2helpers::Backspace(*Int);
        Post();
      }
      continue;
    }
    t.Put(static_cast<char32_t>(code), false);
    Post();
    // Code points as UTF-8, so that the answer is the text shown.
    if (code < 0x80) {
      answer += static_cast<char>(code);
    } else if (code < 0x800) {
      // For example 0x416 gives the bytes 0xD0 and 0x96.
      answer += static_cast<char>(0xC0 | (code >> 6));
      answer += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      answer += static_cast<char>(0xE0 | (code >> 12));
      answer += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      answer += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
}

std::string PatternDeck::InputPopup(const std::string& title, const std::string& message,
                                    const std::string& def) {
  // Pairs with the restore at the end; a stop during the prompt also returns through it.
  apple2helpers::TextSaveScreen(*Int);
  apple2helpers::TextAddWindow(*Int, "std", 0, 0, 99, 47);
  auto& t = apple2helpers::TEXT(*Int);
  t.FGColor = 15;
  t.BGColor = settings::HighContrastUI.load() ? 0 : 2;
  apple2helpers::TextDrawBox(*Int, 14, 20, 50, 5, title, false, true);
  Int->PutStr(title + "\r\n");
  const std::string answer = GetCRTLine(message + ": ", def);
  apple2helpers::TextUseWindow(*Int, "std");
  apple2helpers::TextRestoreScreen(*Int);
  return answer;
}

// A name with a leading slash is taken as it is; others go below the work directory, so
// "/local/songs/" and "a" give "/local/songs/a".
std::string PatternDeck::Resolve(const std::string& name) {
  if (name.starts_with("/")) return name;
  std::string wd = Int->GetWorkDir();
  const size_t b = wd.find_first_not_of('/');
  // An empty or all-slash directory has no first character to cut from, and substr would throw on
  // npos.
  wd = b == std::string::npos ? "" : wd.substr(b, wd.find_last_not_of('/') - b + 1);
  return "/" + wd + "/" + name;
}

// Enter alone accepts, because the default is "y"; Esc gives an empty answer and keeps the song.
void PatternDeck::NewSong() {
  std::string a = InputPopup("Erase current song?", "Erase current song? (y/n)", "y");
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (a != "y") return;
  // The old song must stop before it is replaced, since the new one is given the deck's driver and
  // starts at once.
  Song->Stop();
  Song = tracker::NewSong(120, Drv);
  Song->Start(tracker::PMBoundPattern);
}

void PatternDeck::LoadSongFlow() {
  const std::string a = InputPopup("Load song", "\r\nEnter filename", CurrentFile);
  if (a.empty()) return;
  const std::string path = Resolve(a);
  if (!Song->Load(path)) return;
  CurrentFile = path;
  // The old position belongs to the previous song, so it goes back to the start.
  Song->PatternListIndex = 0;
  Song->PatternPos = 0;
  refresh = true;
  DrawSongEditDisplay();
}

void PatternDeck::SaveSongFlow() {
  const std::string a = InputPopup("Save song", "\r\nEnter filename", CurrentFile);
  if (a.empty()) return;
  const std::string path = Resolve(a);
  // CurrentFile changes only when the save succeeds, so after a failure the next prompt still
  // offers the former name.
  auto st = Song->Save(path);
  if (settings::Verbose.load())
    std::printf("Save: %s\n", st ? "<nil>" : st.error().Message.c_str());
  if (st) CurrentFile = path;
}

void PatternDeck::ShowHelp() {
  apple2helpers::MonitorPanel(*Int, false);
  try {
    control::HelpController help("patternDeck Help", settings::HelpBase.Get(),
                                 "patterndeck/quickhelp");
    help.Do(*Int);
  } catch (const Abort&) {
    // No viewer installed: the tracker goes on.
  }
  apple2helpers::MonitorPanel(*Int, true);
  // Help has used the screen: the frame is drawn now, and refresh lets the panes follow.
  DrawScreen();
  refresh = true;
}

// ---- Bus ----

void PatternDeck::HandleServiceBusInjection(const servicebus::ServiceBusHandler& handler) {
  std::vector<servicebus::ServiceBusRequest> taken;
  {
    // The lock ends with this block. HandleServiceBusRequest may queue a request again, which
    // takes mu too and would deadlock if it were still held.
    std::lock_guard lock(mu);
    if (events.empty()) return;
    taken.swap(events);
    events.reserve(16);
  }
  // Handlers run unlocked, so a load may take its time while drops keep queueing.
  for (const auto& r : taken) {
    if (handler) handler(r);
  }
}

// The reply is the same for every request: handled, with an empty string. For a queued load it
// comes before the load has run, so it tells nothing of the outcome.
servicebus::ServiceBusReply PatternDeck::HandleServiceBusRequest(
    const servicebus::ServiceBusRequest& r) {
  if (r.Type == servicebus::TrackerLoadSong) {
    if (std::this_thread::get_id() != loopThread_) {
      // Sent from another thread: queued, so that every load runs on the loop's thread.
      InjectServiceBusRequest(r);
    } else if (const std::string* name = r.Payload.Get<std::string>()) {
      LoadSong(*name);
    }
  }
  servicebus::ServiceBusReply reply;
  reply.Response = servicebus::ServiceBusResponse{};
  reply.Response->Payload = std::string();
  reply.Handled = true;
  return reply;
}

void PatternDeck::InjectServiceBusRequest(const servicebus::ServiceBusRequest& r) {
  std::lock_guard lock(mu);
  events.push_back(r);
}

// Call this on the loop's thread; elsewhere a load request would just go back into the queue.
void PatternDeck::ServiceBusProcessPending() {
  HandleServiceBusInjection(
      [this](const servicebus::ServiceBusRequest& r) { return HandleServiceBusRequest(r); });
}

void PatternDeck::LoadSong(const std::string& filename) {
  auto file = files::ReadBytesViaProvider(files::GetPath(filename), files::GetFilename(filename));
  if (!file) return;
  // The song is then known under /local by its bare file name, which the next save prompt offers.
  // A failed load keeps the former name.
  if (Song->LoadBuffer(file->Content, true)) CurrentFile = "/local/" + files::GetFilename(filename);
  refresh = true;
}

}  // namespace gq::patterndeck
