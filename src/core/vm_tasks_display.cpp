// The text-layer, graphics and palette actions.
//
// The text-layer actions work on the slot's selected HUD layer through the text-screen routines,
// which throw gq::Abort when that layer is missing; the action answers the routine's message as
// its error instead of ending the slot's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/errors/error.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/memory/memory_map.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/slot_services.h"
#include "core/types/layer_spec.h"
#include "core/types/wide_text_buffer.h"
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
  try {
    return f(*e);
  } catch (const Abort& failure) {
    return Reject(failure.what());
  }
}

TaskResponse HUDSelect(VM& vm, const Task& task) {
  if (task.Arguments.size() != 1) return Reject("expect 1 arguments");
  const auto* id = Arg<std::string>(task, 0);
  if (!id) return Reject("expect string");
  return OnScreen(vm, [&](interfaces::Interpretable& e) {
    apple2helpers::SelectHUD(e, *id);
    return Reply(*id);
  });
}

TaskResponse HUDMode(VM& vm, const Task& task) {
  if (task.Arguments.size() != 1) return Reject("expect 1 arguments");
  const auto* mode = Arg<std::string>(task, 0);
  if (!mode) return Reject("expect string");
  return OnScreen(vm, [&](interfaces::Interpretable& e) {
    if (*mode == "mode40") {
      apple2helpers::MODE40(e);
    } else if (*mode == "mode40.preserve") {
      apple2helpers::MODE40Preserve(e);
    }
    return Reply(*mode);
  });
}

template <bool Foreground>
TaskResponse HUDColour(VM& vm, const Task& task) {
  if (task.Arguments.size() != 1) return Reject("expect 1 int arguments");
  const auto* colour = Arg<int64_t>(task, 0);
  if (!colour) return Reject("expect int value param 1");
  return OnScreen(vm, [&](interfaces::Interpretable& e) {
    auto& screen = apple2helpers::TEXT(e);
    (Foreground ? screen.FGColor : screen.BGColor).store(static_cast<uint64_t>(*colour));
    return Reply(*colour);
  });
}

TaskResponse HUDLoadFont(VM& vm, const Task& task) {
  if (task.Arguments.size() != 1) return Reject("expect 1 arguments");
  const auto* path = Arg<std::string>(task, 0);
  if (!path) return Reject("expect string param 1");
  auto font = GetSlotServices()->LoadFromFile(*path);
  if (!font) return TaskResponse{font.error(), *path};
  // Readers on other threads see the new font before the refresh request.
  settings::DefaultFont[vm.Index].Set(*font);
  settings::ForceTextVideoRefresh.store(true);
  return Reply(*path);
}

TaskResponse HUDSetSubFormat(VM& vm, const Task& task) {
  if (task.Arguments.size() != 1) return Reject("expect 1 int arguments");
  const auto* format = Arg<types::LayerSubFormat>(task, 0);
  if (!format) return Reject("expect layer sub format value param 1");
  return OnScreen(vm, [&](interfaces::Interpretable& e) {
    auto layer = apple2helpers::GetSelectedHUD(e);
    if (!layer) {
      return Reject("HUD Layer " + apple2helpers::SelectedHUDID(e) + " not found");
    }
    layer->SetSubFormat(*format);
    return Reply(layer->GetSubFormat());
  });
}

TaskResponse HUDClearScreen(VM& vm, const Task&) {
  return OnScreen(vm, [](interfaces::Interpretable& e) {
    apple2helpers::Clearscreen(e);
    return Reply(std::string("ok"));
  });
}

TaskResponse CameraReset(VM&, const Task& task) {
  if (task.Arguments.size() != 1) return Reject("expect 1 int arguments");
  const auto* camera = Arg<int64_t>(task, 0);
  if (!camera) return Reject("expect int param 1");
  return Reply(*camera);
}

TaskResponse SetBackdrop(VM& vm, const Task& task) {
  if (task.Arguments.size() != 6) return Reject("expect 6 arguments");
  const auto* file = Arg<std::string>(task, 0);
  if (!file) return Reject("expect arg 1 string");
  const auto* camera = Arg<int64_t>(task, 1);
  if (!camera) return Reject("expect arg 2 int");
  const auto* opacity = Arg<float>(task, 2);
  if (!opacity) return Reject("expect arg 3 float32");
  const auto* zoom = Arg<float>(task, 3);
  if (!zoom) return Reject("expect arg 4 float32");
  const auto* factor = Arg<float>(task, 4);
  if (!factor) return Reject("expect arg 5 float32");
  const auto* track = Arg<bool>(task, 5);
  if (!track) return Reject("expect arg 6 bool");
  // A named file that is not there leaves the backdrop alone; that is not an error.
  if (!file->empty() &&
      !files::ExistsViaProvider(files::GetPath(*file), files::GetFilename(*file))) {
    return Reply(*file);
  }
  vm.RAM->IntSetBackdrop(vm.Index, *file, *camera, *opacity, *zoom, *factor, *track);
  return Reply(*file);
}

TaskResponse SetBackdropPos(VM& vm, const Task& task) {
  if (task.Arguments.size() != 3) return Reject("expect 3 arguments");
  const auto* x = Arg<double>(task, 0);
  if (!x) return Reject("expect float64 param 1");
  const auto* y = Arg<double>(task, 1);
  if (!y) return Reject("expect float64 param 2");
  const auto* z = Arg<double>(task, 2);
  if (!z) return Reject("expect float64 param 3");
  vm.RAM->IntSetBackdropPos(vm.Index, *x, *y, *z);
  return Reply(std::string());
}

TaskResponse SetOverlay(VM& vm, const Task& task) {
  if (task.Arguments.size() != 1) return Reject("expect 1 arguments");
  const auto* file = Arg<std::string>(task, 0);
  if (!file) return Reject("expect string");
  vm.RAM->IntSetOverlay(vm.Index, *file);
  return Reply(*file);
}

TaskResponse GFXBGColor(VM& vm, const Task& task) {
  if (task.Arguments.size() != 4) return Reject("expect 4 arguments");
  uint8_t rgba[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* part = Arg<uint8_t>(task, i);
    if (!part) return Reject("expect uint8 param " + std::to_string(i + 1));
    rgba[i] = *part;
  }
  vm.RAM->SetBGColor(vm.Index, rgba[0], rgba[1], rgba[2], rgba[3]);
  return Reply(std::string("ok"));
}

TaskResponse PaletteReload(VM&, const Task&) { return Reply(std::string("ok")); }

}  // namespace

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
