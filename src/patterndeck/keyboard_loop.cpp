// The tracker's run: its start and end, the loop, and the keys of the three panes.

#include <cctype>
#include <cstdio>

#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/settings.h"
#include "files/pathspace.h"
#include "log/log.h"
#include "patterndeck/pattern_deck.h"
#include "utils/scope_exit.h"

namespace gq::patterndeck {

using tracker::NotePtr;

namespace {

// The hook lives in a function-local static, so it is built on first use and SetMenuHook can be
// called while other globals are still being constructed. Callers hold hookMu while they touch the
// reference.
MenuHook& Hook() {
  static MenuHook hook;
  return hook;
}
std::mutex hookMu;

// Keys accepted per cell column, indexed by cTrackSub. Column 0 has no string because CellEntry
// takes its keys from getNoteKeys; column 2 holds the octave, 7 the command letter, and 3 to 6, 8
// and 9 hold hex digits.
const char* kValidKeys[10] = {nullptr,
                              "b#-",
                              "0123456789",
                              "0123456789abcdefABCDEF",
                              "0123456789abcdefABCDEF",
                              "0123456789abcdefABCDEF",
                              "0123456789abcdefABCDEF",
                              "abcdefghijklmnopqrstuvwxyz ",
                              "0123456789abcdefABCDEF",
                              "0123456789abcdefABCDEF"};
constexpr const char* hexKeys = "0123456789abcdefABCDEF";

int HexValue(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 16)); }

// The two-digit form of a byte field with one digit replaced.
uint8_t ReplaceDigit(int value, int digit, char c) {
  std::string h = Hex2(value);
  if (h.size() < 2) h = "00";
  // With h = "3a" and c = '5', digit 0 gives "5a" (90) and digit 1 gives "35" (53). Counting from
  // the end keeps the index on the last two digits if h is longer.
  h[h.size() - 2 + digit] = c;
  return static_cast<uint8_t>(HexValue(h.substr(h.size() - 2)) & 0xFF);
}

}  // namespace

// Maps a typed character to a note name and an octave offset, laid out like piano keys: z s x d c
// is C C# D D# E, q 2 w 3 e repeats it one octave up and i 9 o 0 p two up. The map is built once,
// on the first call.
const std::map<char, K>& noteKeys() {
  static const std::map<char, K> keys = [] {
    const std::string keys0 = "zsxdcvgbhnjm`";
    const char* notes0[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "X"};
    const std::string keys1 = ",l.;/q2w3e5r5t6y7u";
    std::map<char, K> m;
    for (size_t i = 0; i < keys0.size(); ++i) m[keys0[i]] = K{notes0[i], 0};
    const std::string k1a = ",l.;/";
    for (size_t i = 0; i < k1a.size(); ++i) m[k1a[i]] = K{notes0[i], 1};
    const std::string k1b = "q2w3er5t6y7u";
    for (size_t i = 0; i < k1b.size(); ++i) m[k1b[i]] = K{notes0[i], 1};
    const std::string k2 = "i9o0p[=]";
    // Eight characters, so this row ends at G.
    for (size_t i = 0; i < k2.size(); ++i) m[k2[i]] = K{notes0[i], 2};
    (void)keys1;
    return m;
  }();
  return keys;
}

std::string getNoteKeys() {
  std::string s;
  for (const auto& [c, k] : noteKeys()) s += c;
  return s;
}

void SetMenuHook(MenuHook f) {
  std::lock_guard lock(hookMu);
  Hook() = std::move(f);
}

// A restart request is tested first and ends the run without looking at the VM. A null VM counts
// as still running.
bool PatternDeck::Stopping() {
  if (settings::SlotRestart.load()) return true;
  auto vm = Int->VM();
  return vm && vm->IsDying();
}

// Muting a track also locks it: the switch keys set TrackDisabled, and CellEntry, the backquote
// and the backspace test this before they write.
bool PatternDeck::ReadOnly() const { return ReadOnlyTrack || Song->TrackDisabled[cTrack]; }

// Carries one session from setup to teardown on the calling thread: Pass repeats until it returns
// false, then the scope guard runs EndRun. Int is set first because the later steps and Stopping
// go through it, so e must outlive the run.
void PatternDeck::Run(Interpretable& e) {
  Int = &e;
  loopThread_ = std::this_thread::get_id();
  settings::PatternDeckEnabled[0] = true;
  Int->StopMusic();
  // Nothing playing is no error here: the tracker opens without a message.
  Int->ParseImm("catch \"error [stopmusic]");
  for (int t = 0; t < 6; ++t) Song->Squelch(t);
  std::string wd = Int->GetWorkDir();
  const size_t b = wd.find_first_not_of('/');
  // Strips slashes at both ends, so "/songs/demo/" becomes "songs/demo" and the file
  // "/songs/demo/untitled.sng". An empty work directory gives the /local path instead.
  wd = b == std::string::npos ? "" : wd.substr(b, wd.find_last_not_of('/') - b + 1);
  CurrentFile = !Int->GetWorkDir().empty() ? "/" + wd + "/untitled.sng" : "/local/untitled.sng";
  // shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns the deck, so Run
  // cannot be called on a plain local object.
  servicebus::Subscribe(0, servicebus::TrackerLoadSong, shared_from_this());
  apple2helpers::TextSaveScreen(*Int);
  settings::DisableMetaMode[0] = true;
  // Armed after TextSaveScreen, so that the restore in EndRun has a saved screen to match. It also
  // runs when a later step throws and the stack unwinds.
  utils::ScopeExit end([&] { EndRun(); });
  apple2helpers::MonitorPanel(*Int, true);
  apple2helpers::TEXTMAX(*Int);
  apple2helpers::GFXDisable(*Int);
  running = true;
  Song->Start(tracker::PMBoundPattern);
  DrawScreen();
  // Folds list index and row into one number: entry 2, row 5 gives 64 * 2 + 5 = 133. Pass compares
  // against it to notice that playback has moved.
  lastPos_ = 64LL * Song->PatternListIndex + Song->PatternPos;
  while (Pass()) {
  }
}

// Stop comes before the Squelch calls, since a song still stepping could sound a voice that was
// just silenced. PatternDeckEnabled goes false last, after the screen and the voices have been
// dealt with.
void PatternDeck::EndRun() {
  running = false;
  Song->Stop();
  apple2helpers::MonitorPanel(*Int, false);
  apple2helpers::TextRestoreScreen(*Int);
  settings::DisableMetaMode[0] = false;
  servicebus::Unsubscribe(0, this);
  for (int t = 0; t < 6; ++t) Song->Squelch(t);
  settings::PatternDeckEnabled[0] = false;
}

// One turn of the loop: serve outside requests, draw, then take at most one key. The key is
// handled after the drawing, so its effect shows on the next turn, for which refresh is left true.
// Returning false ends the run.
bool PatternDeck::Pass() {
  if (!running || Stopping()) return false;
  CheckPalette();
  ServiceBusProcessPending();
  const int64_t pos = 64LL * Song->PatternListIndex + Song->PatternPos;
  if (pos != lastPos_) {
    refresh = true;
    lastPos_ = pos;
  }
  if (settings::SlotMenu.load()) {
    // The hook is copied under the lock and called after its release. Holding hookMu through the
    // call would deadlock a hook that calls SetMenuHook and would block other threads while the
    // menu is open.
    MenuHook hook;
    {
      std::lock_guard lock(hookMu);
      hook = Hook();
    }
    if (hook) hook(*Int);
    settings::SlotMenu = false;
    refresh = true;
  }
  if (settings::SlotInterrupt.load()) {
    apple2helpers::TextSaveScreen(*Int);
    Int->DoCatalog();
    apple2helpers::MonitorPanel(*Int, true);
    settings::SlotInterrupt = false;
    apple2helpers::TextRestoreScreen(*Int);
    if (auto clock = files::GetBusClock()) clock->StartClock(clock->ClockTime());
  }
  // Tested again because a restart can be requested while the menu or the catalog is open; the run
  // then ends without another draw.
  if (settings::SlotRestart.load()) return false;
  // The pane with the focus is drawn last, so its output stands wherever two panes write to the
  // same place.
  switch (ctx) {
    case ctxTrackEdit:
      DrawTrackStatusDisplay();
      DrawSongEditDisplay();
      DrawInstrumentDisplay();
      DrawPatternDisplay();
      break;
    case ctxSongEdit:
      DrawTrackStatusDisplay();
      DrawPatternDisplay();
      DrawInstrumentDisplay();
      DrawSongEditDisplay();
      break;
    case ctxInstEdit:
      DrawTrackStatusDisplay();
      DrawPatternDisplay();
      DrawSongEditDisplay();
      DrawInstrumentDisplay();
      break;
    default:
      break;
  }
  refresh = false;
  const auto key = settings::KeyBuffer.Pop();
  // An empty buffer and a key of 0 both count as no key. The 50 ms sleep holds an idle loop to
  // about 20 turns a second; with keys waiting there is no sleep, so a backlog is taken one key
  // per turn without delay.
  if (!key || *key == 0) {
    Sleep(std::chrono::milliseconds(50));
    if (ctx == ctxTrackEdit) CheckPalette();
    return true;
  }
  refresh = true;
  HandleKey(*key);
  return true;
}

void PatternDeck::HandleKey(uint32_t key) {
  switch (ctx) {
    case ctxTrackEdit:
      TrackKey(key);
      break;
    case ctxSongEdit:
      SongKey(key);
      break;
    case ctxInstEdit:
      InstKey(key);
      break;
    default:
      break;
  }
}

// ---- Editing operations ----

void PatternDeck::copyTrack() {
  // A missing pattern or track leaves the old clip in place, so cutting an absent track does not
  // wipe the clipboard.
  if (auto* p = Pattern(); p && p->Tracks[cTrack]) clipTrack = p->Tracks[cTrack]->Copy();
}
void PatternDeck::clearTrack() {
  if (auto* p = Pattern(); p && p->Tracks[cTrack]) p->Tracks[cTrack]->Clear();
}
void PatternDeck::pasteTrack() {
  // A fresh Copy goes into the pattern, not clipTrack itself, so the same clip can be pasted
  // again. The track slot may be empty beforehand.
  if (auto* p = Pattern(); p && clipTrack) p->Tracks[cTrack] = clipTrack->Copy();
}
void PatternDeck::copyPattern() {
  if (auto* p = Pattern()) clipPattern = p->Copy();
}
void PatternDeck::clearPattern() {
  if (auto* p = Pattern()) p->Clear();
}
void PatternDeck::pastePattern() {
  const int n = Song->CurrentPatternNumber();
  // Writes by pattern number, so an empty slot can be filled too. List entries that hold the same
  // number share the pasted pattern.
  if (clipPattern && n >= 0) Song->Patterns[n] = clipPattern->Copy();
}
// Moves the edit position to the entry under the song pane's cursor. A blank entry (-1) or a
// number past the pattern table is ignored; a valid number without a pattern gets a new one at the
// song's tempo, so there is something to edit.
void PatternDeck::showPattern() {
  if (viewPLIndex < 0 || viewPLIndex >= tracker::MaxSongPatternList) return;
  const int n = Song->PatternList[viewPLIndex];
  if (n < 0 || n >= tracker::MaxSongPatterns) return;
  if (!Song->Patterns[n]) Song->Patterns[n] = tracker::NewPattern(Song->Tempo);
  Song->PatternListIndex = viewPLIndex;
  Song->PatternPos = 0;
}
// Removes the list entry, not the pattern it names. In a four-entry list, 3 5 7 -1 with the cursor
// on index 1 becomes 3 7 -1 -1; the last slot keeps its value.
void PatternDeck::deletePattern() {
  if (viewPLIndex < 0 || viewPLIndex >= tracker::MaxSongPatternList) return;
  auto& l = Song->PatternList;
  for (int i = viewPLIndex; i < tracker::MaxSongPatternList - 1; ++i) l[i] = l[i + 1];
}
void PatternDeck::insertBlankPattern() {
  if (viewPLIndex < 0 || viewPLIndex >= tracker::MaxSongPatternList) return;
  auto& l = Song->PatternList;
  // Runs from the end down, so an entry is moved before it is overwritten; the last one drops off.
  // With four entries, 3 5 7 -1 and the cursor on index 1 become 3 -1 5 7.
  for (int i = tracker::MaxSongPatternList - 1; i > viewPLIndex; --i) l[i] = l[i - 1];
  l[viewPLIndex] = -1;
}
void PatternDeck::PlayPattern() {
  if (Song->GetPlayMode() == tracker::PMLoopPattern) {
    Song->SetPlayMode(tracker::PMBoundPattern);
  } else {
    // The row is reset before the mode changes, so that the loop starts from row 0.
    Song->PatternPos = 0;
    Song->SetPlayMode(tracker::PMLoopPattern);
  }
}
// Rewinds the row but not PatternListIndex, so playback starts at the top of the current list
// entry, not at the first entry of the song.
void PatternDeck::PlaySongFromSOP() {
  if (Song->GetPlayMode() == tracker::PMLoopSong) {
    Song->SetPlayMode(tracker::PMBoundPattern);
  } else {
    Song->PatternPos = 0;
    Song->SetPlayMode(tracker::PMLoopSong);
  }
}
// Leaves PatternPos alone, so playback goes on from the current row.
void PatternDeck::PlaySong() {
  Song->SetPlayMode(Song->GetPlayMode() == tracker::PMLoopSong ? tracker::PMBoundPattern
                                                               : tracker::PMLoopSong);
}

// Steps down to the next filled slot, wrapping from 0 to 255. The scan stops at 0 even when that
// slot is empty, which is what ends it in a song without instruments. With slots 0 to 3 filled, a
// call at 0 walks from 255 down to 3.
void PatternDeck::PrevInstrument() {
  Inst = static_cast<uint8_t>(Inst - 1);
  while (!Song->Instruments[Inst] && Inst != 0) Inst = static_cast<uint8_t>(Inst - 1);
}

void PatternDeck::NextInstrument() {
  // At most one full turn: a song without instruments ends where it started.
  for (int i = 0; i < 256; ++i) {
    // The cast to eight bits wraps 255 to 0.
    Inst = static_cast<uint8_t>(Inst + 1);
    if (Song->Instruments[Inst]) return;
  }
}

// ---- Pattern pane ----

void PatternDeck::TrackKey(uint32_t key) {
  // Six consecutive key codes toggle tracks 0 to 5. Squelch runs on either change, so a note
  // sounding on the track is cut at once.
  if (key >= kTrackSwitch0 && key <= kTrackSwitch0 + 5) {
    const int n = static_cast<int>(key - kTrackSwitch0);
    Song->TrackDisabled[n] = !Song->TrackDisabled[n];
    Song->Squelch(n);
    return;
  }
  switch (key) {
    case settings::kKeyTab:
      ctx = ctxSongEdit;
      return;
    case settings::kKeyReturn:
      if (Pattern()) {
        // Plays before stepping, so the row heard is the one the cursor was on and repeated
        // presses walk down the pattern.
        Song->PlayLine(-1);
        Song->TrackStep(1);
      }
      return;
    case ' ':
      PlaySong();
      return;
    case settings::kKeyCtrlSpace:
      PlayPattern();
      return;
    case kPlayFromStart:
      PlaySongFromSOP();
      return;
    case settings::kKeyEscape: {
      const std::string a = InputPopup("Quit patternDeck?", "\r\nQuit patternDeck (y/n)", "");
      std::string lower = a;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Just y or Y quits; "yes" or an empty answer goes on. Clearing running takes effect at the
      // start of the next Pass.
      if (lower == "y") running = false;
      return;
    }
    case '\\':
      ReadOnlyTrack = !ReadOnlyTrack;
      return;
    case '`': {
      if (ReadOnly() || !Pattern()) return;
      auto& track = Pattern()->Tracks[cTrack];
      if (!track) track = std::make_unique<tracker::TTrack>();
      const int row = Song->PatternPos;
      if (row < 0 || row >= 64) return;
      NotePtr& cell = track->Notes[row];
      // A fresh TNote replaces the cell, so an instrument, volume or command that stood there is
      // dropped.
      cell = std::make_unique<tracker::TNote>();
      cell->Note = "X";
      cell->Octave = 1;
      Song->Squelch(cTrack);
      // Advances in PMBoundPattern alone; in the loop modes playback moves the row.
      if (Song->GetPlayMode() == tracker::PMBoundPattern) Song->PatternAdvance();
      return;
    }
    case settings::kKeyBackspace: {
      if (ReadOnly() || !Pattern()) return;
      auto& track = Pattern()->Tracks[cTrack];
      const int row = Song->PatternPos;
      if (!track || row < 0 || row >= 64 || !track->Notes[row]) return;
      tracker::TNote& n = *track->Notes[row];
      // Columns 0 to 2 clear the note with its octave, instrument and volume, keep the command,
      // and step down. The later columns clear their own field and stay on the row.
      if (cTrackSub <= 2) {
        n.Note.reset();
        n.Octave.reset();
        n.Instrument.reset();
        n.Volume.reset();
        Song->TrackStep(1);
      } else if (cTrackSub <= 4) {
        n.Instrument.reset();
      } else if (cTrackSub <= 6) {
        n.Volume.reset();
      } else {
        n.Command.reset();
        n.CommandValue.reset();
      }
      return;
    }
    case settings::kKeyLeft:
      // Six tracks of ten columns form one ring: left from track 0, column 0 lands on track 5,
      // column 9.
      if (--cTrackSub < 0) {
        cTrack = cTrack == 0 ? 5 : cTrack - 1;
        cTrackSub = 9;
      }
      return;
    case settings::kKeyRight:
      if (++cTrackSub > 9) {
        cTrack = cTrack == 5 ? 0 : cTrack + 1;
        cTrackSub = 0;
      }
      return;
    case settings::kKeyUp:
      Song->TrackStep(-1);
      return;
    case settings::kKeyDown:
      Song->TrackStep(1);
      return;
    case settings::kKeyPageUp:
      Octave = std::min(Octave + 1, 6);
      return;
    case settings::kKeyPageDown:
      Octave = std::max(Octave - 1, 0);
      return;
    case settings::kKeyWordLeft:
      PrevInstrument();
      return;
    case settings::kKeyWordRight:
      NextInstrument();
      return;
    case settings::CtrlKey('C'):
      copyTrack();
      return;
    case settings::CtrlKey('D'):
      // Snapshot comes before the edit, since it has to take the pattern as it was.
      Snapshot();
      clearTrack();
      return;
    case settings::CtrlKey('V'):
      Snapshot();
      pasteTrack();
      return;
    case settings::CtrlKey('X'):
      Snapshot();
      copyTrack();
      clearTrack();
      return;
    default:
      break;
  }
  if (key == settings::CtrlShiftKey('C')) return copyPattern();
  if (key == settings::CtrlShiftKey('D')) return Snapshot(), clearPattern();
  if (key == settings::CtrlShiftKey('V')) return Snapshot(), pastePattern();
  // The comma operator runs left to right. Both the snapshot and the copy must precede
  // clearPattern, or they would take an emptied pattern.
  if (key == settings::CtrlShiftKey('X')) return Snapshot(), copyPattern(), clearPattern();
  if (key == settings::CtrlShiftKey('Z')) return Song->UndoPattern();
  if (key == settings::CtrlShiftKey('E')) return ExportSongWLA();
  if (key == settings::CtrlShiftKey('H')) return ShowHelp();
  if (key == settings::CtrlShiftKey('L')) return LoadSongFlow();
  if (key == settings::CtrlShiftKey('N')) return NewSong();
  if (key == settings::CtrlShiftKey('S')) return SaveSongFlow();
  if (key == settings::CtrlShiftKey('P')) {
    const std::string text = InputPopup("Enter notes", "\r\nEnter notes", "");
    if (!text.empty()) {
      Song->ResetEntry(cTrack);
      Song->EnterNotesKept(cTrack, text);
    }
    return;
  }
  CellEntry(key);
}

// Filters the key by column, writes it to the cell at the current row, then moves the cursor
// right. Column 0 is the exception: there the cursor keeps its column and the row advances.
void PatternDeck::CellEntry(uint32_t key) {
  // The cast below would cut a larger code down, and it could then pass as an ordinary letter.
  if (key > 0x7F) return;
  char c = static_cast<char>(key);
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Column 0 must not reach kValidKeys, whose first entry is null: building a std::string from a
  // null pointer is undefined.
  const std::string valid = cTrackSub == 0 ? getNoteKeys() : kValidKeys[cTrackSub];
  if (valid.find(c) == std::string::npos) return;
  const bool ro = ReadOnly();
  tracker::TPattern* p = Pattern();
  // Read once, so the bounds checks and the writes use the same row even if PatternPos moves
  // meanwhile.
  const int row = Song->PatternPos;
  // Creates the missing track and note on demand, so it is called just before a write; an earlier
  // call would leave empty notes behind. Null means no pattern or a row outside 0 to 63.
  auto cell = [&]() -> NotePtr* {
    if (!p || row < 0 || row >= 64) return nullptr;
    auto& track = p->Tracks[cTrack];
    if (!track) track = std::make_unique<tracker::TTrack>();
    NotePtr& n = track->Notes[row];
    if (!n) n = std::make_unique<tracker::TNote>();
    return &n;
  };
  // A named local gives inst something to refer to for the whole call when no instrument is
  // selected.
  const tracker::TInstrument empty;
  const tracker::TInstrument& inst = Instrument() ? *Instrument() : empty;
  const int amp = inst.Voice.Amplitude;
  switch (cTrackSub) {
    case 0:
    case 1: {
      auto it = noteKeys().find(c);
      if (it == noteKeys().end()) break;
      const K& k = it->second;
      if (settings::Verbose.load()) std::printf("Got note %s%d\n", k.Note.c_str(), k.OctaveMod);
      if (!p) break;
      // With Octave at 4, q has offset 1 and yields C in octave 5.
      const int octave = (k.OctaveMod + Octave) & 0xFF;
      if (!ro) {
        if (NotePtr* n = cell()) {
          (*n)->Note = k.Note;
          (*n)->Octave = static_cast<uint8_t>(octave);
          (*n)->Instrument = Inst;
          (*n)->Volume = static_cast<uint8_t>(amp & 0xFF);
        }
      }
      // Sent even when the track is read-only, so a locked track can still be played by hand; just
      // the write and the advance are skipped.
      Song->SendNote(cTrack, inst, k.Note, octave, amp);
      if (Song->GetPlayMode() == tracker::PMBoundPattern && !ro) Song->PatternAdvance();
      break;
    }
    case 2: {
      if (ro || !p || row < 0 || row >= 64) break;
      auto& track = p->Tracks[cTrack];
      // An octave needs a note to belong to, so a cell without one is left alone. The key filter
      // lets 7 to 9 through, but they change nothing.
      if (!track || !track->Notes[row] || !track->Notes[row]->Note) break;
      const int d = c - '0';
      if (d <= 6) {
        track->Notes[row]->Octave = static_cast<uint8_t>(d);
        Song->PlayLine(cTrack);
      }
      break;
    }
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9: {
      if (ro) break;
      NotePtr* n = cell();
      if (!n) break;
      // Columns 3, 5 and 8 are the high digit, 4, 6 and 9 the low one. In a field at 00, typing 1
      // and then 2 gives 10 and then 12 hex.
      const int digit = cTrackSub == 3 || cTrackSub == 5 || cTrackSub == 8 ? 0 : 1;
      if (cTrackSub <= 4) {
        (*n)->Instrument = ReplaceDigit((*n)->GetInstrument(), digit, c);
        // The deck's current instrument follows the edited cell, so notes entered next use it.
        Inst = *(*n)->Instrument;
        Song->PlayLine(cTrack);
      } else if (cTrackSub <= 6) {
        (*n)->Volume = ReplaceDigit((*n)->GetVolume(), digit, c);
        Volume = *(*n)->Volume;
        Song->PlayLine(cTrack);
      } else {
        (*n)->CommandValue = ReplaceDigit((*n)->GetCommandValue(), digit, c);
      }
      break;
    }
    case 7: {
      if (ro) break;
      NotePtr* n = cell();
      if (!n) break;
      (*n)->Command = static_cast<uint8_t>(c);
      // A new command starts with value 0; a value already there survives a change of letter.
      if (!(*n)->CommandValue) (*n)->CommandValue = 0;
      break;
    }
    default:
      break;
  }
  // Runs even when the case above changed nothing. From column 9 it goes on to column 0 of the
  // next track. TrackKey takes kKeyRight in its switch, so the call does not come back here.
  if (cTrackSub >= 1 && !ro) TrackKey(settings::kKeyRight);
}

// ---- Song pane ----

void PatternDeck::SongKey(uint32_t key) {
  if (key >= kTrackSwitch0 && key <= kTrackSwitch0 + 5) {
    const int n = static_cast<int>(key - kTrackSwitch0);
    Song->TrackDisabled[n] = !Song->TrackDisabled[n];
  }
  // While the name is being edited this block takes the key and returns, so space and backspace
  // change the text instead of starting playback or deleting a list entry.
  if (SongParam_ == spName) {
    if (key == settings::kKeyPageUp || key == settings::kKeyPageDown ||
        key == settings::kKeyReturn) {
      SongParam_ = spList;
    } else if (key == settings::kKeyTab) {
      SongParam_ = spList;
      ctx = ctxInstEdit;
    } else if (key == settings::kKeyBackspace) {
      if (!Song->Name.empty()) Song->Name.pop_back();
    } else if (key >= 32 && key <= 126) {
      if (Song->Name.size() < 40) Song->Name += static_cast<char>(key);
    }
    return;
  }
  auto& list = Song->PatternList;
  const bool inList = viewPLIndex >= 0 && viewPLIndex < tracker::MaxSongPatternList;
  // An entry is two hex digits, so the cursor goes from digit 0 to digit 1 to the next entry, and
  // stops on the second digit of entry 255. Outside PMLoopSong the play position follows the
  // cursor; during song playback it is left alone, so browsing does not make the song jump.
  auto moveRight = [&] {
    if (++viewPLSubIndex > 1) {
      if (viewPLIndex >= 255) {
        viewPLSubIndex = 1;
      } else {
        ++viewPLIndex;
        viewPLSubIndex = 0;
      }
    }
    if (Song->GetPlayMode() != tracker::PMLoopSong) Song->PatternListIndex = viewPLIndex;
  };
  switch (key) {
    case settings::kKeyTab:
      ctx = ctxInstEdit;
      return;
    case settings::kKeyReturn:
      showPattern();
      return;
    case settings::kKeyEscape:
      running = false;
      return;
    case ' ':
      PlaySong();
      return;
    case settings::kKeyCtrlSpace:
      PlayPattern();
      return;
    case kPlayFromStart:
      PlaySongFromSOP();
      return;
    case settings::kKeyBackspace:
      deletePattern();
      return;
    case settings::kKeyUp:
      // A blank entry (-1) goes to 0, and 255 wraps to 0.
      if (inList) list[viewPLIndex] = list[viewPLIndex] + 1 > 255 ? 0 : list[viewPLIndex] + 1;
      return;
    case settings::kKeyDown:
      if (inList) {
        // A blank entry becomes 255. An entry of 0 gives -1, which the next line turns into 255,
        // so this key cannot make an entry blank.
        const int v = list[viewPLIndex] < 0 ? 255 : list[viewPLIndex] - 1;
        list[viewPLIndex] = v < 0 ? 255 : v;
      }
      return;
    case settings::kKeyPageUp:
      SongParam_ = SongParam_ == spName ? spList : spName;
      return;
    case settings::kKeyPageDown:
      SongParam_ = SongParam_ == spList ? spName : spList;
      return;
    case settings::kKeyLeft:
      // Mirrors moveRight and stops on the first digit of entry 0.
      if (--viewPLSubIndex < 0) {
        if (viewPLIndex == 0) {
          viewPLSubIndex = 0;
        } else {
          --viewPLIndex;
          viewPLSubIndex = 1;
        }
      }
      if (Song->GetPlayMode() != tracker::PMLoopSong) Song->PatternListIndex = viewPLIndex;
      return;
    case settings::kKeyRight:
      moveRight();
      return;
    default:
      break;
  }
  if (key == settings::CtrlShiftKey('P')) return PlaySong();
  if (key == settings::CtrlShiftKey('I')) return insertBlankPattern();
  if (key == settings::CtrlShiftKey('C')) {
    if (Pattern()) copyPattern();
    return;
  }
  if (key == settings::CtrlShiftKey('V')) return pastePattern();
  if (key == settings::CtrlShiftKey('E')) return;
  if (key == settings::CtrlShiftKey('H')) return ShowHelp();
  if (key == settings::CtrlShiftKey('L')) return LoadSongFlow();
  if (key == settings::CtrlShiftKey('N')) return NewSong();
  if (key == settings::CtrlShiftKey('S')) return SaveSongFlow();
  if (key < 128 && std::string(hexKeys).find(static_cast<char>(key)) != std::string::npos &&
      inList) {
    // A blank entry is edited as 00: typing 2 and then 5 gives 20 hex (32) and then 25 hex (37).
    const int v = list[viewPLIndex] < 0 ? 0 : list[viewPLIndex];
    list[viewPLIndex] = ReplaceDigit(v, viewPLSubIndex, static_cast<char>(key));
    moveRight();
  }
}

// ---- Instrument pane ----

void PatternDeck::ChangeInstParam(int dir) {
  tracker::TInstrument* in = Instrument();
  if (!in) return;
  auto& v = in->Voice;
  // Adding 256 keeps the left side from going negative, since % in C++ keeps its sign: 0 - 1 gives
  // 255, and 255 + 1 gives 0.
  auto wrap = [&](int& f) { f = (f + dir + 256) % 256; };
  switch (InstParam_) {
    case ipName:
      return;
    case ipAmplitude:
      v.Amplitude = std::clamp(v.Amplitude + dir, 0, 15);
      break;
    case ipUseTone:
      v.UseTone = !v.UseTone;
      break;
    case ipUseNoise:
      v.UseNoise = !v.UseNoise;
      break;
    case ipUseEnv:
      v.UseEnv = !v.UseEnv;
      break;
    case ipNoiseFreq:
      v.NoisePeriod = std::clamp(v.NoisePeriod + dir, 0, 31);
      break;
    case ipEnvCoarse:
      wrap(v.EnvCoarse);
      break;
    case ipEnvFine:
      wrap(v.EnvFine);
      break;
    case ipEnvShape:
      // Not symmetric: down stops at 0, while up from 15 wraps to 0.
      v.EnvShape = dir < 0 ? std::max(v.EnvShape - 1, 0) : (v.EnvShape >= 15 ? 0 : v.EnvShape + 1);
      break;
  }
  Song->SendNote(cTrack, *in, "C", 4, v.Amplitude);
}

void PatternDeck::InstKey(uint32_t key) {
  switch (key) {
    case settings::kKeyTab:
      ctx = ctxTrackEdit;
      return;
    case settings::kKeyUp:
      // Relies on ipName and ipEnvShape being the first and last InstParam values, with no gaps
      // between them.
      InstParam_ = InstParam_ == ipName ? ipEnvShape : static_cast<InstParam>(InstParam_ - 1);
      return;
    case settings::kKeyDown:
      InstParam_ = InstParam_ == ipEnvShape ? ipName : static_cast<InstParam>(InstParam_ + 1);
      return;
    case settings::kKeyLeft:
      ChangeInstParam(-1);
      return;
    case settings::kKeyRight:
      ChangeInstParam(1);
      return;
    case settings::kKeyReturn:
      if (InstParam_ == ipName) {
        if (tracker::TInstrument* in = Instrument()) {
          std::string a = InputPopup("Enter Instrument name", "\r\n\r\nName", in->Name);
          // Longer names are cut to 20 characters, and an empty answer keeps the old name.
          if (a.size() > 20) a.resize(20);
          if (!a.empty()) in->Name = a;
        }
      } else if (tracker::TInstrument* in = Instrument()) {
        Song->SendNote(cTrack, *in, "C", 4, 1);
      }
      return;
    case settings::kKeyWordLeft:
      PrevInstrument();
      return;
    case settings::kKeyWordRight:
      NextInstrument();
      return;
    default:
      break;
  }
  if (key == settings::CtrlShiftKey('H')) return ShowHelp();
  if (key == settings::CtrlShiftKey('N')) return NewSong();
  if (key == settings::CtrlShiftKey('L') || key == settings::CtrlShiftKey('S')) {
    tracker::TInstrument* in = Instrument();
    if (!in) return;
    const bool load = key == settings::CtrlShiftKey('L');
    // Load and save share one prompt, which offers the instrument's name with .snd added, so
    // "bass" gives "bass.snd". An empty answer cancels.
    const std::string a = InputPopup(load ? "Load instrument" : "Save instrument",
                                     "\r\nEnter filename", in->Name + ".snd");
    if (a.empty()) return;
    if (load)
      (void)in->Load(Resolve(a));
    else
      (void)in->Save(Resolve(a));
  }
}

}  // namespace gq::patterndeck
