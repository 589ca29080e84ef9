#include "core/vm.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/hardware/machine_spec.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/slot_services.h"
#include "core/memory/layout.h"
#include "core/memory/memory_map.h"
#include "core/memory/mmu.h"
#include "core/memory/region.h"
#include "core/producer.h"
#include "core/settings/layers/layers.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/settings/text_memory.h"
#include "core/slot_bus_subscriber.h"
#include "core/types/pacing_clock.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/memory_publisher.h"
#include "core/types/screen/text_cell.h"
#include "core/types/screen/wide_text_buffer.h"
#include "log/log.h"
#include "utils/thread_start.h"

namespace gq::core {

namespace {

// Screens reach the slot's words through its interpreter. The screen lives in a layer the slot
// owns, and the interpreter holds the slot, so the screen keeps the interpreter only weakly.
class InterpreterPublisher final : public types::MemoryPublisher {
 public:
  InterpreterPublisher() = default;
  explicit InterpreterPublisher(const interfaces::InterpretablePtr& e) : e_(e) {}
  // A screen built before its interpreter is given it here, before the screen is used.
  void Attach(const interfaces::InterpretablePtr& e) { e_ = e; }
  uint64_t GetMemory(int64_t address) override {
    auto e = e_.lock();
    return e ? e->GetMemory(address) : 0;
  }
  void SetMemory(int64_t address, uint64_t value) override {
    if (auto e = e_.lock()) e->SetMemory(address, value);
  }

 private:
  std::weak_ptr<interfaces::Interpretable> e_;
};

constexpr int64_t TextScreenWords = 4096;
constexpr int64_t WideScreenWords = 5120;
constexpr int64_t CubeBufferSize = 65536;

void BuildWideText(types::LayerSpec& l, int slot, const std::shared_ptr<memory::MemoryMap>& ram,
                   std::shared_ptr<InterpreterPublisher> publisher) {
  const int64_t base = static_cast<int64_t>(l.Base);
  const int64_t slotBase = static_cast<int64_t>(slot) * memory::KELBRIN_MEMORY_SIZE;
  auto region = memory::NewMappedRegionAdHoc(ram, settings::GetTextBufferMemory(l.ID), slotBase,
                                             base, WideScreenWords, l.ID);
  l.ControlWide = types::NewWideTextBufferMapped(true, base, types::W_NORMAL_H_NORMAL, region,
                                                 std::move(publisher), l.ID);
}

// Builds the screen a layer of the profile declares and stores it in the layer.
void BuildLayerBuffer(types::LayerSpec& l, int slot, const std::shared_ptr<memory::MemoryMap>& ram,
                      const interfaces::InterpretablePtr& e) {
  auto services = interfaces::GetSlotServices();
  const int64_t base = static_cast<int64_t>(l.Base);
  const int64_t slotBase = static_cast<int64_t>(slot) * memory::KELBRIN_MEMORY_SIZE;
  switch (l.Type) {
    case types::LayerKindText: {
      auto region = memory::NewMappedRegionAdHoc(ram, settings::GetTextBufferMemory(l.ID), slotBase,
                                                 base, TextScreenWords, l.ID);
      if (l.Format == types::LF_TEXT_WOZ) {
        memory::WarmStart = true;
        l.Control = services->NewTextBufferMapped(false, base, types::W_NORMAL_H_NORMAL, region, e);
        memory::WarmStart = false;
      } else {
        l.Control = services->NewTextBufferMapped(true, base, types::W_NORMAL_H_NORMAL, region, e);
      }
      break;
    }
    case types::LayerKindWideText:
      // NewVM may have built it already, while the interpreter was made.
      if (!l.ControlWide) {
        BuildWideText(l, slot, ram, e ? std::make_shared<InterpreterPublisher>(e) : nullptr);
      }
      break;
    case types::LayerKindGraphics:
      switch (l.Format) {
        case types::LF_LOWRES_LINEAR: {
          auto region = memory::NewMappedRegionFromHint(ram, slotBase, base, TextScreenWords,
                                                        "Linear Lowres buffer", l.ID);
          l.Control =
              services->NewTextBufferMapped(true, base, types::W_NORMAL_H_NORMAL, region, e);
          break;
        }
        case types::LF_VECTOR:
          // NewVM may have built it already, while the interpreter was made.
          if (!l.VControl) l.VControl = services->NewVectorBufferMapped(slot, false, l.Palette);
          break;
        case types::LF_CUBE_PACKED:
          l.CubeControl = services->NewCubeScreen(
              base, CubeBufferSize, ram ? ram->GetHintedMemorySlice(slot, l.ID) : nullptr);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// The profile's wide text screens, built before the interpreter they reach is made: each keeps
// a publisher that is given the interpreter afterwards, in the order ApplySpec builds its layers.
// Two threads may build them together, each taking the next screen that neither has taken; a
// thread stops at its first failure and leaves the rest to the other, or to ApplySpec.
class WideTextLayers {
 public:
  explicit WideTextLayers(hardware::MachineSpec& spec) {
    for (const auto& layer : spec.Layers) {
      if (layer->Index >= types::MAXLAYER || layer->Type != types::LayerKindWideText) continue;
      layers_.push_back(layer.get());
    }
    publishers_.resize(layers_.size());
  }

  void Build(int slot, const std::shared_ptr<memory::MemoryMap>& ram) {
    try {
      for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < layers_.size();) {
        publishers_[i] = std::make_shared<InterpreterPublisher>();
        BuildWideText(*layers_[i], slot, ram, publishers_[i]);
      }
    } catch (...) {
    }
  }

  // Once every thread that builds is done.
  void Attach(const interfaces::InterpretablePtr& e) const {
    for (const auto& publisher : publishers_) {
      if (publisher) publisher->Attach(e);
    }
  }

 private:
  std::vector<types::LayerSpec*> layers_;
  std::vector<std::shared_ptr<InterpreterPublisher>> publishers_;
  std::atomic<size_t> next_{0};
};

// Builds the turtle screens of the profile's layers, in the order ApplySpec builds its layers:
// they need nothing of the interpreter.
void BuildVectorLayers(hardware::MachineSpec& spec, int slot) {
  for (const auto& layer : spec.Layers) {
    types::LayerSpec& l = *layer;
    if (l.Index >= types::MAXLAYER || l.Type != types::LayerKindGraphics ||
        l.Format != types::LF_VECTOR) {
      continue;
    }
    l.VControl = interfaces::GetSlotServices()->NewVectorBufferMapped(slot, false, l.Palette);
  }
}

std::pair<interfaces::LayerPtr, bool> FindLayer(const interfaces::LayerList& list,
                                                const std::string& id) {
  for (const auto& layer : list)
    if (layer && layer->HasID(id)) return {layer, true};
  return {nullptr, false};
}

std::unordered_map<std::string, bool> DisableLayers(const interfaces::LayerList& list) {
  std::unordered_map<std::string, bool> state;
  for (const auto& layer : list) {
    if (!layer) continue;
    state[layer->GetID()] = layer->GetActive();
    layer->SetActive(false);
  }
  return state;
}

void EnableLayers(const interfaces::LayerList& list,
                  const std::unordered_map<std::string, bool>& state) {
  for (const auto& layer : list) {
    if (!layer) continue;
    auto it = state.find(layer->GetID());
    layer->SetActive(it != state.end() && it->second);
  }
}

}  // namespace

VM::VM(int index, std::shared_ptr<memory::MemoryMap> ram, Producer* producer)
    : Index(index),
      RAM(std::move(ram)),
      performer_([this] { Wake(); }),
      handler_([this](const Task& task) { return handleTask(task); }),
      GFXLayers(types::KELBRIN_MAX_GFX_LAYERS),
      HUDLayers(types::KELBRIN_MAX_HUD_LAYERS),
      bus_(std::make_shared<SlotBusSubscriber>()),
      clock_(types::SystemPacingClock()) {
  p.store(producer);
}

VM::~VM() {
  performer_.Shutdown();
  if (countedDying_.load()) settings::DyingMachines.fetch_sub(1, std::memory_order_acq_rel);
}

// ---- Construction ----

std::pair<std::shared_ptr<VM>, Status> NewVM(int slot, std::shared_ptr<memory::MemoryMap> ram,
                                             Producer* producer, const std::string& specfile,
                                             VMMode /*mode*/) {
  auto vm = std::make_shared<VM>(slot, std::move(ram), producer);
  // The profile is read first, here: nothing else can start before it. Its turtle and text
  // screens are then built while the dialect and the interpreter are made: neither needs them.
  // A thread of its own builds the text screens; this thread builds the turtle screens, while the
  // primitive table the dialect waits for is still being prepared. ApplySpec builds what is
  // missing, and reports what fails there.
  hardware::MachineSpec spec;
  Status read;
  try {
    read = hardware::LoadSpec(specfile, spec);
  } catch (const std::exception& failure) {
    read = Fail(std::string("profile not read: ") + failure.what());
  } catch (...) {
    read = Fail("profile not read");
  }
  std::optional<WideTextLayers> textLayers;
  std::jthread textScreens;
  if (read) {
    textLayers.emplace(spec);
    // That thread writes nothing of the profile but its text screens' records. With no processor
    // to spare, this thread builds them all first, while the primitive table the dialect needs
    // may still be in the making on another.
    if (utils::SpareProcessor()) {
      textScreens = utils::StartBeside([&] { textLayers->Build(slot, vm->GetMemoryMap()); });
    } else {
      textLayers->Build(slot, vm->GetMemoryMap());
    }
    try {
      BuildVectorLayers(spec, slot);
    } catch (...) {
    }
  }
  auto dialect = interfaces::GetSlotServices()->NewDialectLogo();
  vm->SetInterpreter(vm->CreateInterpreter(slot, "main", std::move(dialect), specfile));
  // The text screens that thread has not reached yet are shared out rather than waited for.
  if (textLayers) textLayers->Build(slot, vm->GetMemoryMap());
  if (textScreens.joinable()) textScreens.join();
  if (auto e = vm->GetInterpreter(); e && textLayers) textLayers->Attach(e);
  log::Printf("====================== VM#%d is starting ====================", slot);
  if (!read) return {vm, read};
  Status status = vm->ApplySpec(specfile, spec);
  return {vm, status};
}

interfaces::InterpretablePtr VM::CreateInterpreter(int slot, const std::string& name,
                                                   interfaces::DialecterPtr dialect,
                                                   const std::string& specfile) {
  if (slot != 0) return nullptr;
  interfaces::InterpreterArgs args;
  args.Name = name;
  args.Dialect = std::move(dialect);
  args.RAM = RAM;
  args.Slot = slot;
  args.SpecFile = specfile;
  args.VM = weak_from_this().lock();
  auto made = interfaces::GetSlotServices()->NewInterpreter(args);
  if (!made) {
    log::Printf("interpreter for slot %d not created: %s", slot, made.error().What().c_str());
    return nullptr;
  }
  auto e = *made;
  if (!e) return nullptr;
  e->SetUUID(0);
  if (!settings::WASM.load()) {
    if (Producer* producer = p.load()) {
      producer->Context.store(slot);
      if (auto owner = producer->weak_from_this().lock()) e->SetProducer(owner);
    }
  }
  return e;
}

Status VM::LoadSpec(const std::string& specfile, const hardware::AssetReader* assets) {
  hardware::MachineSpec spec;
  if (auto st =
          assets ? hardware::LoadSpec(specfile, spec, *assets) : hardware::LoadSpec(specfile, spec);
      !st) {
    return st;
  }
  return ApplySpec(specfile, spec);
}

Status VM::ApplySpec(const std::string& specfile, hardware::MachineSpec& spec) {
  SpecFile = specfile;

  const int slot = Index;
  settings::SystemID[slot].Set(spec.ID);
  settings::GlobalOverrides[slot].Set({});
  settings::ForcePureBoot[slot] = spec.AllowDisklessBoot;
  settings::PreventSuppressAlt[slot] = spec.AltPassThrough;

  if (!spec.Font.empty() && settings::FirstBoot[slot].load()) {
    auto font = interfaces::GetSlotServices()->LoadFromFile(spec.Font);
    if (!font) return std::unexpected(font.error());
    settings::DefaultFont[slot].Set(*font);
    settings::Font[slot].Set(spec.Font);
  }

  std::vector<std::string> aux{spec.Font};
  aux.insert(aux.end(), spec.AuxFonts.begin(), spec.AuxFonts.end());
  settings::AuxFonts[slot].Set(std::move(aux));
  settings::CPUModel[slot].Set(spec.CPU.Model);
  settings::CPUClock[slot] = spec.CPU.Clocks;

  BuildHardware(spec, false);
  settings::SpecName[slot].Set(spec.Name);

  interfaces::LayerList hud(types::KELBRIN_MAX_HUD_LAYERS);
  interfaces::LayerList gfx(types::KELBRIN_MAX_GFX_LAYERS);
  interfaces::InterpretablePtr e;
  {
    std::lock_guard lock(e_mu_);
    e = this->e;
  }

  for (const auto& layer : spec.Layers) {
    types::LayerSpec& l = *layer;
    const bool isHUD = l.Type == types::LayerKindText || l.Type == types::LayerKindWideText;
    // A record sits at its kind's base + 256 * index; from index 16 on it would land on the
    // records of the other kind (or past them), so such a layer is not built at all.
    if (l.Index >= types::MAXLAYER) {
      log::Printf("layer %s has index %d, beyond the %d layers of its kind; not built",
                  l.ID.c_str(), static_cast<int>(l.Index), types::MAXLAYER);
      continue;
    }
    if (!l.Blocks.empty() && RAM) {
      std::vector<memory::MemoryRange> ranges;
      ranges.reserve(l.Blocks.size());
      for (const auto& b : l.Blocks) ranges.push_back({b.Base, b.Size});
      RAM->CreateMemoryHint(slot, l.ID, std::move(ranges));
    }
    BuildLayerBuffer(l, slot, RAM, e);
    if (!isHUD && l.Type != types::LayerKindGraphics) continue;

    const int64_t recordBase = (isHUD ? types::KELBRIN_HUD_BASE : types::KELBRIN_GFX_BASE) +
                               types::KELBRIN_LAYERSPEC_SIZE * static_cast<int64_t>(l.Index);
    auto record = types::NewLayerSpecMapped(RAM, l, slot, recordBase);
    if (isHUD) {
      record->SetDirty(true);
      if (l.Type == types::LayerKindWideText) record->SetSubFormat(types::LSF_FREEFORM);
      hud[l.Index] = record;
    } else {
      gfx[l.Index] = record;
    }
  }

  // A moment for the display, which reads the old layer tables, before they are replaced; it
  // takes no lock that could order the two. Before the slot's first tables there is nothing of
  // it to read.
  const auto published = [slot](const layers::LayerTable& t) {
    const auto it = t.find(slot);
    return it != t.end() && std::any_of(it->second.begin(), it->second.end(),
                                        [](const auto& l) { return l != nullptr; });
  };
  if (layers::HUDSpecs.Read(published) || layers::GFXSpecs.Read(published)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  {
    std::lock_guard lock(layers_mu_);
    HUDLayers = hud;
    GFXLayers = gfx;
  }
  layers::HUDSpecs.Update([&](layers::LayerTable& t) { t[slot] = hud; });
  layers::GFXSpecs.Update([&](layers::LayerTable& t) { t[slot] = gfx; });

  for (auto kind :
       {servicebus::GamePadEvent, servicebus::DiskIIInsertFilename,
        servicebus::SmartPortInsertFilename, servicebus::DiskIIEject, servicebus::SmartPortEject}) {
    servicebus::Subscribe(slot, kind, bus_);
  }

  settings::FollowPoint[slot].Set(nullptr);
  settings::LogoSuspendRender[slot] = false;

  log::Printf(
      "==================================== load spec complete "
      "====================================");
  return {};
}

void VM::BuildHardware(const hardware::MachineSpec& spec, bool skipReset) {
  auto unit = memory::NewMemoryManagementUnit();
  if (RAM) {
    if (auto old = RAM->GetBlockMapper(Index)) old->Done();
    RAM->SetBlockMapper(Index, unit);
    RAM->ClearInterpreterMappings(Index);
  }
  auto services = interfaces::GetSlotServices();
  services->ClearAudioPorts();
  for (const auto& voice : spec.Sonnetide)
    services->CreateVoice(voice.Port, voice.Name, voice.Inst);
  unit->Reset(skipReset);
}

// ---- Interpreter ----

interfaces::InterpretablePtr VM::GetInterpreter() {
  interfaces::InterpretablePtr current;
  {
    std::lock_guard lock(e_mu_);
    current = e;
  }
  while (current) {
    auto child = current->GetChild();
    if (!child) break;
    current = std::move(child);
  }
  return current;
}

void VM::SetInterpreter(interfaces::InterpretablePtr interp) {
  std::lock_guard lock(e_mu_);
  e = std::move(interp);
}

bool VM::IsHostingInterpreter() { return GetInterpreter() != nullptr; }

// ---- Layers ----

interfaces::LayerList VM::HUDCopy() const {
  std::lock_guard lock(layers_mu_);
  return HUDLayers;
}

interfaces::LayerList VM::GFXCopy() const {
  std::lock_guard lock(layers_mu_);
  return GFXLayers;
}

std::unordered_map<std::string, bool> VM::DisableGFXLayers() { return DisableLayers(GFXCopy()); }

void VM::EnableGFXLayers(const std::unordered_map<std::string, bool>& state) {
  EnableLayers(GFXCopy(), state);
}

std::unordered_map<std::string, bool> VM::DisableHUDLayers() { return DisableLayers(HUDCopy()); }

void VM::EnableHUDLayers(const std::unordered_map<std::string, bool>& state) {
  EnableLayers(HUDCopy(), state);
}

std::pair<interfaces::LayerPtr, bool> VM::GetGFXLayerByID(const std::string& id) {
  return FindLayer(GFXCopy(), id);
}

interfaces::LayerList VM::GetGFXLayerSet() { return GFXCopy(); }

std::pair<interfaces::LayerPtr, bool> VM::GetHUDLayerByID(const std::string& id) {
  return FindLayer(HUDCopy(), id);
}

interfaces::LayerList VM::GetHUDLayerSet() { return HUDCopy(); }

std::pair<interfaces::LayerList, interfaces::LayerList> VM::GetLayers() {
  std::lock_guard lock(layers_mu_);
  return {HUDLayers, GFXLayers};
}

void VM::WithHUDLayer(const std::string& id,
                      const std::function<void(types::LayerSpecMapped&)>& f) {
  if (!f) return;
  if (auto [layer, ok] = GetHUDLayerByID(id); ok) f(*layer);
}

void VM::WithGFXLayer(const std::string& id,
                      const std::function<void(types::LayerSpecMapped&)>& f) {
  if (!f) return;
  if (auto [layer, ok] = GetGFXLayerByID(id); ok) f(*layer);
}

// ---- Word access and log: memory is reached through the memory map ----

uint64_t VM::GetMemory(int64_t) { return 0; }
void VM::SetMemory(int64_t, uint64_t) {}
void VM::Logf(const std::string&, const std::vector<std::any>&) {}
bool VM::IsDying() { return mustExitImmediately.load(); }

// ---- Dependants ----

void VM::AddDependant(const std::shared_ptr<VM>& d) {
  if (!d || d.get() == this) return;
  std::lock_guard lock(dependants_mu_);
  {
    std::lock_guard dlock(d->dependants_mu_);
    d->Parent = weak_from_this();
  }
  Dependants.push_back(d);
}

void VM::RemoveDependant(const std::shared_ptr<VM>& d) {
  std::lock_guard lock(dependants_mu_);
  auto it = std::find(Dependants.begin(), Dependants.end(), d);
  if (it != Dependants.end()) Dependants.erase(it);
}

void VM::StopDependants() {
  std::lock_guard lock(dependants_mu_);
  for (const auto& d : Dependants) {
    {
      std::lock_guard dlock(d->dependants_mu_);
      d->Parent.reset();
    }
    (void)d->Stop();
  }
  Dependants = {};
}

std::shared_ptr<VM> VM::GetParent() {
  std::lock_guard lock(dependants_mu_);
  return Parent.lock();
}

std::vector<std::shared_ptr<VM>> VM::GetDependants() {
  std::lock_guard lock(dependants_mu_);
  return Dependants;
}

}  // namespace gq::core
