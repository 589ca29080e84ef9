#include "kelbrin/shell.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "core/dialect/logo/frontend/transcript.h"
#include "core/dialect/logo/prims/files/file_primitives.h"
#include "core/editor/core_edit.h"
#include "core/hardware/machine_list.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "core/types/world/vector_model.h"
#include "core/vm.h"
#include "files/netcache/netcache.h"
#include "kelbrin/camera_view.h"
#include "kelbrin/drop_handler.h"
#include "kelbrin/keymap.h"
#include "kelbrin/machine_guard.h"
#include "log/log.h"
#include "presentation/timer_stage.h"
#include "random/simple_rng.h"
#include "utils/scope_exit.h"

namespace gq::kelbrin {
namespace {

// Polls pred every interval; false when stop came first.
template <class Pred>
bool PollUntil(std::stop_token stop, std::chrono::milliseconds interval, Pred pred) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  for (;;) {
    if (stop.stop_requested()) return false;
    if (pred()) return true;
    cv.wait_for(lock, stop, interval, [] { return false; });
  }
}

bool SlotHasInterpreter() {
  auto producer = ProducerMain();
  if (!producer) return false;
  auto vm = producer->GetVM(0);
  return vm && vm->GetInterpreter() != nullptr;
}

// The process-wide state the boot thread brings up, and the threads that own it.
class Shell {
 public:
  Shell(const ShellDeps& deps, const Options& options, std::shared_ptr<memory::MemoryMap> ram)
      : deps_(deps),
        options_(options),
        ram_(std::move(ram)),
        vpp_(std::make_shared<ShareControlPP>(stop_.get_token())) {}
  ~Shell() { Stop(); }

  void StartBoot() {
    boot_ = std::jthread([this](std::stop_token stop) {
      try {
        Boot(stop);
      } catch (const std::exception& e) {
        log::Println(std::string("boot thread failed: ") + e.what());
      } catch (...) {
        log::Println("boot thread failed");
      }
    });
  }

  // Ends the boot thread, then the machine thread (which shuts its producer down).
  void Stop() {
    stop_.request_stop();
    if (boot_.joinable()) {
      boot_.request_stop();
      boot_.join();
    }
    if (machine_.joinable()) {
      machine_.request_stop();
      machine_.join();
    }
  }

  void StopAudio() {
    std::lock_guard lock(mu_);
    if (speaker_) speaker_->Stop();
  }

  // Why the machine side could not start at all, or nothing.
  std::string Fatal() {
    std::lock_guard lock(mu_);
    return fatal_;
  }

 private:
  void Boot(std::stop_token stop);
  void StartAudio();
  void MemoryInit();

  const ShellDeps& deps_;
  const Options& options_;
  std::shared_ptr<memory::MemoryMap> ram_;
  // The thread that made the shell runs the window loop.
  const std::thread::id window_thread_ = std::this_thread::get_id();
  std::stop_source stop_;
  std::shared_ptr<ShareControlPP> vpp_;
  std::unique_ptr<MachineGuard> guard_;
  std::mutex mu_;  // guards speaker_ and fatal_
  std::unique_ptr<AudioPeripheral> speaker_;
  std::string fatal_;
  std::jthread machine_;  // started by the boot thread, joined after it
  std::jthread boot_;
};

void Shell::Boot(std::stop_token stop) {
  log::VerbosePrintln("waiting for window");
  WindowHost& window = *deps_.Window;
  if (!PollUntil(stop, deps_.WindowPoll, [&] { return window.Exists(); })) return;
  if (!PollUntil(stop, deps_.WindowPoll, [&] { return window.FrameCount() >= deps_.BootFrames; })) {
    return;
  }
  log::VerbosePrintln("got window");

  // No request is logged remotely while the connection is being made.
  settings::DONTLOG = true;
  const std::string& server = options_.Text("server");
  bool connected = false;
  std::string why;
  // An empty host is never dialled: without -server the program is offline at once.
  for (int attempt = 0; attempt < 4 && !server.empty() && !connected && !stop.stop_requested();
       ++attempt) {
    if (!deps_.Network) break;
    auto st = deps_.Network->Connect(server);
    connected = st.has_value();
    if (!st) why = st.error().Message;
  }
  if (!connected) {
    log::VerbosePrintln("Going to fallback mode as we don't have network...");
    settings::EBOOT = true;
    settings::DONTLOG = true;
    if (server.empty()) {
      log::Println("network: no server given; working offline");
    } else {
      log::Printf("network: cannot reach %s (%s); working offline\n",
                  (server + settings::ServerPort.Get()).c_str(), why.c_str());
    }
  }

  StartAudio();
  MemoryInit();
  log::VerbosePrintln("meminit");
  if (!PollUntil(stop, std::chrono::milliseconds(50), [&] { return ram_ != nullptr; })) return;
  {
    std::lock_guard lock(mu_);
    if (speaker_) speaker_->AudioInit(*ram_);
  }
  log::VerbosePrintln("audioinit");
  log::VerbosePrintln("Letting gfx core take over...");

  if (!PollUntil(stop, std::chrono::milliseconds(1), SlotHasInterpreter)) return;
  // Models defined since program start join the store.
  types::BuildDefaultModels();

  if (const std::string& launch = options_.Text("launch"); !launch.empty()) {
    OnDropFiles({launch}, true);
  }
  settings::PreserveDSK = !options_.Bool("dsk-to-woz");
  settings::DiskRecordStart = options_.Bool("record");
  settings::FileFullCPURecord = options_.Bool("record-full-cpu");
  if (!options_.Text("control").empty()) {
    // There is one machine slot, so there is no control slot to run the program in.
    log::VerbosePrintln("-control: no control slot in this system; ignored");
  }

  if (!PollUntil(stop, std::chrono::milliseconds(1),
                 [] { return settings::BootCheckDone.load(); })) {
    return;
  }
  log::VerbosePrintln("boot check done");
  PollUntil(stop, std::chrono::seconds(1), [] { return false; });
}

void Shell::StartAudio() {
  std::unique_ptr<AudioPeripheral> speaker = deps_.Audio ? deps_.Audio() : nullptr;
  if (!speaker) {
    log::VerbosePrintln("no audio engine in this build; running without audio");
    return;
  }
  // A device that cannot be opened leaves the program running silently.
  if (auto st = speaker->StartAudio(); !st) {
    log::Println("audio output cannot start (" + st.error().Message + "); running without audio");
    return;
  }
  std::lock_guard lock(mu_);
  speaker_ = std::move(speaker);
}

void Shell::MemoryInit() {
  if (!ram_) ram_ = memory::NewMemoryMap();
  guard_ = std::make_unique<MachineGuard>(ram_, deps_.Network, window_thread_);
  // A machine that cannot be made at all ends the program with the reason, rather than leave
  // the window waiting for it.
  guard_->OnFatal = [this](const std::string& failure) {
    {
      std::lock_guard lock(mu_);
      fatal_ = failure;
    }
    deps_.Window->Close();
  };
  machine_ = std::jthread([guard = guard_.get()](std::stop_token stop) { guard->Run(stop); });
  ram_->InputToggle(0);
  if (options_.Bool("share-0")) {
    const int64_t port = options_.Int("sport-0");
    if (port < 1 || port > 65535) {
      log::Println("-sport-0: port out of range; slot 0 is not shared");
    } else {
      ram_->Share(0, vpp_, static_cast<int>(port));
    }
  }
}

}  // namespace

OptionServices ProgramOptionServices(std::shared_ptr<NetworkClient> network) {
  OptionServices services;
  services.Profiles = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& info : hardware::GetMachineList()) {
      std::string file = info.Filename;
      if (file.ends_with(".yaml")) file.resize(file.size() - 5);
      out.emplace_back(std::move(file), info.Name);
    }
    return out;
  };
  services.ExtractFromCache = [](const std::string& path) { return files::ExtractFromCache(path); };
  services.SetClientRecord = [network](const ClientRecord& record) {
    if (network) network->SetRecord(record);
  };
  return services;
}

int RunProgram(const std::vector<std::string>& args, ShellDeps deps) {
  std::ostream& out = deps.Out ? *deps.Out : std::cout;
  std::ostream& err = deps.Err ? *deps.Err : std::cerr;
  random::ProcessRNG().Intn(1);

  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  auto parsed = ParseOptions(rest);
  if (!parsed) {
    if (!parsed.error().Message.empty()) err << parsed.error().Message << "\n";
    err << UsageText() << std::flush;
    return 2;
  }
  const Options& options = *parsed;
  if (auto exit = ProcessOptions(options, deps.Services, out, err)) return *exit;

  if (!deps.Window) deps.Window = std::make_shared<HeadlessWindow>();
  // The full-screen editor that the help viewer and the catalogue open.
  editor::InstallCoreEditFactory();
  logo::InstallFileCatalog();
  auto ram = deps.Ram ? deps.Ram : memory::NewMemoryMap();
  // The presentation state's timers run on the stage's thread; they are cancelled before the
  // machine side (and with it the interpreter they call) is shut down.
  auto stage = NewProgramStage(deps.Cameras);
  presentation::SetProcessStage(stage);
  Shell shell(deps, options, ram);
  utils::ScopeExit unstage([&] {
    stage->CancelAll();
    shell.Stop();
    presentation::SetProcessStage(nullptr);
    // Last, once nothing can print any more: the transcript keeps all that was shown.
    logo::tsClose();
  });
  shell.StartBoot();

  settings::Args.Set(args);
  settings::Windowed = !options.Bool("fullscreen");
  settings::UseFullScreen = options.Bool("fullscreen");

  vantor::WindowProperties props = vantor::NewWindowProperties();
  props.Title = "Gyroquill";
  props.Width = 1024;
  props.Height = 576;
  props.Resizable = true;
  props.Fullscreen = options.Bool("fullscreen");
  props.VersionMajor = 2;
  props.VersionMinor = 0;
  props.FPS = static_cast<int>(std::clamp<int64_t>(options.Int("fps"), 1, 1000));
  props.CursorHidden = false;
  props.NoBorder = options.Bool("disable-border");
  props.KeyMapper = SetupKeymapper();
  if (auto st = deps.Window->Create(props); !st) {
    err << "gyroquill: cannot create the window: " << st.error().Message << "\n";
    return 1;
  }
  log::VerbosePrintln("i have a window");
  deps.Window->Run();
  log::VerbosePrintln("GFX loop has exited Run()");

  using servicebus::DiskIIFlush;
  using servicebus::SmartPortFlush;
  servicebus::SendServiceBusMessage(0, DiskIIFlush, servicebus::PayloadValue(int64_t{0}));
  servicebus::SendServiceBusMessage(0, DiskIIFlush, servicebus::PayloadValue(int64_t{1}));
  servicebus::SendServiceBusMessage(0, SmartPortFlush, servicebus::PayloadValue(int64_t{0}));
  shell.StopAudio();
  if (const std::string fatal = shell.Fatal(); !fatal.empty()) {
    err << "gyroquill: the machine cannot start: " << fatal << "\n";
    return 1;
  }
  return 0;
}

}  // namespace gq::kelbrin
