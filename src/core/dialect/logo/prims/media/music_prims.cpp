/*
 * Keeps two separate kinds of song: one process-wide note song behind NoteSong, and the named
 * songs held by MUSICSTORE(). The note commands share that song plus two atomics, a channel index
 * and a tempo, which can be set before the song exists. The store handlers look a song up or build
 * one, then pass on the error of a failed store, path or file call. BindMusicPrimitives ties words
 * and command classes to this code at the end, with eleven words going through one handler that
 * branches on the word's name.
 */
#include "core/dialect/logo/prims/media/music_prims.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/media/sound_output.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/bus/music_store.h"
#include "core/dialect/logo/workspace/bus/sound_store.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "patterndeck/mock/mock_driver.h"
#include "patterndeck/pattern_deck.h"
#include "patterndeck/tracker/song.h"

namespace gq::logo {

using patterndeck::tracker::TSong;
using types::TokenPtr;
using types::TokenType;

namespace {

// Guards the noteSong pointer, not the song behind it. Callers get their own shared_ptr and go on
// using the song after the lock is released.
std::mutex noteMu;
std::shared_ptr<TSong> noteSong;
// Zero-based: setnoteschannel stores n - 1 and noteschannel adds the 1 back, so 0 to 5 here is 1
// to 6 for the user.
std::atomic<int64_t> trackerInputIndex{0};
std::atomic<int64_t> defaultTempo{120};

void RunPatternDeck(LogoDriver& d, std::shared_ptr<TSong> song) {
  if (!EntOf(d)) return;
  patterndeck::NewPatternDeck(EntOf(d), std::move(song))->Run(*EntOf(d));
}
// An atomic function pointer, so SetTrackerScreen can swap it while TrackerHandler loads it
// without a lock.
std::atomic<TrackerScreen> trackerScreen{RunPatternDeck};

std::shared_ptr<TSong> NewCardSong(int tempo) {
  return patterndeck::tracker::NewSong(tempo, patterndeck::mock::NewMockDriver(0xC400));
}

TokenPtr Truth(bool on) { return types::NewToken(TokenType::BOOLEAN, on ? "TRUE" : "FALSE"); }

// Gives null both for an empty list and for a null first token, so one test covers both. The
// pointer leads into the list and must not outlive it.
const TokenPtr* FirstInput(const types::TokenList& right) {
  return right.Size() > 0 && right.Content[0] ? &right.Content[0] : nullptr;
}

bool IsRemote(const std::string& p) { return p.starts_with("http:") || p.starts_with("https:"); }

}  // namespace

// The test and the creation share one lock, so two callers at once cannot each make a song. The
// tempo counts only on creation; a song that already exists is returned with the tempo it has.
// Start runs before the song is first handed out.
std::shared_ptr<TSong> NoteSong(bool create, int tempo) {
  std::lock_guard lock(noteMu);
  if (!noteSong && create) {
    noteSong = NewCardSong(tempo);
    noteSong->Start(0);
  }
  return noteSong;
}

// The pointer is moved out under the lock but Stop runs after its release, so a slow stop does not
// block NoteSong. A caller still holding the song keeps the object alive, while the next
// NoteSong(true, ...) makes a new one.
void DropNoteSong(bool resetLevels) {
  std::shared_ptr<TSong> song;
  {
    std::lock_guard lock(noteMu);
    song = std::move(noteSong);
    noteSong.reset();
  }
  if (song) song->Stop();
  if (resetLevels) {
    trackerInputIndex = 0;
    defaultTempo = 120;
  }
}

int64_t NoteTempo() { return defaultTempo.load(); }

bool NotesPlaying() {
  auto song = NoteSong(false, 0);
  return song && song->IsRunning();
}

void SetTrackerScreen(TrackerScreen screen) { trackerScreen = screen ? screen : RunPatternDeck; }

namespace {

// playnotes, and setnotespeed by its mode.
class StandardCommandPLAYNOTES final : public LegacyCommand {
 public:
  explicit StandardCommandPLAYNOTES(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    // Two things can be absent here: the Result may hold an error, and the token inside a good
    // Result may still be null. Both need their own test before the token is used.
    auto v = ShapeInputs(in);
    if (!v) return std::unexpected(v.error());
    if (Mode == "setnotespeed") {
      const TokenPtr& t = *v;
      if (!t || (t->Type != TokenType::INTEGER && t->Type != TokenType::NUMBER &&
                 t->Type != TokenType::BOOLEAN)) {
        return Fail("EXPECT NUMBER");
      }
      // Clamped as 64 bits before narrowing, so a huge input cannot wrap: 300 gives 255, and 0 or
      // less gives 1.
      const int tempo = static_cast<int>(std::clamp<int64_t>(t->AsInteger(), 1, 255));
      // Changes an existing song at once but does not create one. The stored default carries the
      // tempo to a later playnotes.
      if (auto song = NoteSong(false, 0)) song->SetTempo(tempo);
      defaultTempo = tempo;
      return 0;
    }
    if (!*v) return Fail("EXPECT VALUE");
    // Dumping the value to text lets a list and a plain word take the same path into EnterNotes.
    const std::string text = DumpObjectStruct(*v, true) + "L0";
    const int tempo = static_cast<int>(defaultTempo.load());
    auto song = NoteSong(true, tempo);
    song->EnterNotes(static_cast<int>(trackerInputIndex.load()), text);
    // Needed because NoteSong ignores its tempo for an existing song. After setnotespeed 90,
    // setinstrument may create the song at 120, and this line brings it to 90.
    song->SetTempo(tempo);
    return 0;
  }
};

class StandardCommandSETINSTRUMENT final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto v = ShapeInputs(in);
    if (!v) return std::unexpected(v.error());
    if (!*v || (*v)->Type == TokenType::LIST) return Fail("I NEED A VALUE");
    auto path = resolveCheckedPath(d, std::string((*v)->Content), "ins", false);
    if (!path) return std::unexpected(path.error());
    // Taken before the file is read, so the note song exists and has been started even when Load
    // fails.
    auto song = NoteSong(true, 120);
    auto inst = std::make_unique<patterndeck::tracker::TInstrument>();
    if (!inst->Load(*path)) return Fail("Failed to load instrument");
    // The song's own mutex covers the swap of instrument 0. Loading is finished by then, so the
    // lock is not held during file reading.
    std::unique_lock lock(song->m);
    song->Instruments[0] = std::move(inst);
    return 0;
  }
};

class StandardCommandSETMUSICCHANNEL final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() == 0) return Fail("I NEED A VALUE");
    auto v = ShapeInputs(in);
    if (!v) return std::unexpected(v.error());
    // A null token counts as 0. Input 9 becomes 6 and is stored as 5; input 0 becomes 1 and is
    // stored as 0.
    const int64_t n = std::clamp<int64_t>(*v ? (*v)->AsInteger() : 0, 1, 6);
    trackerInputIndex = n - 1;
    return 0;
  }
};

Result<TokenPtr> NotesChannelHandler(LogoDriver&, types::Turtle*, const std::string&,
                                     const types::TokenList&, const types::TokenList&) {
  return IntToken(trackerInputIndex.load() + 1);
}

Result<TokenPtr> TrackerHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                const types::TokenList&, const types::TokenList& right) {
  const TokenPtr* v = FirstInput(right);
  if (!v) return Fail("I NEED A VALUE");
  const std::string name((*v)->Content);
  std::shared_ptr<TSong> song;
  if (auto m = MUSICSTORE()->GetMusic(name)) {
    song = std::dynamic_pointer_cast<TSong>(m->Song);
  } else {
    song = NewCardSong(static_cast<int>(settings::DefaultMusicTempo.load()));
    // Registered before the message is printed, so a refused name announces nothing and opens no
    // screen.
    if (auto s = MUSICSTORE()->AddMusic(name, song); !s) return std::unexpected(s.error());
    PutStr(d, "Creating song " + name + "\r\n");
  }
  // The cast above gives null for a stored entry that is not a TSong; the word then ends without
  // opening a screen or failing.
  if (song) trackerScreen.load()(d, song);
  return TokenPtr{};
}

Result<TokenPtr> LoadMusicHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                  const types::TokenList&, const types::TokenList& right) {
  if (right.Size() < 2 || !right.Content[0] || !right.Content[1]) return Fail("I NEED A VALUE");
  const std::string name(right.Content[0]->Content);
  const std::string path(right.Content[1]->Content);
  // The song is filled first and registered last, so a failed fetch or load leaves the store as it
  // was.
  auto song = NewCardSong(static_cast<int>(settings::DefaultMusicTempo.load()));
  if (IsRemote(path)) {
    auto body = fetchHTTP(path);
    if (!body) return std::unexpected(body.error());
    if (auto s = song->LoadBuffer(*body, false); !s) return std::unexpected(s.error());
  } else {
    auto resolved = resolveCheckedPath(d, path, "sng", false);
    if (!resolved) return std::unexpected(resolved.error());
    // The match is case-sensitive: a path ending in .SNG is refused here, before the file is
    // opened.
    if (!resolved->ends_with(".sng")) return Fail("not a song");
    if (auto s = song->Load(*resolved); !s) return std::unexpected(s.error());
  }
  if (auto s = MUSICSTORE()->AddMusic(name, song); !s) return std::unexpected(s.error());
  return TokenPtr{};
}

Result<TokenPtr> SaveMusicHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                  const types::TokenList&, const types::TokenList& right) {
  if (right.Size() < 2 || !right.Content[0] || !right.Content[1]) return Fail("I NEED A VALUE");
  const std::string name(right.Content[0]->Content);
  // The path is resolved before the song is looked up, so a path error is reported ahead of an
  // unknown song name.
  auto resolved = resolveCheckedPath(d, std::string(right.Content[1]->Content), "sng", true);
  if (!resolved) return std::unexpected(resolved.error());
  auto m = MUSICSTORE()->GetMusic(name);
  auto song = m ? std::dynamic_pointer_cast<TSong>(m->Song) : nullptr;
  if (!song) return Fail("no such song " + name);
  if (auto s = song->Save(*resolved); !s) return std::unexpected(s.error());
  return TokenPtr{};
}

// Query words return early. The action words leave their outcome in s and share the error exit at
// the end.
Result<TokenPtr> MusicHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                              const types::TokenList&, const types::TokenList& right) {
  auto store = MUSICSTORE();
  const TokenPtr* v = FirstInput(right);
  if (name == "music") return ListOfStrings(store->ListMusicStr());
  if (name == "listmusic") {
    for (const auto& m : store->ListMusics()) PutStr(d, m.Name + "\r\n");
    return TokenPtr{};
  }
  if (name == "musicp") return Truth(v && store->ExistsMusic(std::string((*v)->Content)));
  if (name == "playmusicp") {
    // Looks at the active song alone, so a stored sound playing as background music does not make
    // this true.
    auto song = store->ActiveMusic();
    return Truth(song && song->IsRunning());
  }
  // advancemusic and clearmusic never assign s, so they rely on a default Status meaning success.
  Status s;
  if (name == "stopmusic") {
    s = store->StopMusic();
  } else if (name == "pausemusic") {
    s = store->PauseMusic();
  } else if (name == "resumemusic") {
    s = store->ResumeMusic();
  } else if (name == "advancemusic") {
    auto song = store->ActiveMusic();
    if (!song) return Fail("music not playing");
    song->Advance();
  } else if (name == "clearsong") {
    if (!v) return Fail("I NEED A VALUE");
    s = store->RemoveMusic(std::string((*v)->Content));
  } else if (name == "clearmusic") {
    (void)store->StopMusic();
    // The result of the stop above is dropped because stopping fails when nothing plays, and
    // clearing must still go ahead then.
    store->ClearMusics();
  } else if (name == "setmusicspeed") {
    // A missing input counts as 0. No range is checked here; the tests read 0 back as 1 and 1000
    // as 255.
    s = store->SetMusicTempo(v ? (*v)->AsInteger() : 0);
  } else {
    return Fail("unimplemented call: " + name);
  }
  if (!s) return std::unexpected(s.error());
  return TokenPtr{};
}

Result<TokenPtr> PlayMusicHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                  const types::TokenList&, const types::TokenList& right) {
  const TokenPtr* v = FirstInput(right);
  if (!v) return Fail("I NEED A VALUE");
  // The input's type picks the source: a list such as [zap] names a stored sound by its first
  // item, anything else names a song.
  if ((*v)->Type != TokenType::LIST) {
    if (auto s = MUSICSTORE()->PlayMusic(std::string((*v)->Content), true); !s) {
      return std::unexpected(s.error());
    }
    return TokenPtr{};
  }
  const types::TokenList* items = (*v)->List.get();
  if (!items || items->Size() == 0 || !items->Content[0]) return Fail("EXPECT SOUND NAME");
  auto sound = SOUNDSTORE()->GetSound(std::string(items->Content[0]->Content));
  if (!sound) return std::unexpected(sound.error());
  if (auto s = MUSICSTORE()->PlayDigitalMusic(SOUNDOUTPUT()->MusicOutput(d),
                                              std::string(sound->first.begin(), sound->first.end()),
                                              0, 0);
      !s) {
    return std::unexpected(s.error());
  }
  return TokenPtr{};
}

}  // namespace

void BindMusicPrimitives(PrimitiveBindings& b) {
  // Built by a lambda because the constructor needs the row's Mode, which decides between playing
  // notes and setting the speed.
  b.CommandClass("StandardCommandPLAYNOTES",
                 [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                   return std::make_shared<StandardCommandPLAYNOTES>(std::string(row.Mode));
                 })
      .CommandClass("StandardCommandSETINSTRUMENT", MakeCommandOf<StandardCommandSETINSTRUMENT>)
      .CommandClass("StandardCommandSETMUSICCHANNEL", MakeCommandOf<StandardCommandSETMUSICCHANNEL>)
      .Plain("noteschannel", NotesChannelHandler)
      .Plain("tracker", TrackerHandler)
      .Plain("loadmusic", LoadMusicHandler)
      .Plain("savemusic", SaveMusicHandler)
      .Plain("playmusic", PlayMusicHandler);
  // Each key must match a name comparison in MusicHandler; one without a branch there ends in
  // "unimplemented call".
  for (const char* key :
       {"music", "listmusic", "musicp", "playmusicp", "stopmusic", "pausemusic", "resumemusic",
        "advancemusic", "clearsong", "clearmusic", "setmusicspeed"}) {
    b.Plain(key, MusicHandler);
  }
}

}  // namespace gq::logo
