/*
 * Implements the Logo words that read and change colours and shades of the text screen, the
 * turtle's pen and fill, and the background. Handlers fetch the text screen, layer, turtle or
 * world they work on, bring the number into range and then store it or return a token. Logo
 * programs mostly see colour channels as percentages while palettes hold bytes, so the two
 * conversion helpers sit between them. BindColourPrimitives connects the words to this code;
 * several words share one handler, which tells them apart by name.
 */
#include "core/dialect/logo/prims/printing/colour_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/console/console_support.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/world/vector_buffer.h"
#include "random/thread_random.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

int64_t RandomColourNumber(int64_t low, int64_t high) { return random::ThreadRandomIn(low, high); }

// The remainder of n by size, never negative; size above 0.
int64_t Wrap(int64_t n, int64_t size) {
  // The C++ remainder takes the sign of n: -1 % 16 is -1, which the next line turns into 15.
  const int64_t r = n % size;
  return r < 0 ? r + size : r;
}

// Expects 0 to 100, which GetRGBColor guarantees for its results. The fraction is cut off: 100
// gives 255 and 50 gives 127.
uint8_t PercentToByte(int64_t p) {
  return static_cast<uint8_t>(static_cast<double>(p) / 100.0 * 255.0);
}
// Cuts off the fraction as well, so a value can come back one lower: 50 is stored as 127 and reads
// as 49.
int64_t ByteToPercent(uint8_t b) {
  return static_cast<int64_t>(static_cast<double>(b) / 255.0 * 100.0);
}

TokenPtr PercentTriple(const types::VideoColor& c) {
  return ListOfInts(
      {ByteToPercent(c.Red.Load()), ByteToPercent(c.Green.Load()), ByteToPercent(c.Blue.Load())});
}

// Null when the driver has no machine or the layer is not found, so callers test the result before
// using it. The flag chooses between the graphics layers and the text layers.
interfaces::LayerPtr Layer(LogoDriver& d, const char* id, bool graphics) {
  if (!EntOf(d)) return nullptr;
  return graphics ? apple2helpers::GETGFX(*EntOf(d), id) : apple2helpers::GETHUD(*EntOf(d), id);
}

// setbg and its names (Mode empty), settextbackground ("textbg"), settextforeground ("textfg").
class StandardCommandSETBG : public dialect::Command, public LegacyCommand {
 public:
  explicit StandardCommandSETBG(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    if (!value) return Fail("I NEED A VALUE");
    const int64_t n = value->AsInteger();
    if (Mode.empty()) {
      const auto vctr = Layer(d, "VCTR", true);
      const int size = vctr ? vctr->GetPaletteSize() : 0;
      // Without a vector layer or with an empty palette the command does nothing and still
      // succeeds. The check also keeps Wrap from dividing by zero.
      if (size <= 0) return 0;
      // Any number selects a colour: with 16 of them, 18 gives colour 2 and -1 gives colour 15.
      const auto c = vctr->GetPaletteColor(static_cast<int>(Wrap(n, size)));
      if (c)
        ServicesOf(d).World->SetBGColor(
            {c->Red.Load(), c->Green.Load(), c->Blue.Load(), c->Alpha.Load()});
      return 0;
    }
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    const auto layer = apple2helpers::GetSelectedHUD(*EntOf(d));
    // An empty palette counts as one colour, so that the remainder below has a divisor; without a
    // selected layer 16 colours are assumed.
    const int64_t size = layer ? std::max(layer->GetPaletteSize(), 1) : 16;
    const auto colour = static_cast<uint64_t>(n % size);
    if (Mode == "textbg")
      (*text)->BGColor = colour;
    else
      (*text)->FGColor = colour;
    (*text)->Repos();
    return 0;
  }
};

class StandardCommandSETTEXTCOLOR : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    // Both items are tested before they are read further down. The first becomes the text colour
    // and the second the background, each reduced modulo 16, so 17 means colour 1.
    if (!IsListToken(value) || !value->List || value->List->Size() != 2 || !value->List->Get(0) ||
        !value->List->Get(1))
      return Fail("I NEED 2 VALUES");
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    (*text)->FGColor = static_cast<uint64_t>(value->List->Get(0)->AsInteger() % 16);
    (*text)->BGColor = static_cast<uint64_t>(value->List->Get(1)->AsInteger() % 16);
    (*text)->Repos();
    return 0;
  }
};

// definecolor (Mode 1, the current turtle's palette) and definetextcolor (Mode 0, the text
// layer's palette).
class StandardCommandDEFINECOLOR : public dialect::Command, public LegacyCommand {
 public:
  explicit StandardCommandDEFINECOLOR(int64_t mode) : Mode(mode) {}
  const int64_t Mode;
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    // Only the first item is tested for null here; GetRGBColor refuses a null second one itself.
    if (!IsListToken(value) || !value->List || value->List->Size() != 2 || !value->List->Get(0))
      return Fail("EXPECT 2 ARGUMENTS");
    const int64_t index = value->List->Get(0)->AsInteger();
    auto rgb = GetRGBColor(value->List->Get(1));
    if (!rgb) return std::unexpected(rgb.error());
    uint8_t bytes[3];
    // GetRGBColor returns percentages for both notations, so a hex part also takes the way through
    // percent: 80 is 128, becomes 50 percent and is stored as 127.
    for (int i = 0; i < 3; ++i) bytes[i] = PercentToByte((*rgb)->List->Get(i)->AsInteger());
    // Colours 0 and 15 stay what they are.
    if (index == 0 || index == 15) return 0;
    if (Mode == 0) {
      const auto text = Layer(d, "TEXT", false);
      const int size = text ? text->GetPaletteSize() : 0;
      if (size <= 0) return 0;
      // A negative index counts from the end of the palette (-1 is the last colour).
      const auto item = static_cast<int>(Wrap(index, size));
      // Tested again because wrapping can land on the fixed colours: in a palette of 16, the
      // indexes 16 and -16 become 0 and -1 becomes 15.
      if (item == 0 || item == 15) return 0;
      // The change is made in a local palette and reaches the layer only through SetPalette.
      types::VideoPalette palette = text->GetPalette();
      palette.SetColor(item,
                       std::make_shared<types::VideoColor>(bytes[0], bytes[1], bytes[2], 255));
      text->SetPalette(palette);
      return 0;
    }
    // The turtle's palette gets the index as it was given, without the wrapping used for the text
    // layer.
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    if (auto s = types::motion::DefineColor(**t, index, bytes[0], bytes[1], bytes[2], 255); !s)
      return std::unexpected(s.error());
    (void)RenderFor(**t);
    return 0;
  }
};

// showcolors, sc: the sixteen colours straight into the text screen.
class StandardCommandCOLORS : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    auto text = ConsoleText(d);
    if (!text) return std::unexpected(text.error());
    types::WideTextBuffer& s = **text;
    // Both colours are kept, because the loop overwrites them for every number it prints.
    const uint64_t fg = s.FGColor.load();
    const uint64_t bg = s.BGColor.load();
    s.PutStr("Cols: [");
    for (int i = 0; i < 16; ++i) {
      s.BGColor = static_cast<uint64_t>(i);
      // Numbers 0 to 9 are written in colour 15 and numbers 10 to 15 in colour 0, so that text and
      // background never have the same colour.
      s.FGColor = i <= 9 ? 15 : 0;
      // Padding to two characters makes all sixteen fields equally wide.
      s.PutStr(fmt::format("{:<2}", i));
    }
    // Restored before the closing bracket, which therefore appears in the user's own colours.
    s.FGColor = fg;
    s.BGColor = bg;
    s.PutStr("]");
    s.CR();
    s.LF();
    s.Repos();
    return 0;
  }
};

Result<TokenPtr> TextColourQuery(LogoDriver& d, types::Turtle*, const std::string& name,
                                 const types::TokenList&, const types::TokenList&) {
  auto text = TextLayerScreen(d);
  if (!text) return std::unexpected(text.error());
  const auto fg = static_cast<int64_t>((*text)->FGColor.load());
  const auto bg = static_cast<int64_t>((*text)->BGColor.load());
  if (name == "textforegound") return IntToken(fg);
  if (name == "textbackground") return IntToken(bg);
  if (name == "textshade") return IntToken(static_cast<int64_t>((*text)->Shade.load()));
  // Reached by a name that matches none of the three above, such as textcolor. The pair has the
  // order that StandardCommandSETTEXTCOLOR takes, text colour first.
  return ListOfInts({fg, bg});
}

Result<TokenPtr> TextShadeHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                  const types::TokenList&, const types::TokenList& right) {
  auto text = ConsoleText(d);
  if (!text) return std::unexpected(text.error());
  // Drawn for every call and replaced when the name is a setting one, so all other names that lead
  // here give a random shade. A setting call without a value stores 0.
  int64_t shade = RandomColourNumber(0, 15);
  if (name == "settextshade" || name == "setts") {
    const TokenPtr value = OneValue(right);
    shade = value ? value->AsInteger() : 0;
  }
  (*text)->Shade = static_cast<uint64_t>(shade);
  return TokenPtr{};
}

Result<TokenPtr> ColourHandler(LogoDriver& d, types::Turtle*, const std::string&,
                               const types::TokenList&, const types::TokenList& right) {
  const TokenPtr value = OneValue(right);
  // A missing value becomes -1 and so fails the range test below.
  const int64_t n = value ? value->AsInteger() : -1;
  if (n < 0 || n > 63) return Fail("INVALID COLOR");
  const auto vctr = Layer(d, "VCTR", true);
  const int size = vctr ? vctr->GetPaletteSize() : 0;
  if (size <= 0) return Fail("INVALID COLOR");
  // Numbers up to 63 are accepted whatever the palette size and wrap around it: with 16 colours,
  // 20 returns colour 4.
  const auto c = vctr->GetPaletteColor(static_cast<int>(n % size));
  if (!c) return Fail("INVALID COLOR");
  return PercentTriple(*c);
}

Result<TokenPtr> ColoursHandler(LogoDriver& d, types::Turtle* handed, const std::string&,
                                const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  std::vector<TokenPtr> items;
  // Empty entries are left out, so a colour's place in the result equals its palette index only if
  // no entry before it is empty.
  for (const auto& c : types::motion::Palette(*(*t)).Entries())
    if (c) items.push_back(PercentTriple(*c));
  return ListOfTokens(items);
}

Result<TokenPtr> DefineColoursHandler(LogoDriver& d, types::Turtle* handed, const std::string&,
                                      const types::TokenList&, const types::TokenList& right) {
  const TokenPtr value = OneValue(right);
  if (!IsListToken(value) || !value->List) return Fail("list expected");
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // A reference to the turtle's own palette, so each SetColor below takes effect at once.
  types::VideoPalette& palette = types::motion::Palette(*(*t));
  const int64_t items = value->List->Size();
  // List items and palette entries advance together, so the position in the list is the palette
  // index. A short list leaves the remaining colours alone, and surplus items are ignored.
  for (int i = 0, next = 0; i < palette.Size(); ++i) {
    if (next >= items) break;
    const TokenPtr item = value->List->Get(next++);
    // The items for colours 0 and 15 are used up but not looked at, so they can hold anything;
    // they must be present to keep the later ones in place.
    if (i == 0 || i == 15) continue;
    // An error here ends the loop; colours set from earlier items keep their new values.
    if (!IsListToken(item) || !item->List || item->List->Size() != 3)
      return Fail("color does not have 3 values");
    uint8_t b[3];
    for (int k = 0; k < 3; ++k) {
      const auto& v = item->List->Get(k);
      // These are byte values, not percentages as in definecolor. Only the low eight bits count:
      // 256 becomes 0 and -1 becomes 255; a missing number is 0.
      b[k] = static_cast<uint8_t>((v ? v->AsInteger() : 0) & 0xFF);
    }
    // The entry keeps its alpha; a place that was empty gets 255.
    const auto old = palette.Get(i);
    palette.SetColor(
        i, std::make_shared<types::VideoColor>(b[0], b[1], b[2], old ? old->Alpha.Load() : 255));
  }
  return TokenPtr{};
}

Result<TokenPtr> ListColoursHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  // A driver without a machine is an error, while a missing layer below just prints nothing.
  if (!EntOf(d)) return Fail("no console");
  const auto vctr = Layer(d, "VCTR", true);
  if (!vctr) return TokenPtr{};
  const types::VideoPalette palette = vctr->GetPalette();
  std::string out;
  int i = 0;
  for (const auto& c : palette.Entries()) {
    if (c)
      out += fmt::format("{}) [{} {} {}]\r\n", i, ByteToPercent(c->Red.Load()),
                         ByteToPercent(c->Green.Load()), ByteToPercent(c->Blue.Load()));
    // Also counts empty entries, so the printed number remains the palette index.
    ++i;
  }
  EntOf(d)->PutStr(out);
  return TokenPtr{};
}

// penshade, fillshade, penopacity, fillopacity: from the pen state of the turtle's last render.
Result<TokenPtr> PenQuery(LogoDriver& d, types::Turtle* handed, const std::string& name,
                          const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  types::Turtle& turtle = **t;
  // Held until the function returns, so the pen state is read under the turtle's lock.
  std::lock_guard lock(types::id::Lock(turtle));
  if (name == "penshade" || name == "psh") return IntToken(types::motion::GetPenShade(turtle));
  if (name == "fillshade" || name == "fsh") return IntToken(types::motion::GetFillShade(turtle));
  if (name == "penopacity") return IntToken(types::motion::GetPenOpacity(turtle));
  if (name == "fillopacity") return IntToken(types::motion::GetFillOpacity(turtle));
  if (name == "gradientp")
    return types::NewToken(TokenType::BOOLEAN,
                           types::motion::LastPenState(turtle).MultiColor ? "TRUE" : "FALSE");
  return TokenPtr{};
}

// setpenshade, setfillshade and their random forms.
Result<TokenPtr> PenShadeHandler(LogoDriver& d, types::Turtle* handed, const std::string& name,
                                 const types::TokenList&, const types::TokenList& right) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  types::Turtle& turtle = **t;
  // Any name not listed here acts on the fill shade.
  const bool pen = name == "setpenshade" || name == "setps" || name == "sps" ||
                   name == "randompenshade" || name == "randps" || name == "rps";
  const bool random = name.starts_with("rand") || name == "rps" || name == "rfs";
  int64_t n = 0;
  // The recorded command carries [setpenshade n] (or setfillshade) as its source; the context
  // is read while the command is recorded and cleared after it.
  types::TokenList ctx;
  if (random) {
    // Random shades stay within -12 to 12, although a shade can be set from -15 to 15.
    n = RandomColourNumber(-12, 12);
    ctx.Push(IntToken(n));
    ServicesOf(d).World->SetPendingCtx(types::id::Name(turtle),
                                       pen ? "setpenshade" : "setfillshade", &ctx);
  } else {
    const TokenPtr value = OneValue(right);
    n = value ? value->AsInteger() : 0;
  }
  // Clamped while still 64 bits wide, so that a huge number ends at 15 instead of being cut to an
  // arbitrary 32-bit value; 40 becomes 15 and -40 becomes -15.
  const auto shade = static_cast<int32_t>(std::clamp<int64_t>(n, -15, 15));
  if (pen)
    types::motion::SetPenShade(turtle, shade);
  else
    types::motion::SetFillShade(turtle, shade);
  // The context was handed over by address and is local to this function, so it has to be
  // withdrawn before the return, but only after the shade has been set.
  if (random) ServicesOf(d).World->SetPendingCtx(types::id::Name(turtle), "", nullptr);
  (void)RenderFor(turtle);
  return TokenPtr{};
}

Result<TokenPtr> GradientHandler(LogoDriver& d, types::Turtle* handed, const std::string& name,
                                 const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  // The word gradient switches it on; any other name that leads here switches it off.
  types::motion::SetMultiColor(**t, name == "gradient");
  return TokenPtr{};
}

Result<TokenPtr> SwapColoursHandler(LogoDriver& d, types::Turtle* handed, const std::string&,
                                    const types::TokenList&, const types::TokenList&) {
  auto t = CallTurtle(d, handed);
  if (!t) return std::unexpected(t.error());
  types::motion::SwapColors(**t);
  (void)RenderFor(**t);
  return TokenPtr{};
}

Result<TokenPtr> BackgroundShadeHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                        const types::TokenList&, const types::TokenList& right) {
  // The world can be null: reading then gives 0 and setting does nothing.
  const auto world = types::VBuffer();
  if (name == "backgroundshade")
    return IntToken(world ? BackgroundShadeOf(world->GetBGShade()) : 0);
  // The random shade is the default and is replaced below for the setting names, where a missing
  // value means 0.
  int64_t n = RandomColourNumber(-15, 15);
  if (name == "setbackgroundshade" || name == "setbs" || name == "sbs") {
    const TokenPtr value = OneValue(right);
    n = value ? value->AsInteger() : 0;
  }
  if (world) world->SetBGShade(BackgroundShadeByte(n));
  return TokenPtr{};
}

}  // namespace

// Accepts a list of three percentages or a text colour code and returns three percentages from 0
// to 100 in either case, so callers need no further range check. A null token is an error.
Result<TokenPtr> GetRGBColor(const TokenPtr& token) {
  if (!token) return Fail("Invalid color");
  int64_t rgb[3];
  if (IsListToken(token)) {
    if (!token->List || token->List->Size() != 3) return Fail("expect list of 3");
    for (int i = 0; i < 3; ++i) {
      const auto& item = token->List->Get(i);
      // List items outside the range are clamped, 120 to 100 and -5 to 0, and a missing item
      // counts as 0.
      rgb[i] = std::clamp<int64_t>(item ? item->AsInteger() : 0, 0, 100);
    }
  } else {
    std::string r, g, b;
    if (!RE2::FullMatch(std::string(token->Content), reColCode(), &r, &g, &b))
      return Fail("Invalid color");
    const std::string* parts[3] = {&r, &g, &b};
    for (int i = 0; i < 3; ++i)
      rgb[i] = ByteToPercent(static_cast<uint8_t>(std::stoi(*parts[i], nullptr, 16)));
  }
  return ListOfInts({rgb[0], rgb[1], rgb[2]});
}

// Moves values from the range 0 to curmax to the range 0 to newmax, rounding down: 50 with maxima
// 100 and 255 gives 127. curmax must not be 0.
std::vector<double> rescaleFloat64ListT(const std::vector<double>& values, double curmax,
                                        double newmax) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(std::floor(v / curmax * newmax));
  return out;
}

// Packs a shade as sign and magnitude: bit 0x80 marks a negative one and the low bits hold the
// size modulo 17. So -5 becomes 133, 20 becomes 3, and -17 becomes 128, a negative zero.
int64_t BackgroundShadeByte(int64_t shade) {
  if (shade < 0) {
    // The magnitude as unsigned, so that the most negative number has one.
    const uint64_t magnitude = 0 - static_cast<uint64_t>(shade);
    return static_cast<int64_t>(magnitude % 17) | 0x80;
  }
  return shade % 17;
}

// Undoes the packing: 133 has the sign bit, its low seven bits are 5, and the result is -5. The
// negative zero 128 reads as 0.
int64_t BackgroundShadeOf(int64_t stored) {
  return (stored & 0x80) != 0 ? -(stored & 0x7F) : stored;
}

// Registers command classes under their class name, to be built from a table row, and plain
// handlers under their word. A handler that serves several words must know each of them by name,
// so a new key in a loop may also need a new comparison in the handler.
void BindColourPrimitives(PrimitiveBindings& b) {
  b.CommandClass("StandardCommandSETBG",
                 [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                   // The row's mode text decides which of the three colours the command sets; an
                   // empty one means the graphics background.
                   return std::make_shared<StandardCommandSETBG>(std::string(row.Mode));
                 })
      .CommandClass("StandardCommandSETTEXTCOLOR", MakeCommandOf<StandardCommandSETTEXTCOLOR>)
      .CommandClass(
          "StandardCommandDEFINECOLOR",
          [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
            // The row's number chooses the palette: 0 for the text layer, anything else for the
            // turtle.
            return std::make_shared<StandardCommandDEFINECOLOR>(static_cast<int64_t>(row.Number));
          })
      .CommandClass("StandardCommandCOLORS", MakeCommandOf<StandardCommandCOLORS>);
  for (const char* key : {"textforegound", "textbackground", "textcolor", "textshade"})
    b.Plain(key, TextColourQuery);
  for (const char* key : {"settextshade", "randomtextshade"}) b.Plain(key, TextShadeHandler);
  for (const char* key : {"penshade", "fillshade", "penopacity", "fillopacity", "gradientp"})
    b.Plain(key, PenQuery);
  for (const char* key : {"setpenshade", "setfillshade", "randompenshade", "randomfillshade"})
    b.Plain(key, PenShadeHandler);
  for (const char* key : {"setbackgroundshade", "randombackgroundshade", "backgroundshade"})
    b.Plain(key, BackgroundShadeHandler);
  b.Plain("color", ColourHandler)
      .Plain("colors", ColoursHandler)
      .Plain("definecolors", DefineColoursHandler)
      .Plain("listcolors", ListColoursHandler)
      .Plain("gradient", GradientHandler)
      .Plain("swapcolors", SwapColoursHandler);
}

}  // namespace gq::logo
