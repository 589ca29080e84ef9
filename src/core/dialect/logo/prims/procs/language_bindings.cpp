/*
 * Connects the class and handler names used by the primitive table with the code that makes or
 * runs them, and builds the registry from the result. Small maker functions turn a table row into
 * a command or function object, passing on the row's flags, mode or number where the class needs
 * them. LanguageBindings gathers the makers of every family in one object, and LanguageRegistry
 * hands that to NewPrimitiveRegistry once and shares the outcome with all callers.
 */
#include "core/dialect/logo/prims/procs/language_bindings.h"

#include <string>

#include "core/dialect/logo/prims/agent/agent_primitives.h"
#include "core/dialect/logo/prims/agent/bale_primitives.h"
#include "core/dialect/logo/prims/agent/between_turtles.h"
#include "core/dialect/logo/prims/agent/hatchling_primitives.h"
#include "core/dialect/logo/prims/agent/plot_primitives.h"
#include "core/dialect/logo/prims/agent/sector_value_primitives.h"
#include "core/dialect/logo/prims/agent/sleep_report_primitives.h"
#include "core/dialect/logo/prims/agent/trigger_primitives.h"
#include "core/dialect/logo/prims/agent/turtle_naming.h"
#include "core/dialect/logo/prims/arith/arith_prims.h"
#include "core/dialect/logo/prims/console/console_primitives.h"
#include "core/dialect/logo/prims/console/standardcommandcursor.h"
#include "core/dialect/logo/prims/console/text_screen_primitives.h"
#include "core/dialect/logo/prims/control/control_primitives.h"
#include "core/dialect/logo/prims/edit/standardcommandedit.h"
#include "core/dialect/logo/prims/files/file_primitives.h"
#include "core/dialect/logo/prims/geometry/geometry_prims.h"
#include "core/dialect/logo/prims/media/input_prims.h"
#include "core/dialect/logo/prims/media/music_prims.h"
#include "core/dialect/logo/prims/media/sound_playing.h"
#include "core/dialect/logo/prims/media/sound_prims.h"
#include "core/dialect/logo/prims/printing/colour_primitives.h"
#include "core/dialect/logo/prims/printing/standardcommandshow.h"
#include "core/dialect/logo/prims/procs/standardcommandaddto.h"
#include "core/dialect/logo/prims/procs/standardcommandcopyto.h"
#include "core/dialect/logo/prims/procs/standardcommanddefine.h"
#include "core/dialect/logo/prims/procs/standardcommandend.h"
#include "core/dialect/logo/prims/procs/standardcommanderall.h"
#include "core/dialect/logo/prims/procs/standardcommandto.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/prims/stores/store_prims.h"
#include "core/dialect/logo/prims/stores/table_primitives.h"
#include "core/dialect/logo/prims/system/system_prims.h"
#include "core/dialect/logo/prims/system/system_queries.h"
#include "core/dialect/logo/prims/track/track_prims.h"
#include "core/dialect/logo/prims/turtle/turtle_prims.h"
#include "core/dialect/logo/prims/variables/variable_primitives.h"
#include "core/dialect/logo/prims/view/terrain_primitives.h"
#include "core/dialect/logo/prims/view/view_prims.h"
#include "core/dialect/logo/prims/words/standardfunctionchar.h"
#include "core/dialect/logo/prims/words/standardfunctionflatten.h"
#include "core/dialect/logo/prims/words/word_list_prims.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/socketmode/socket_server.h"
#include "log/log.h"

namespace gq::logo {
namespace {

// For classes that need nothing from their row: T must have a default constructor. The unused
// parameters stay because CommandClass takes makers of this one signature. Each call makes a new
// object.
template <class T>
LegacyCommandPtr LangPlainCommand(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}
// The same for functions; it is separate because the pointer type returned differs and
// FunctionClass takes it.
template <class T>
LegacyFunctionPtr LangPlainFunction(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

// One class covers several printing words, told apart by flags alone. The flags must be passed in
// the constructor's order; as all four are bool, a swapped pair would still compile and quietly
// change the output.
LegacyCommandPtr LangShow(PrimitiveBuild&, const PrimitiveRow& row) {
  return std::make_shared<StandardCommandSHOW>(row.HasFlag("PrintMode"), row.HasFlag("NoNL"),
                                               row.HasFlag("ViewMode"), row.HasFlag("Justify"));
}

// The mode is copied into a string of its own for the constructor, which expects a word such as
// "rightjustify".
LegacyCommandPtr LangCursor(PrimitiveBuild&, const PrimitiveRow& row) {
  return std::make_shared<StandardCommandCURSOR>(std::string(row.Mode));
}

// The row's number is handed on as a 64-bit integer, so rows that use this class can differ by
// that number alone.
LegacyCommandPtr LangErall(PrimitiveBuild&, const PrimitiveRow& row) {
  return std::make_shared<StandardCommandERALL>(static_cast<int64_t>(row.Number));
}

}  // namespace

// The strings are keys that have to match the names in the primitive rows exactly; the compiler
// cannot notice a misspelt one. CommandClass and FunctionClass take a maker that builds an object
// from a row, while Plain binds a handler function directly, with no object behind it. Every call
// returns the bindings, which allows the chain.
void BindProcedureAndPrintingPrimitives(PrimitiveBindings& b) {
  b.CommandClass("StandardCommandTO", LangPlainCommand<StandardCommandTO>)
      .CommandClass("StandardCommandEND", LangPlainCommand<StandardCommandEND>)
      .CommandClass("StandardCommandDEFINE", LangPlainCommand<StandardCommandDEFINE>)
      .CommandClass("StandardCommandADDTO", LangPlainCommand<StandardCommandADDTO>)
      .CommandClass("StandardCommandCOPYTO", LangPlainCommand<StandardCommandCOPYTO>)
      .CommandClass("StandardCommandSHOW", LangShow)
      .CommandClass("StandardCommandERALL", LangErall)
      .FunctionClass("StandardFunctionCHAR", LangPlainFunction<StandardFunctionCHAR>)
      .FunctionClass("StandardFunctionCOLCHAR", LangPlainFunction<StandardFunctionCOLCHAR>)
      .FunctionClass("StandardFunctionASCII", LangPlainFunction<StandardFunctionASCII>)
      .Plain("justify", JustifyHandler)
      .Plain("paging", PagingHandler)
      .Plain("hardspace", HardspaceHandler)
      .CommandClass("StandardCommandCURSOR", LangCursor);
}

// Builds a fresh set of bindings on each call and keeps no state; sharing is left to
// LanguageRegistry.
PrimitiveBindings LanguageBindings() {
  PrimitiveBindings bindings;
  // About as many as the vocabulary binds, so that the tables are never rehashed on the way.
  bindings.Reserve(400, 260);
  // Each call adds one family's names to the same object. A new family needs its own call here,
  // since its names reach the registry only through this list.
  BindProcedureAndPrintingPrimitives(bindings);
  BindArithmeticPrimitives(bindings);
  BindControlPrimitives(bindings);
  BindVariablePrimitives(bindings);
  BindWordListPrimitives(bindings);
  BindDataStorePrimitives(bindings);
  BindTablePrimitives(bindings);
  BindListToolkitPrimitives(bindings);
  BindConsolePrimitives(bindings);
  BindTextScreenPrimitives(bindings);
  BindColourPrimitives(bindings);
  BindTurtlePrimitives(bindings);
  BindWorkspacePrimitives(bindings);
  BindFilePrimitives(bindings);
  BindSocketModePrimitives(bindings);
  BindShapePrimitives(bindings);
  BindSystemPrimitives(bindings);
  BindTrackPrimitives(bindings);
  BindGeometryPrimitives(bindings);
  BindSystemQueryPrimitives(bindings);
  BindViewPrimitives(bindings);
  BindAgentPrimitives(bindings);
  BindHatchlingPrimitives(bindings);
  BindBalePrimitives(bindings);
  BindTriggerPrimitives(bindings);
  BindTurtleMessagePrimitives(bindings);
  BindEdgePrimitives(bindings);
  BindTerrainPrimitives(bindings);
  BindSectorValuePrimitives(bindings);
  BindSleepReportPrimitives(bindings);
  BindInputPrimitives(bindings);
  BindEditPrimitives(bindings);
  BindSoundStorePrimitives(bindings);
  BindSoundPlayPrimitives(bindings);
  BindMusicPrimitives(bindings);
  return bindings;
}

std::shared_ptr<PrimitiveRegistry> LanguageRegistry() {
  // A local static is initialized once, even when several threads make the first call together;
  // the others wait for it. Later calls return the same registry, so a change made through one
  // pointer is seen by all holders.
  static const std::shared_ptr<PrimitiveRegistry> registry = [] {
    auto made = NewPrimitiveRegistry(LanguageBindings());
    // The Result wraps a shared pointer, so this returns the finished registry itself and not a
    // copy of it.
    if (made) return *made;
    log::Printf("primitive bindings: %s", made.error().Message.c_str());
    // After a failure callers get an empty registry, not null, and the reason is found only in the
    // log. The static keeps this outcome too: the build is not tried again while the process runs.
    return std::make_shared<PrimitiveRegistry>();
  }();
  return registry;
}

}  // namespace gq::logo
