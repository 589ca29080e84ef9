// The text-layer, graphics and palette actions.
//
// The text-layer actions work on the slot's selected HUD layer through the text-screen routines.
// The layer is looked up first and a missing one is answered as the action's error, so the
// routines run only on a layer that is there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "core/errors/error.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/slot_services.h"
#include "core/memory/memory_map.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/vm_tasks_table.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::core {
namespace {

using tasks::Arg;
using tasks::NoInterpreter;
using tasks::Reject;
using tasks::Reply;

// Runs f on the slot's interpreter e; a missing interpreter or layer becomes the error.
TaskResponse OnScreen(VM& vm, const std::function<TaskResponse(interfaces::Interpretable&)>& f) {
  auto e = TaskActions::Top(vm);
  if (!e) return NoInterpreter();
  // The routines called by f assume a selected layer, so it is looked up here first and its error
  // text becomes the reply.
  if (auto screen = apple2helpers::FindTEXT(*e); !screen) return Reject(screen.error().Message);
  return f(*e);
}

// As above, with the task's arguments read first (tasks::Read) and handed to f by value.
template <class... T, class F>
TaskResponse OnScreen(VM& vm, const Task& task, std::string_view countError,
                      const std::array<std::string_view, sizeof...(T)>& kindErrors, F f) {
  // Arguments come before the interpreter and the layer, so a malformed task is always answered
  // with its argument error, even when the layer is missing too.
  auto args = tasks::Read<T...>(task, countError, kindErrors);
  if (!args) return args.error();
  // Capturing by reference is fine because the other overload calls this function before it
  // returns, while args and the task are still alive.
  return OnScreen(vm, [&](interfaces::Interpretable& e) {
    // Unpacks the tuple of pointers into separate parameters and dereferences each; Read has
    // already made sure that none of them is null.
    return std::apply([&](const T*... each) { return f(e, *each...); }, *args);
  });
}

// Does not go through OnScreen, which would refuse the task if the currently selected layer were
// missing; this is the action that picks a different one.
TaskResponse HUDSelect(VM& vm, const Task& task) {
  auto args = tasks::Read<std::string>(task, "expect 1 arguments", {"expect string"});
  if (!args) return args.error();
  const auto [id] = *args;
  auto e = TaskActions::Top(vm);
  if (!e) return NoInterpreter();
  // The selection can fail, and its own message is passed on. On success the reply repeats the
  // requested id.
  if (auto selected = apple2helpers::TrySelectHUD(*e, *id); !selected) {
    return Reject(selected.error().Message);
  }
  return Reply(*id);
}

TaskResponse HUDMode(VM& vm, const Task& task) {
  return OnScreen<std::string>(vm, task, "expect 1 arguments", {"expect string"},
                               [](interfaces::Interpretable& e, const std::string& mode) {
                                 // Two words are acted on. Any other word leaves the mode as it is
                                 // and is still echoed as a success, so the reply alone does not
                                 // show that the mode changed.
                                 if (mode == "mode40") {
                                   apple2helpers::MODE40(e);
                                 } else if (mode == "mode40.preserve") {
                                   apple2helpers::MODE40Preserve(e);
                                 }
                                 return Reply(mode);
                               });
}

// One body serves both colour actions; the flag picks the field at compile time, true for the
// foreground and false for the background.
template <bool Foreground>
TaskResponse HUDColour(VM& vm, const Task& task) {
  return OnScreen<int64_t>(
      vm, task, "expect 1 int arguments", {"expect int value param 1"},
      [](interfaces::Interpretable& e, int64_t colour) {
        // The colour is stored as unsigned without a range check, while the reply carries the
        // signed number that came in. The start-up defaults leave 15 in the foreground and 0 in
        // the background.
        auto& screen = apple2helpers::TEXT(e);
        (Foreground ? screen.FGColor : screen.BGColor).store(static_cast<uint64_t>(colour));
        return Reply(colour);
      });
}

TaskResponse HUDLoadFont(VM& vm, const Task& task) {
  auto args = tasks::Read<std::string>(task, "expect 1 arguments", {"expect string param 1"});
  if (!args) return args.error();
  const auto [path] = *args;
  // The font is read completely before any setting is touched, so a file that fails to load leaves
  // the current font in use.
  auto font = interfaces::GetSlotServices()->LoadFromFile(*path);
  // Unlike a plain Reject, this answer carries the path as its value next to the error.
  if (!font) return TaskResponse{font.error(), *path};
  // Readers on other threads see the new font before the refresh request.
  settings::DefaultFont[vm.Index].Set(*font);
  // The font belongs to one slot, but the refresh flag has no slot index and is shared by all of
  // them.
  settings::ForceTextVideoRefresh.store(true);
  return Reply(*path);
}

TaskResponse HUDSetSubFormat(VM& vm, const Task& task) {
  return OnScreen<types::LayerSubFormat>(
      vm, task, "expect 1 int arguments", {"expect layer sub format value param 1"},
      [](interfaces::Interpretable& e, types::LayerSubFormat format) {
        // OnScreen has checked the layer, but this lookup returns a pointer of its own, so it is
        // tested again before use.
        auto layer = apple2helpers::GetSelectedHUD(e);
        if (!layer) return Reject("HUD Layer " + apple2helpers::SelectedHUDID(e) + " not found");
        layer->SetSubFormat(format);
        // Reads the format back from the layer, so the reply shows what the layer holds and not
        // merely what was asked for.
        return Reply(layer->GetSubFormat());
      });
}

// Takes no arguments and ignores any that are sent; only a missing interpreter or layer makes it
// fail.
TaskResponse HUDClearScreen(VM& vm, const Task&) {
  return OnScreen(vm, [](interfaces::Interpretable& e) {
    apple2helpers::Clearscreen(e);
    return Reply(std::string("ok"));
  });
}

TaskResponse CameraReset(VM&, const Task& task) {
  auto args = tasks::Read<int64_t>(task, "expect 1 int arguments", {"expect int param 1"});
  if (!args) return args.error();
  const auto [camera] = *args;
  return Reply(*camera);
}

// Works on the slot's memory map and not on its interpreter, so it also succeeds on a slot that
// has none. The same holds for the position, overlay and background colour actions below.
TaskResponse SetBackdrop(VM& vm, const Task& task) {
  // The kinds are exact and checked from left to right: a task with a wrong second and a wrong
  // fifth argument is answered with "expect arg 2 int".
  auto args = tasks::Read<std::string, int64_t, float, float, float, bool>(
      task, "expect 6 arguments",
      {"expect arg 1 string", "expect arg 2 int", "expect arg 3 float32", "expect arg 4 float32",
       "expect arg 5 float32", "expect arg 6 bool"});
  if (!args) return args.error();
  const auto [file, camera, opacity, zoom, factor, track] = *args;
  // A named file that is not there leaves the backdrop alone; that is not an error.
  if (!file->empty() &&
      !files::ExistsViaProvider(files::GetPath(*file), files::GetFilename(*file))) {
    // This early reply is the same as the one after a successful change, so the sender cannot tell
    // the two apart.
    return Reply(*file);
  }
  vm.RAM->IntSetBackdrop(vm.Index, *file, *camera, *opacity, *zoom, *factor, *track);
  return Reply(*file);
}

TaskResponse SetBackdropPos(VM& vm, const Task& task) {
  auto args = tasks::Read<double, double, double>(
      task, "expect 3 arguments",
      {"expect float64 param 1", "expect float64 param 2", "expect float64 param 3"});
  if (!args) return args.error();
  const auto [x, y, z] = *args;
  // All three coordinates are written in one call, so a task with one bad coordinate moves
  // nothing.
  vm.RAM->IntSetBackdropPos(vm.Index, *x, *y, *z);
  return Reply(std::string());
}

TaskResponse SetOverlay(VM& vm, const Task& task) {
  auto args = tasks::Read<std::string>(task, "expect 1 arguments", {"expect string"});
  if (!args) return args.error();
  const auto [file] = *args;
  // The name is handed on without an existence check, unlike the backdrop's.
  vm.RAM->IntSetOverlay(vm.Index, *file);
  return Reply(*file);
}

TaskResponse GFXBGColor(VM& vm, const Task& task) {
  // The uint8 kind already limits each channel to 0 to 255, so no range check follows.
  auto args = tasks::Read<uint8_t, uint8_t, uint8_t, uint8_t>(
      task, "expect 4 arguments",
      {"expect uint8 param 1", "expect uint8 param 2", "expect uint8 param 3",
       "expect uint8 param 4"});
  if (!args) return args.error();
  const auto [red, green, blue, alpha] = *args;
  vm.RAM->SetBGColor(vm.Index, *red, *green, *blue, *alpha);
  return Reply(std::string("ok"));
}

TaskResponse PaletteReload(VM&, const Task&) { return Reply(std::string("ok")); }

}  // namespace

// Every entry needs the common handler signature, which is why the colour action appears as two
// instantiations. A name missing here still gets an answer from handleTask, with the same text as
// the entries mapped to Unrecognised.
void TaskActions::AddDisplayActions(Table& table) {
  table.insert({
      {"vm.hud.select", HUDSelect},
      {"vm.hud.mode", HUDMode},
      {"vm.hud.fgcolor", HUDColour<true>},
      {"vm.hud.bgcolor", HUDColour<false>},
      {"vm.hud.loadfont", HUDLoadFont},
      {"vm.hud.setsubformat", HUDSetSubFormat},
      {"vm.hud.clearscreen", HUDClearScreen},
      {"vm.gfx.camera.reset", CameraReset},
      {"vm.gfx.setbackdrop", SetBackdrop},
      {"vm.gfx.setbackdroppos", SetBackdropPos},
      {"vm.gfx.setoverlay", SetOverlay},
      {"vm.gfx.bgcolor", GFXBGColor},
      // Known names without steps: they answer as an unknown name does.
      {"vm.gfx.setrendermode", tasks::Unrecognised},
      {"vm.gfx.setvoxeldepth", tasks::Unrecognised},
      {"vm.gfx.settintmode", tasks::Unrecognised},
      {"vm.gfx.setambientlevel", tasks::Unrecognised},
      {"vm.gfx.setdiffuselevel", tasks::Unrecognised},
      {"vm.palette.reload", PaletteReload},
  });
}

}  // namespace gq::core
