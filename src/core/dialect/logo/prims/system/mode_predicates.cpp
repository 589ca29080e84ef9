// The mode predicates: one truth value each about a mode of the calling turtle, the driver or
// the program. They read and change nothing.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/dialect/logo/exec/logo_scope.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/frontend/transcript.h"
#include "core/dialect/logo/prims/system/system_queries.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/types/lower_case.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/token.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_relations.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace modepredicates {

using types::TokenList;
using types::TokenPtr;
using types::Turtle;

// A driver without an entity uses slot 0, so the settings kept per slot can still be read.
int64_t SlotOf(LogoDriver& d) { return EntOf(d) ? EntOf(d)->GetMemIndex() : 0; }

// Answers of the program and the driver, which need no turtle.
std::optional<bool> ProgramMode(LogoDriver& d, const std::string& name, const TokenList& in) {
  // The names are tried in turn, and the first match answers. Settings that hold a negative, such
  // as NoDragSelect, NoEscape and LogoSuspendRender, are turned round, so true means that the
  // feature is on.
  if (name == "blocksp") return settings::BlockUIRunning[SlotOf(d)].load();
  if (name == "camcontrolp") return settings::LogoCameraControl[SlotOf(d)].load();
  if (name == "caseinsensitivep") return settings::CaseInsensitiveCompare.load();
  if (name == "dragselectp") return !settings::NoDragSelect.load();
  if (name == "escapep") return !settings::NoEscape.load();
  if (name == "keyclickp") return settings::KeyClick.Get().Enabled;
  if (name == "renderp") return !settings::LogoSuspendRender[SlotOf(d)].load();
  if (name == "transcriptp") return tsIsOpen();
  if (name == "debugp") {
    return DebugTraceOn(d);
  }
  if (name == "imagep") {
    // A missing or null input becomes the empty name, which is then looked up like any other.
    const std::string image = in.Size() > 0 && in.Get(0) ? in.Get(0)->Content : std::string();
    // The images the browser and the projects load live in the image store.
    if (ServicesOf(d).World->HasImage(image)) return true;
    // The store is asked for the name as given and then in lower case, so "Cat" also finds an
    // image stored as "cat". Without a store the answer is false.
    auto store = MEDIASTORE();
    return store && (store->ExistsImage(image) || store->ExistsImage(types::LowerCase(image)));
  }
  if (name == "osdp") {
    if (!EntOf(d)) return false;
    // A layer that is missing and one that is present but inactive both answer false.
    auto osd = apple2helpers::GETHUD(*EntOf(d), "OOSD");
    return osd && osd->GetActive();
  }
  if (name == "paperp") {
    // A missing layer or an empty palette is not paper mode.
    if (!EntOf(d)) return false;
    auto text = apple2helpers::GETHUD(*EntOf(d), "TEXT");
    if (!text) return false;
    const int size = text->GetPaletteSize();
    if (size <= 0) return false;
    // Paper mode is read from the red part of palette entry 0. The size test has to come first,
    // because a remainder by zero is undefined.
    auto colour = text->GetPaletteColor(0 % size);
    return colour && colour->Red.Load() == 255;
  }
  // No value means that the name is not one of these, which is different from an answer of false;
  // the handler then asks the turtle.
  return std::nullopt;
}

// Holds the turtle's lock over the whole lookup. The four bounds predicates compare one stored
// value, so at most one of them is true for a turtle at a time. A name without a branch here
// answers false.
bool TurtleMode(Turtle& t, const std::string& name) {
  std::lock_guard lock(types::id::Lock(t));
  const auto bounds = types::motion::LastBoundsState(t).BoundsMode;
  if (name == "windowp") return bounds == types::WINDOW;
  if (name == "fencep") return bounds == types::FENCE;
  if (name == "wrapp") return bounds == types::WRAP;
  if (name == "bouncep") return bounds == types::BOUNCE;
  // The turtle stores the opposite, so the answer is turned round; trackp and trackrenderp below
  // do the same.
  if (name == "audiowaitp") return !types::view::NoBlockAudio(t);
  if (name == "fluidp") return types::motion::GradualDraw(t);
  // The link is held weakly: once the other turtle is gone it has expired, and the predicate
  // answers false without anyone clearing it. The mimic, tandem and facing links work alike.
  if (name == "followp") return !types::relations::FollowTurtle(t).expired();
  if (name == "twosidedp") return types::motion::LastPenState(t).TwoSided;
  if (name == "mimicp") return !types::relations::MimicTurtle(t).expired();
  if (name == "specklep") return types::shapes::SpeckleEnabled(t);
  if (name == "tandemp") return !types::relations::TandemTurtle(t).expired();
  if (name == "targetp") return !types::relations::FacingTurtle(t).expired();
  if (name == "tetherp") return types::motion::LastOrientation(t).Tether;
  if (name == "trackp") return !types::motion::NoDraw(t);
  if (name == "trackrenderp") return !types::motion::NoRender(t);
  return false;
}

// Asks the program first, so those predicates answer even when no turtle can be found. Only a name
// that ProgramMode does not know leads to finding the turtle.
Result<TokenPtr> ModePredicateHandler(LogoDriver& d, Turtle* handed, const std::string& name,
                                      const TokenList&, const TokenList& in) {
  if (auto answer = ProgramMode(d, name, in)) return types::NewBoolToken(*answer);
  auto me = CallTurtle(d, handed);
  if (!me) return types::NewBoolToken(false);  // a predicate never fails
  return types::NewBoolToken(TurtleMode(**me, name));
}

}  // namespace modepredicates

// The names that get bound. A name added here without a branch in ProgramMode or TurtleMode would
// answer false, and a branch whose name is not listed here is not reached through this binding.
const std::vector<std::string>& ModePredicateNames() {
  static const std::vector<std::string> names = {
      "blocksp", "audiowaitp", "camcontrolp", "caseinsensitivep", "debugp",      "dragselectp",
      "escapep", "fencep",     "fluidp",      "followp",          "keyclickp",   "twosidedp",
      "mimicp",  "osdp",       "paperp",      "renderp",          "specklep",    "tandemp",
      "targetp", "tetherp",    "trackp",      "trackrenderp",     "transcriptp", "windowp",
      "wrapp",   "bouncep",    "imagep"};
  return names;
}

// One handler serves every name; it is told which name was called and chooses by it.
void BindModePredicates(PrimitiveBindings& b) {
  for (const auto& key : ModePredicateNames()) b.Plain(key, modepredicates::ModePredicateHandler);
}

}  // namespace gq::logo
