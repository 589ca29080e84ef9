#pragma once
// The tracker: a full-screen editor for a tracker song on the slot's text screen. Run takes the
// screen over on the calling thread, reads keys one at a time from the key buffer, edits and
// plays the song, and returns when the user leaves or the slot stops. While it runs it is the
// bus's subscriber for dropped song files, which it loads on its own thread.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/hardware/servicebus/queued_subscriber.h"
#include "core/interfaces/forward.h"
#include "core/settings/key_codes.h"
#include "patterndeck/mock/mock_driver.h"
#include "patterndeck/tracker/song.h"

namespace gq::patterndeck {

using interfaces::Interpretable;

enum PatternDeckCtx : int { ctxTrackEdit = 0, ctxSongEdit = 1, ctxInstEdit = 2, ctxInstruct = 3 };
enum InstParam : int {
  ipName,
  ipAmplitude,
  ipUseTone,
  ipUseNoise,
  ipNoiseFreq,
  ipUseEnv,
  ipEnvCoarse,
  ipEnvFine,
  ipEnvShape,
};
enum SongParam : int { spName = 0, spList = 1 };

inline constexpr int displayedTrackRows = 26;

// The codes the loop reads besides the named keys of core/settings/key_codes.h: the request to
// play from the start, and the first of the six track-switch codes.
inline constexpr uint32_t kPlayFromStart = settings::FunctionKey(0),
                          kTrackSwitch0 = settings::kKeyCtrlShiftBase;

// The note keys: key character to note name and octave offset.
struct K {
  std::string Note;
  int OctaveMod = 0;
};
const std::map<char, K>& noteKeys();
std::string getNoteKeys();
// "%.2x": at least two lower-case hex digits, a minus sign before negative values.
std::string Hex2(int64_t v, bool upper = false);

using MenuHook = std::function<void(Interpretable&)>;
void SetMenuHook(MenuHook f);

class PatternDeck : public servicebus::ServiceBusSubscriber,
                    public std::enable_shared_from_this<PatternDeck> {
 public:
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  PatternDeck(Interpretable* e, std::shared_ptr<tracker::TSong> s);

  // ---- Screen ----
  void CheckPalette();
  void FullRefresh();
  void DrawScreen();
  void DrawLogo();
  void DrawTrackStatusDisplay();
  void DrawInstrumentDisplay();
  void DrawSongEditDisplay();
  void DrawPatternDisplay();

  // ---- Keyboard loop ----
  void Run(Interpretable& e);
  // One key in the owning context (the loop's step 9).
  void HandleKey(uint32_t key);
  // One pass of the loop; false when the run should end.
  bool Pass();

  // ---- Editing ----
  void copyTrack();
  void clearTrack();
  void pasteTrack();
  void copyPattern();
  void clearPattern();
  void pastePattern();
  void showPattern();
  void deletePattern();
  void insertBlankPattern();
  void PlayPattern();
  void PlaySongFromSOP();
  void PlaySong();

  // ---- Prompts and flows ----
  std::string GetCRTLine(const std::string& prompt, const std::string& def);
  std::string InputPopup(const std::string& title, const std::string& message,
                         const std::string& def);
  void NewSong();
  void ShowHelp();
  std::string Resolve(const std::string& name);

  // ---- Bus ----
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler& handler) override;
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& r) override;
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest& r) override;
  void ServiceBusProcessPending();
  void LoadSong(const std::string& filename);
  void ExportSongWLA() {}
  void ExportSongCombinedWLA() {}
  void SendRest(const std::string&) { refresh = true; }

  // The 50 ms idle sleep and the 5 ms key wait of prompts (tests pass their own).
  Sleeper Sleep;

  std::mutex mu;  // guards events
  std::vector<servicebus::ServiceBusRequest> events;
  Interpretable* Int = nullptr;
  int TrackFG = 0, TrackBG = 0, TrackShade = 0, TrackFGAlt = 0, TrackBGAlt = 0, TrackShadeAlt = 0;
  int TrackOffset = 10;
  int NoteFG = 0, InvalidFG = 0, InvalidBG = 0, NoteInstFG = 0, NoteVolFG = 0, NoteCmdFG = 0;
  int BG = 0, FG = 0;
  std::shared_ptr<tracker::TSong> Song;
  bool running = false;
  PatternDeckCtx ctx = ctxTrackEdit;
  int pX = 20, pY = 20, pH = 26;
  int sX = 11, sY = 17, sH = 2, sW = 78;
  int cTrack = 0, cTrackSub = 0;
  int Octave = 4;
  uint8_t Inst = 0;
  uint8_t Volume = 128;
  int slXOffset = 0, viewPLIndex = 0, viewPLSubIndex = 0;
  bool ReadOnlyTrack = false;
  std::string CurrentFile = "untitled.sng";
  std::unique_ptr<tracker::TTrack> clipTrack;
  std::unique_ptr<tracker::TPattern> clipPattern;
  InstParam InstParam_ = ipName;
  SongParam SongParam_ = spList;
  bool refresh = true;
  std::shared_ptr<mock::MockDriver> Drv;
  bool lastHCMode = false;

 private:
  void SetColours(bool hc);
  bool Stopping();
  void TrackKey(uint32_t key);
  void SongKey(uint32_t key);
  void InstKey(uint32_t key);
  void CellEntry(uint32_t key);
  void PrevInstrument();
  void NextInstrument();
  void ChangeInstParam(int dir);
  void Snapshot() { Song->RememberPattern(); }
  tracker::TPattern* Pattern() { return Song->CurrentPattern(); }
  tracker::TInstrument* Instrument() { return Song->Instruments[Inst].get(); }
  bool ReadOnly() const;
  void LoadSongFlow();
  void SaveSongFlow();
  void EndRun();

  int64_t lastPos_ = 0;
  // The thread that drains the bus queue: the loop's, or the constructor's before a run.
  std::thread::id loopThread_ = std::this_thread::get_id();
};

std::shared_ptr<PatternDeck> NewPatternDeck(Interpretable* e, std::shared_ptr<tracker::TSong> s);

}  // namespace gq::patterndeck
