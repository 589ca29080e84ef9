/*
 * Captures the current presentation of one interpreter slot as typed entries, each filed under a
 * section such as video or camera and a key that starts with init. Values come from the settings,
 * from the interpreter's producer, VM and memory map, from camera 1 of the stage, and from
 * constants. An absent producer or memory map yields zeros, whereas an absent layer or camera
 * leaves its entries out.
 */
#include <fmt/format.h>

#include "core/interfaces/interpretable.h"
#include "core/interfaces/producable.h"
#include "core/interfaces/vm.h"
#include "core/memory/memory_map.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"
#include "presentation/presentation.h"
#include "presentation/timer_stage.h"

namespace gq::presentation {

namespace {

// The layers whose palettes are saved, with the key each goes under.
struct SavedPalette {
  const char* layer;
  // Selects the lookup: true goes to GetHUDLayerByID, false to GetGFXLayerByID.
  bool hud;
  // Suffix appended to the init prefix, so the TEXT palette ends up under init.video.textpalette.
  const char* key;
};
constexpr SavedPalette kPalettes[] = {
    {"TEXT", true, ".video.textpalette"},   {"HGR1", false, ".video.hgrpalette"},
    {"DHR1", false, ".video.dhgrpalette"},  {"XGR1", false, ".video.xgrpalette"},
    {"LOGR", false, ".video.lorespalette"}, {"DLGR", false, ".video.dlorespalette"},
};

}  // namespace

std::shared_ptr<Presentation> NewPresentationState(interfaces::Interpretable& ent,
                                                   const std::string& path,
                                                   std::shared_ptr<Stage> stage) {
  // The fallback comes before the state is made, so that the state and the camera lookup below
  // share one stage. The result can still be null, hence the later test.
  if (!stage) stage = ProcessStage();
  auto state = std::make_shared<Presentation>(stage);
  Presentation& p = *state;
  p.Filepath = path;
  const std::string c = "init";
  // Picks this interpreter's element in the per-slot settings, so it must be a valid index for
  // them.
  const int64_t slot = ent.GetMemIndex();
  const auto vm = ent.VM();
  const auto map = ent.GetMemoryMap();

  // Video effects. The render-mode, tint, voxel-depth and upper-case getters of the memory map
  // answer 0 in this product.
  for (const char* key : {".video.grmode", ".video.hgrmode", ".video.dhgrmode", ".video.tintmode",
                          ".video.voxeldepth"}) {
    p.WriteInt("video", c + key, 0);
  }
  p.WriteInt("video", c + ".video.dhgrenhanced", settings::DHGRHighBit[slot].load());
  p.WriteFloat("video", c + ".video.light.ambient", 0);
  p.WriteFloat("video", c + ".video.light.diffuse", 0);
  Vec3 layerpos{};
  // Without a producer the position stays at the origin; with one, x and y are taken and z is 0.
  if (auto producer = ent.GetProducer()) {
    const auto [x, y] = producer->GetMasterLayerPos(slot);
    layerpos = {x, y, 0};
  }
  p.WriteVec3("video", c + ".video.layerpos", layerpos);
  p.WriteFloat("video", c + ".video.scanline", settings::ScanLineIntensity.load());
  p.WriteInt("video", c + ".video.scanlinedisable", settings::DisableScanlines.load() ? 1 : 0);
  // The setting is inverted here: Windowed true is stored as fullscreen 0, false as 1.
  p.WriteInt("video", c + ".video.fullscreen", settings::Windowed.load() ? 0 : 1);
  p.WriteVideoColor("video", c + ".bgcolor", types::VideoColor());
  if (vm) {
    for (const SavedPalette& saved : kPalettes) {
      const auto [layer, found] =
          saved.hud ? vm->GetHUDLayerByID(saved.layer) : vm->GetGFXLayerByID(saved.layer);
      // Both the flag and the pointer must hold before the dereference. A layer that is not found
      // gets no palette entry at all, rather than one with default colours.
      if (found && layer) p.WriteVideoPalette("palette", c + saved.key, layer->GetPalette());
    }
  }
  // Built from the default table in the settings, not read from a layer, so it is written even
  // when there is no VM.
  types::VideoPalette shr;
  const std::vector<int> rgb12(settings::DefaultSHR320Palette.begin(),
                               settings::DefaultSHR320Palette.end());
  shr.FromRGB12(rgb12);
  p.WriteVideoPalette("palette", c + ".video.superhirespalette", shr);

  // Camera 1.
  if (!settings::SkipCameraOnSave.load() && stage) {
    // The stage gives null when the slot has no camera memory, and then neither the camera keys
    // nor the aspect are written.
    if (auto cam = stage->Camera(ent, 1)) {
      p.WriteVec3("camera", c + ".camera.position", cam->GetPos());
      p.WriteVec3("camera", c + ".camera.lookat", cam->GetTarget());
      p.WriteVec3("camera", c + ".camera.angle", cam->GetAngles());
      p.WriteFloat("camera", c + ".camera.zoom", cam->GetZoom());
      p.WriteFloat("camera", c + ".camera.fov", cam->GetFOV());
      p.WriteFloat("camera", c + ".camera.near", cam->GetNear());
      p.WriteFloat("camera", c + ".camera.far", cam->GetFar());
      p.WriteFloat("camera", c + ".camera.panx", cam->GetPanX());
      p.WriteFloat("camera", c + ".camera.pany", cam->GetPanY());
      // Read from the camera but filed under video, with no camera part in its key.
      p.WriteFloat("video", c + ".aspect", cam->GetAspect());
    }
  }

  // Audio.
  p.WriteString("audio", c + ".music.source", "");
  p.WriteInt("audio", c + ".music.leadin", 0);
  p.WriteInt("audio", c + ".music.fadein", 0);
  // The volume is taken for this slot, while the two balances below are single values that do not
  // depend on the slot.
  p.WriteFloat("audio", c + ".speaker.volume", settings::SpeakerVolume[slot].load());
  p.WriteFloat("audio", c + ".mockingboard.psg0balance", settings::MockingBoardPSG0Bal.load());
  p.WriteFloat("audio", c + ".mockingboard.psg1balance", settings::MockingBoardPSG1Bal.load());

  // Backdrop and overlay.
  p.WriteString("video", c + ".backdrop.source", "");
  // The backdrop entries are constants; none of them is read from the interpreter or the stage.
  p.WriteFloat("video", c + ".backdrop.opacity", 1);
  p.WriteFloat("video", c + ".backdrop.zoom", 16);
  p.WriteFloat("video", c + ".backdrop.zrat", 0);
  p.WriteInt("video", c + ".backdrop.camtrack", 0);
  p.WriteVec3("video", c + ".backdrop.position", Vec3{});
  p.WriteString("video", c + ".overlay.source", "");

  // Input.
  p.WriteInt("input", c + ".mouse", static_cast<int64_t>(settings::CurrentMouseMode.load()));
  p.WriteInt("input", c + ".joystick.axis0",
             map ? map->GetPaddleMap(static_cast<int>(slot), 0) : 0);
  // Both axes are looked up for this slot and fall back to 0 without a memory map.
  p.WriteInt("input", c + ".joystick.axis1",
             map ? map->GetPaddleMap(static_cast<int>(slot), 1) : 0);
  p.WriteInt("input", c + ".uppercase", 0);

  // Hardware.
  p.WriteInt("hardware", c + ".apple2.disk.nowarp", settings::NoDiskWarp[slot].load() ? 1 : 0);
  p.WriteInt("hardware", c + ".apple2.disk.nodskwoz", settings::PreserveDSK.load() ? 1 : 0);
  p.WriteInt("hardware", c + ".printer.timeout", settings::PrintToPDFTimeoutSec.load());
  return state;
}

}  // namespace gq::presentation
