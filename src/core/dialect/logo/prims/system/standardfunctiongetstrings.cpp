// The small reporters of one function class: the console history, the current turtle's track,
// view, model, tags, space and pen settings, the camera turtle, stickers and overlays, the text
// window, the title and working folder, the plots, primitives and logoroutines, a few number and
// word reporters and the music tempos. Every mode asks for the current turtle first.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/system/system_queries.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/overlays.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_command.h"
#include "core/types/turtle/turtle_world.h"
#include "files/users.h"

namespace gq::logo {
namespace getstrings {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using types::Turtle;

TokenPtr Word(const std::string& text) { return types::NewToken(TokenType::IDENTIFIER, text); }
TokenPtr Bool(bool b) { return types::NewBoolToken(b); }
TokenPtr EmptyList() { return ListOfTokens({}); }

// A list token holding the tokens themselves (they are fresh).
TokenPtr ListOwning(std::vector<TokenPtr> items) {
  auto list = types::NewToken(TokenType::LIST, "");
  list->List = types::NewTokenList();
  for (auto& t : items) list->List->Push(std::move(t));
  return list;
}

TokenPtr ListOf(const types::TokenListPtr& tokens) {
  return ListOfTokens(tokens ? tokens->Content : std::vector<TokenPtr>{});
}

// The code points of a UTF-8 text, each as its bytes.
std::vector<std::string> CodePoints(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t j = i + 1;
    while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

TokenPtr LeadingTrailing(int64_t count, const TokenPtr& thing, bool leading) {
  if (count < 1) return EmptyList();
  if (thing && thing->Type == TokenType::LIST) {
    const auto& items = thing->List ? thing->List->Content : std::vector<TokenPtr>{};
    const size_t n = std::min(items.size(), static_cast<size_t>(count));
    std::vector<TokenPtr> kept(leading ? items.begin() : items.end() - static_cast<ptrdiff_t>(n),
                               leading ? items.begin() + static_cast<ptrdiff_t>(n) : items.end());
    return ListOfTokens(kept);
  }
  const auto cps = CodePoints(thing ? thing->Content : std::string());
  const size_t n = std::min(cps.size(), static_cast<size_t>(count));
  std::string out;
  const size_t from = leading ? 0 : cps.size() - n;
  for (size_t i = from; i < from + n; ++i) out += cps[i];
  return Word(out);
}

}  // namespace getstrings

double TruncatePlaces(double value, int64_t places) {
  if (places < 0) return 0;
  if (!std::isfinite(value) || value == 0) return value;
  // Past 17 significant digits a double keeps every decimal it has, so the value answers itself;
  // that also bounds the text formatted below.
  const int64_t exponent = static_cast<int64_t>(std::floor(std::log10(std::fabs(value))));
  // Compared without adding, so that the largest count of places cannot overflow.
  if (places >= std::numeric_limits<double>::max_digits10 - exponent) return value;
  char buf[400];
  const int len = std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(places), value);
  if (len <= 0 || static_cast<size_t>(len) >= sizeof buf) return value;
  return std::strtod(buf, nullptr);
}

std::vector<std::string> Builtins(LogoDriver& d) {
  std::vector<std::string> out;
  out.reserve(CommandTableOf(d).size());
  for (const auto& [key, spec] : CommandTableOf(d)) out.push_back(key);
  std::sort(out.begin(), out.end());
  return out;
}

namespace getstrings {

const char* CoroutineStateWord(const CoroutineInfo& c) {
  if (c.State == "created") return "created";
  if (c.State == "running") return c.DriverPaused ? "suspended" : "running";
  if (c.State == "paused") return "suspended";
  if (c.State == "dying") return "stopping";
  if (c.State == "dead") return "stopped";
  if (c.State == "error") return "error";
  return "unknown";
}

class StandardFunctionGETSTRINGS : public dialect::CoreFunction, public LegacyFunction {
 public:
  explicit StandardFunctionGETSTRINGS(std::string mode) : Mode(std::move(mode)) {
    Name = "GETSTRINGS";
    MinParams = FuncArgMin(Mode);
    MaxParams = FuncArgMax(Mode);
  }
  std::string Mode;

  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, Turtle*, types::TokenListPtr inputs,
                         const std::string&) override {
    if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
    std::vector<TokenPtr> in = Stack ? Stack->Content : std::vector<TokenPtr>{};
    Stack = types::NewTokenList();
    const std::string name = GetTurtle(d);
    const TurtleLookup found = ServicesOf(d).World->Lookup(name);
    if (!found.Live) return Fail("no such turtle");
    auto out = Answer(d, name, found.Turtle, in);
    if (!out) return std::unexpected(out.error());
    Stack->Push(*out);
    return {};
  }
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }

 private:
  static TokenPtr At(const std::vector<TokenPtr>& in, size_t i) {
    return i < in.size() ? in[i] : nullptr;
  }
  static int64_t IntAt(const std::vector<TokenPtr>& in, size_t i) {
    auto t = At(in, i);
    return t ? t->AsInteger() : 0;
  }
  static double RealAt(const std::vector<TokenPtr>& in, size_t i) {
    auto t = At(in, i);
    return t ? t->AsExtended() : 0;
  }
  static std::string TextAt(const std::vector<TokenPtr>& in, size_t i) {
    auto t = At(in, i);
    return t ? t->Content : std::string();
  }

  Result<TokenPtr> History(LogoDriver& d, const std::vector<TokenPtr>& in) {
    const int64_t n = IntAt(in, 0);
    if (!EntOf(d) || n < 1) return EmptyList();
    if (Mode == "historyitem") {
      if (n > EntOf(d)->HistoryCount()) return EmptyList();
      auto parsed = ParseText(d, EntOf(d)->HistoryLatestItem(n));
      if (!parsed) return std::unexpected(parsed.error());
      return ListOf(*parsed);
    }
    std::vector<TokenPtr> lines;
    for (const auto& line : EntOf(d)->HistoryLastN(n)) {
      auto parsed = ParseText(d, line);
      if (!parsed) return std::unexpected(parsed.error());
      lines.push_back(ListOf(*parsed));
    }
    return ListOwning(std::move(lines));
  }

  Result<TokenPtr> Workers(LogoDriver& d, const std::string& turtle) {
    auto routines = ServicesOf(d).Host->ListCoroutines(d);
    std::sort(routines.begin(), routines.end(),
              [](const auto& a, const auto& b) { return a.Id < b.Id; });
    const bool system = types::LowerCase(turtle).starts_with("system");
    std::vector<TokenPtr> rows;
    for (const auto& c : routines) {
      if (c.System && !system) continue;
      rows.push_back(
          ListOwning({Word(c.Id), Word(c.Turtle), Word(CoroutineStateWord(c)), ListOf(c.Command)}));
    }
    return ListOwning(std::move(rows));
  }

  Result<TokenPtr> TurtleAnswer(const std::string& turtle, Turtle& t,
                                const std::vector<TokenPtr>& in) {
    if (Mode == "trackcount") return IntToken(t.TrackSize());
    if (Mode == "trackitem") {
      auto item = t.TrackLatestItem(IntAt(in, 0));
      return item ? ListOf(item) : EmptyList();
    }
    std::lock_guard lock(t.tm);
    if (Mode == "near") return Float64Token(t.LastNear);
    if (Mode == "far") return Float64Token(t.LastFar);
    if (Mode == "fov") return Float64Token(t.LastFOV);
    if (Mode == "zoom") return Float64Token(100 * t.LastZoom);
    if (Mode == "model") return Word(t.TurtleDefinition ? t.TurtleDefinition->Name : std::string());
    if (Mode == "space") return Word(t.Space);
    if (Mode == "sphereiterations") return IntToken(t.LastPenState.SphereIters);
    if (Mode == "spheroidaxis") return IntToken(t.LastPenState.SpheroidAxis);
    if (Mode == "orientationorder") return Word(t.LastOrientation.OrientationOrder);
    if (Mode == "tags") {
      std::set<std::string> tags;
      for (const auto& c : t.Track) {
        if (c && !c->Tag.empty()) tags.insert(c->Tag);
      }
      return ListOfStrings({tags.begin(), tags.end()});
    }
    if (Mode == "tag") {
      const std::string tag = TextAt(in, 0);
      bool any = false;
      std::vector<TokenPtr> statements;
      for (const auto& c : t.Track) {
        if (!c || !types::EqualsFold(c->Tag.str(), tag)) continue;
        any = true;
        if (c->CmdCtx) statements.push_back(ListOf(c->CmdCtx));
      }
      if (!any) return std::unexpected(types::ErrNoSuchTag);
      return ListOwning(std::move(statements));
    }
    (void)turtle;
    return Fail("unimplemented call: " + Mode);
  }

  Result<TokenPtr> Answer(LogoDriver& d, const std::string& turtle,
                          const std::shared_ptr<Turtle>& t, const std::vector<TokenPtr>& in) {
    if (Mode == "historycount") return IntToken(EntOf(d) ? EntOf(d)->HistoryCount() : 0);
    if (Mode == "historyitem" || Mode == "historylist") return History(d, in);
    if (Mode == "view") return Word(ServicesOf(d).World->CameraTurtle());
    if (Mode == "viewp") return Bool(TextAt(in, 0) == ServicesOf(d).World->CameraTurtle());
    if (Mode == "modelp") return Bool(types::GetModelByName(TextAt(in, 0)).has_value());
    if (Mode == "stickerp") return Bool(settings::GetSticker(TextAt(in, 0)).second);
    if (Mode == "overlayp") return Bool(settings::GetOverlay(TextAt(in, 0)).second);
    if (Mode == "stickers") {
      std::vector<std::string> names;
      settings::ForEachSticker([&](const settings::StickerRef& s) { names.push_back(s->Name); });
      return ListOfStrings(names);
    }
    if (Mode == "textwindow") {
      if (!EntOf(d)) return ListOfInts({0, 0, 0, 0});
      const auto w = apple2helpers::GetRealWindow(*EntOf(d));
      return ListOfInts({w[0], w[1], w[2], w[3]});
    }
    if (Mode == "workspace") {
      auto users = files::USERS();
      auto user = users ? users->ActiveUser() : nullptr;
      return Word(user ? user->CurrentSpace().first : std::string());
    }
    if (Mode == "path") return Word(EntOf(d) ? EntOf(d)->GetWorkDir() : std::string());
    if (Mode == "grids") {
      auto grids = ServicesOf(d).World->ListGrids();
      std::sort(grids.begin(), grids.end());
      return ListOfStrings(grids);
    }
    if (Mode == "activities") return ListOfStrings(Builtins(d));
    if (Mode == "routines") return Workers(d, turtle);
    if (Mode == "oddp") return Bool(IntAt(in, 0) % 2 != 0);
    if (Mode == "evenp") return Bool(IntAt(in, 0) % 2 == 0);
    if (Mode == "clamp") {
      const double v = RealAt(in, 0), a = RealAt(in, 1), b = RealAt(in, 2);
      return Float64Token(std::min(std::max(a, b), std::max(std::min(a, b), v)));
    }
    if (Mode == "leading" || Mode == "trailing")
      return LeadingTrailing(IntAt(in, 0), At(in, 1), Mode == "leading");
    if (Mode == "truncate") return Float64Token(TruncatePlaces(RealAt(in, 0), IntAt(in, 1)));
    if (Mode == "longwordp") {
      auto v = At(in, 0);
      return Bool(v && v->Type == TokenType::IDENTIFIER &&
                  v->Content.find(' ') != std::string::npos);
    }
    if (Mode == "musicspeed") return IntToken(settings::DefaultMusicTempo.load());
    if (Mode == "notespeed") return IntToken(ServicesOf(d).Host->NoteTempo(d));
    if (Mode == "notesp") return Bool(ServicesOf(d).Host->NotesPlaying(d));
    if (!t) return Fail("no such turtle");
    return TurtleAnswer(turtle, *t, in);
  }
};

}  // namespace getstrings

void BindSystemQueries(PrimitiveBindings& b) {
  b.FunctionClass(
      "StandardFunctionGETSTRINGS",
      [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyFunctionPtr {
        return std::make_shared<getstrings::StandardFunctionGETSTRINGS>(std::string(row.Mode));
      });
}

}  // namespace gq::logo
