// The tracker's screen: colours, frame, logo and the four panes.

#include <fmt/format.h>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/settings/settings.h"
#include "core/types/screen/text_cell.h"
#include "core/types/screen/wide_text_buffer.h"
#include "patterndeck/pattern_deck.h"
#include "utils/escapes.h"
#include "utils/lines.h"

namespace gq::patterndeck {

using apple2helpers::TEXT;
using types::W_HALF_H_HALF;
using types::W_HALF_H_NORMAL;

namespace {

// Paints the tracker on the text screen from the deck's cursor fields and the current song.
// DrawScreen clears everything and draws the frame and logo; the four pane methods then fill in
// their parts, each returning at once unless refresh is set. FullRefresh runs them in an order
// chosen by ctx, and CheckPalette calls it when the contrast setting changes. The panes share one
// text layer, so each sets the colours, font and shade it needs instead of relying on what the one
// before left.
constexpr const char* kBanner =
    "###  ## ### ### ### ##  ##  ##  ###  ## # #\n"
    "# # # #  #   #  ##  # # # # # # ##  #   ## \n"
    "### ###  #   #  #   ##  # # # # #   #   # #\n"
    "#   # #  #   #  ### # # # # ##  ###  ## # #";

// Both words are five characters wide, so "true " wipes the last letter of an earlier "false".
std::string Bool5(bool b) { return b ? "true " : "false"; }

}  // namespace

// Pads to at least two digits and lets larger values grow: 5 gives "05", 300 gives three digits
// and -1 gives "-01".
std::string Hex2(int64_t v, bool upper) {
  // The magnitude is formatted without its sign, so that the padding zero lands after the minus
  // and not before it.
  std::string digits =
      upper ? fmt::format("{:X}", v < 0 ? -v : v) : fmt::format("{:x}", v < 0 ? -v : v);
  while (digits.size() < 2) digits.insert(digits.begin(), '0');
  return v < 0 ? "-" + digits : digits;
}

std::shared_ptr<PatternDeck> NewPatternDeck(Interpretable* e, std::shared_ptr<tracker::TSong> s) {
  auto deck = std::make_shared<PatternDeck>(e, std::move(s));
  return deck;
}

// A null song is allowed: a new one at tempo 120 is made on the deck's driver, which the
// initialiser list has already set up.
PatternDeck::PatternDeck(Interpretable* e, std::shared_ptr<tracker::TSong> s)
    : Int(e), Drv(mock::NewMockDriver(0xC400)) {
  events.reserve(16);
  SetColours(settings::HighContrastUI.load());
  Song = s ? std::move(s) : tracker::NewSong(120, Drv);
  // Kept as a replaceable function; the prompt loop waits through it as well.
  Sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

// Changes the fields but draws nothing. In high contrast every colour here is 0 or 15, and the two
// track pairs are each other's inverse.
void PatternDeck::SetColours(bool hc) {
  BG = hc ? 15 : 5;
  FG = 0;
  NoteFG = 15;
  NoteInstFG = hc ? 15 : 12;
  NoteVolFG = hc ? 15 : 13;
  NoteCmdFG = hc ? 15 : 14;
  TrackFG = 15;
  TrackBG = hc ? 0 : 2;
  TrackFGAlt = hc ? 0 : 15;
  TrackBGAlt = hc ? 15 : 6;
  InvalidFG = hc ? 15 : 9;
  InvalidBG = hc ? 0 : 8;
}

void PatternDeck::CheckPalette() {
  const bool hc = settings::HighContrastUI.load();
  // Without this return every check would clear and redraw the whole screen.
  if (hc == lastHCMode) return;
  lastHCMode = hc;
  SetColours(hc);
  FullRefresh();
}

void PatternDeck::FullRefresh() {
  DrawScreen();
  // In the song and instrument contexts the edited pane comes last, because each pane hides or
  // moves the one shared cursor.
  switch (ctx) {
    case ctxTrackEdit:
      DrawPatternDisplay();
      DrawSongEditDisplay();
      DrawInstrumentDisplay();
      DrawTrackStatusDisplay();
      break;
    case ctxSongEdit:
      DrawPatternDisplay();
      DrawInstrumentDisplay();
      DrawTrackStatusDisplay();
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
  TEXT(*Int).FullRefresh();
  // Leaves the panes due for drawing on the next pass too.
  refresh = true;
}

// Wipes the panes along with the rest, so a caller that wants them back must have refresh set when
// they are drawn.
void PatternDeck::DrawScreen() {
  auto& t = TEXT(*Int);
  t.HideCursor();
  t.FGColor = FG;
  t.BGColor = BG;
  t.Shade = 0;
  t.Font = W_HALF_H_HALF;
  t.ClearScreen();
  t.GotoXY(11, 47);
  t.PutStr("Ctrl+Shift+H for help");
  DrawLogo();
}

void PatternDeck::DrawLogo() {
  auto& t = TEXT(*Int);
  t.HideCursor();
  t.FGColor = FG;
  t.BGColor = BG;
  const auto lines = utils::SplitLines(utils::Unescape(kBanner));
  for (size_t i = 0; i < lines.size(); ++i) {
    t.GotoXY(11, static_cast<int64_t>(i) + 1);
    t.PutStr(lines[i]);
  }
}

void PatternDeck::DrawTrackStatusDisplay() {
  if (!refresh) return;
  auto& t = TEXT(*Int);
  t.HideCursor();
  t.FGColor = FG;
  t.BGColor = BG;
  t.Font = W_HALF_H_HALF;
  t.Shade = 0;
  const int e = Song->PatternListIndex;
  // An index outside the list is shown like an empty entry, as "-01", instead of reading past the
  // array.
  const int entry = e >= 0 && e < tracker::MaxSongPatternList ? Song->PatternList[e] : -1;
  const int row = Song->CurrentPatternPos().second;
  // The spaces after each value wipe what a longer one left, as when "-01" turns into "05". Values
  // are in hex, so a tempo of 120 reads 78.
  const std::string lines[] = {
      " Pattern    : " + Hex2(entry) + " " + (ReadOnlyTrack ? "(read-only)" : "           ") +
          "\r\n",
      " Pattern Pos: " + Hex2(row) + "  \r\n",
      " Volume     : " + Hex2(Volume) + "  \r\n",
      " Instrument : " + Hex2(Inst) + "  \r\n",
      " Octave     : " + Hex2(Octave) + "  \r\n",
      " Tempo      : " + Hex2(Song->Tempo) + "  \r\n",
  };
  for (int i = 0; i < 6; ++i) {
    t.GotoXY(10, 6 + i);
    t.PutStr(lines[i]);
  }
}

void PatternDeck::DrawInstrumentDisplay() {
  if (!refresh) return;
  auto& t = TEXT(*Int);
  t.HideCursor();
  t.FGColor = FG;
  t.BGColor = BG;
  t.Font = W_HALF_H_HALF;
  // The reference below may bind to this local, so it has to live until the lines are built.
  t.Shade = 0;
  // A song may lack the instrument: its fields show empty.
  const tracker::TInstrument empty;
  const tracker::TInstrument& in = Instrument() ? *Instrument() : empty;
  const auto& v = in.Voice;
  const std::string lines[] = {
      " Instrument  : " + Hex2(Inst) + "   \r\n ",  fmt::format(" Name        : {:<12}  ", in.Name),
      " Amplitude   : " + Hex2(v.Amplitude) + "  ", " Tone On     : " + Bool5(v.UseTone) + "  ",
      " Noise On    : " + Bool5(v.UseNoise) + "  ", " Noise Freq. : " + Hex2(v.NoisePeriod) + "  ",
      " Use Env     : " + Bool5(v.UseEnv) + "  ",   " Env Coarse. : " + Hex2(v.EnvCoarse) + "  ",
      " Env Fine    : " + Hex2(v.EnvFine) + "  ",   " Env Shape   : " + Hex2(v.EnvShape) + "  ",
  };
  for (int i = 0; i < 10; ++i) {
    t.GotoXY(50, 6 + i);
    t.PutStr(lines[i]);
  }
  if (ctx == ctxInstEdit) {
    // Labels are 15 characters wide, so values start at column 65. Parameter 0 is the name on row
    // 7, and parameter 8 the envelope shape on row 15.
    t.GotoXY(65, 7 + InstParam_);
    t.ShowCursor();
  }
}

void PatternDeck::DrawSongEditDisplay() {
  if (!refresh) return;
  auto& t = TEXT(*Int);
  t.HideCursor();
  viewPLIndex = Song->PatternListIndex;
  // An entry takes two columns. The offset then moves just far enough to show the current entry:
  // with 20 slots and offset 0, entry 25 scrolls to offset 6, showing 6 to 25.
  const int slots = sW / 2;
  while (viewPLIndex < slXOffset && slXOffset > 0) --slXOffset;
  while (viewPLIndex > slXOffset + slots - 1) ++slXOffset;
  t.Font = W_HALF_H_HALF;
  t.Shade = 0;
  t.GotoXY(sX, sY);
  t.FGColor = FG;
  t.BGColor = BG;
  t.PutStr("Song: ");
  if (SongParam_ == spName) {
    t.FGColor = BG;
    t.BGColor = FG;
  }
  t.PutStr(fmt::format("{:<40}", Song->Name));
  t.GotoXY(sX, sY + 1);
  for (int i = 0; i < slots; ++i) {
    const int e = slXOffset + i;
    const int v = e >= 0 && e < tracker::MaxSongPatternList ? Song->PatternList[e] : -1;
    // Parity follows the entry's index, not its place on screen, so an entry keeps its colours
    // while the list scrolls.
    const bool even = e % 2 == 0;
    int shade = e == viewPLIndex ? 0 : 2;
    if (v == -1) {
      // Empty entries are two shades further on than filled ones: 2 when current, otherwise 4.
      t.Shade = shade + 2;
      t.FGColor = even ? InvalidFG : InvalidBG;
      t.BGColor = even ? InvalidBG : InvalidFG;
      t.PutStr("--");
    } else {
      t.Shade = shade;
      t.FGColor = even ? TrackFG : TrackFGAlt;
      t.BGColor = even ? TrackBG : TrackBGAlt;
      t.PutStr(Hex2(v));
    }
  }
  t.Shade = 0;
  t.FGColor = FG;
  t.BGColor = BG;
  t.PutStr(" ");
  if (ctx == ctxSongEdit) {
    if (SongParam_ == spList) {
      // Continuing with entry 25 at offset 6, sub-index 1 lands 39 columns from the left edge.
      t.GotoXY(sX + 2 * (viewPLIndex - slXOffset) + viewPLSubIndex, sY + 1);
    } else {
      // Six is the width of "Song: ", so the cursor stands just behind the name.
      t.GotoXY(sX + 6 + static_cast<int64_t>(Song->Name.size()), sY);
    }
  }
  t.ShowCursor();
}

void PatternDeck::DrawPatternDisplay() {
  if (!refresh) return;
  auto& t = TEXT(*Int);
  t.HideCursor();
  const bool hc = settings::HighContrastUI.load();
  const int half = pH / 2;
  // The current row stays here and the pattern scrolls past it. With pH 20 the centre is 9, so at
  // row 0 the nine lines above stay blank.
  const int centre = half - 1;
  auto [pattern, current] = Song->CurrentPatternPos();
  for (int r = 0; r < pH; ++r) {
    const int n = current + r - centre;
    // The centre row uses the taller font and fills two lines, so the rows below it move down by
    // one.
    const int y = r <= centre ? pY + r : pY + r + 1;
    const bool mid = r == centre;
    t.GotoXY(pX - 2, y);
    t.FGColor = FG;
    t.BGColor = BG;
    t.Shade = 0;
    t.Font = mid ? W_HALF_H_NORMAL : W_HALF_H_HALF;
    t.PutStr(n >= 0 && n < 64 ? Hex2(n) : "  ");
    for (int tr = 0; tr < tracker::MaxPatternTracks; ++tr) {
      t.GotoXY(pX + 10 * tr, y);
      const bool odd = tr % 2 == 1;
      int shade = 0;
      if (mid) {
        t.BGColor = 0;
        t.Font = W_HALF_H_NORMAL;
      } else {
        t.BGColor = odd ? TrackBGAlt : TrackBG;
        shade = hc ? r % 2 : 0;
        t.Font = W_HALF_H_HALF;
      }
      // Replaces the stripe shade, so a disabled track looks the same on odd and even lines.
      if (Song->TrackDisabled[tr]) shade = 5;
      if (!pattern) {
        t.BGColor = odd ? InvalidFG : InvalidBG;
        t.Shade = shade;
        t.PutStr("          ");
        continue;
      }
      if (n < 0 || n >= 64) {
        t.Shade = 6;
        t.PutStr("          ");
        continue;
      }
      // Marks every fourth row, on disabled tracks too, where 5 becomes 6.
      if (n % 4 == 0) ++shade;
      t.Shade = shade;
      const tracker::TTrack* track = pattern->Tracks[tr].get();
      // Tracks and cells may be null; both are drawn as a default note, and nothing is created in
      // the song.
      const tracker::TNote* cell = track ? track->Notes[n].get() : nullptr;
      const tracker::TNote note = cell ? *cell : tracker::TNote{};
      // In high contrast odd tracks have background 15, so their text must be 0. The centre row is
      // left out because its background is 0.
      const bool dark = odd && !mid && hc;
      t.FGColor = dark ? 0 : NoteFG;
      t.PutStr(note.StringNote());
      t.FGColor = dark ? 0 : NoteInstFG;
      t.PutStr(note.StringInstrument());
      t.FGColor = dark ? 0 : NoteVolFG;
      t.PutStr(note.StringVolume());
      t.FGColor = dark ? 0 : NoteCmdFG;
      t.PutStr(note.StringCommand());
      t.FGColor = TrackFG;
    }
  }
  // Each track is ten columns wide: track 2 with sub-position 4 puts the cursor at pX + 24.
  if (ctx == ctxTrackEdit) t.GotoXY(pX + 10 * cTrack + cTrackSub, pY + centre);
  t.Shade = 0;
  t.ShowCursor();
}

}  // namespace gq::patterndeck
