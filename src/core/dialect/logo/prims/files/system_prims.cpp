// The catalog, clear-all and file test, the working folder and restart.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "commandtext/command_text.h"
#include "core/dialect/command.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/files/file_primitives.h"
#include "core/dialect/logo/prims/files/file_prims_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/bus/music_store.h"
#include "core/editor/catalog.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/control/services.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/overlays.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_life.h"
#include "core/types/turtle/turtle_relations.h"
#include "files/filetypes.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

using namespace fileprims;
using types::TokenList;

// Opens a new file catalog on the text screen from the root, with the input as its pattern or all
// known types; the line it returns is where the next call starts.
class StandardCommandCAT : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    auto* ent = EntOf(d);
    auto factory = control::GetFileCatalogFactory();
    if (!ent || !factory) {
      log::Printf("cat: no file catalog (line %lld)\n", static_cast<long long>(lastindex));
      return 0;
    }
    auto panel = factory();
    control::FileCatalogSettings form;
    form.Title = "File Manager";
    form.Path = "/";
    const std::string pattern = TextAt(in, 0);
    form.Pattern = pattern.empty() ? files::GetPatternAll() : pattern;
    form.DiskExtensions = files::GetExtensionsDisk();
    form.HidePaths = {"system", "FILECACHE", "boot"};
    panel->Settings = form;
    panel->Path = form.Path;
    panel->Title = form.Title;
    panel->Filter = form.Pattern;
    panel->Int = ent;
    panel->KeyRepeatStart = std::chrono::milliseconds(1000);
    panel->KeyRepeatInterval = std::chrono::milliseconds(100);
    settings::DisableMouseCursorScroll = true;
    utils::ScopeExit scroll([] { settings::DisableMouseCursorScroll = false; });
    lastindex = panel->Do(lastindex).Index;
    return 0;
  }

 private:
  int64_t lastindex = 0;
};

// Clears the drawings of the turtles in the current turtle's space and sends each home; a
// camera that follows one of them looks at it again. Variables and programs are left alone.
class StandardCommandCSALL : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList&,
                          const std::string&) override {
    auto& world = *ServicesOf(d).World;
    const auto live = [&](const std::string& name) -> std::shared_ptr<types::Turtle> {
      auto found = world.Lookup(name);
      return found.Live ? found.Turtle : nullptr;
    };
    auto me = live(GetTurtle(d));
    if (!me) return Fail("no such turtle");
    const std::string space = SpaceOf(*me);
    for (const std::string& name : world.GetTurtleIDs()) {
      if (name == "libby") continue;
      auto t = live(name);
      if (!t) return Fail("no such turtle");
      if (SpaceOf(*t) != space) continue;
      types::life::ClearScreen(*t);
      std::shared_ptr<types::Turtle> camera;
      {
        std::lock_guard lock(types::id::Lock(*t));
        camera = types::relations::CameraTurtle(*t).lock();
      }
      if (camera) (void)types::relations::UpdateFollow(*camera);
    }
    world.PurgeTurtles(true);
    return 0;
  }

 private:
  static std::string SpaceOf(types::Turtle& t) {
    std::lock_guard lock(types::id::Lock(t));
    return types::id::Space(t);
  }
};

// Sets the interpreter's working folder after checking that it exists.
class StandardCommandSETSTRINGS : public LegacyCommand {
 public:
  explicit StandardCommandSETSTRINGS(std::string mode) : Mode(std::move(mode)) {}
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList& in,
                          const std::string&) override {
    const std::string text = TextAt(in, 0);
    if (text.empty()) return Fail("value expected");
    if (Mode != "path") return 0;
    if (auto ok = CheckLogoPath(text, false); !ok) return std::unexpected(ok.error());
    if (!files::ExistsViaProvider(files::GetPath(text), files::GetFilename(text)))
      return Fail("path not found");
    if (EntOf(d)) EntOf(d)->SetWorkDir(text);
    return 0;
  }
  std::string Mode;
};

// A function of one input or none, its output left alone on the stack.
class FileFunction : public dialect::CoreFunction, public LegacyFunction {
 public:
  FileFunction(std::string name, int64_t params) {
    Name = std::move(name);
    MinParams = params;
    MaxParams = params;
  }
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle*, types::TokenListPtr inputs,
                         const std::string&) override {
    if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
    const auto input = types::Size(Stack) > 0 ? Stack->Content.front() : nullptr;
    Stack = types::NewTokenList();
    auto out = Compute(d, input);
    if (!out) return std::unexpected(out.error());
    Stack->Push(*out);
    return {};
  }
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }

 protected:
  virtual R Compute(LogoDriver& d, const types::TokenPtr& input) = 0;
};

// Whether a file exists; no extension is added.
class StandardFunctionFILEP : public FileFunction {
 public:
  StandardFunctionFILEP() : FileFunction("FILEP", 1) {}
  std::string Syntax() override { return "FILEP filename"; }

 protected:
  R Compute(LogoDriver& d, const types::TokenPtr& input) override {
    if (!input) return Fail("I NEED AN OBJECT");
    std::string name = input->Content;
    if (name.empty()) return Bool(false);  // no name names no file, not the working folder
    const std::string workdir = EntOf(d) ? EntOf(d)->GetWorkDir() : std::string();
    if (!name.starts_with('/')) {
      std::string folder = workdir;
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
      name = folder + "/" + name;
    }
    if (!CheckLogoPath(name, false)) return Bool(false);
    return Bool(files::ExistsViaProvider(files::GetPath(name), files::GetFilename(name)));
  }
};

class StandardCommandRESTART : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList&,
                          const std::string&) override {
    auto users = files::USERS();
    if (users && users->ActiveUser()) {
      if (!EntOf(d)) return 0;  // no console to answer on
      const auto answer = AskRestart(d, [&d] { return ReadDriverLine(d); });
      if (answer != RestartAnswer::Yes) return 0;
      if (auto user = users->ActiveUser()) {
        ServicesOf(d).Host->SaveSpace(d);
        auto [deck, path] = user->GetUntitledGQNamePath();
        user->SwitchSpace(deck, path);
      }
    }
    RestartSlot(d);
    return 0;
  }
};

template <class T>
LegacyFunctionPtr PlainFunction(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

}  // namespace

RestartAnswer AskRestart(LogoDriver& d, const std::function<std::string()>& readLine) {
  PutStr(d, "Do you want to restart? (y/n)\r\n");
  for (;;) {
    if (AbortAsked(d)) return RestartAnswer::Gone;
    const std::string answer = types::LowerCase(readLine());
    if (answer.starts_with('y')) return RestartAnswer::Yes;
    if (answer.starts_with('n')) return RestartAnswer::No;
    // A halt, a reboot or a reader with nothing left would answer empty lines for ever.
    if (AbortAsked(d) || ReaderAtEnd(d)) return RestartAnswer::Gone;
  }
}

void RestartSlot(LogoDriver& d) {
  auto screen = EntOf(d) ? apple2helpers::FindTEXT(*EntOf(d))
                         : Result<types::WideTextBuffer*>(Fail("no console"));
  if (screen) (*screen)->ShowCursor();
  settings::MetaKey = 2154656;  // key 0xE0A0 with sub-key 0x20: select slot 0
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Cleared before the reboot is asked for: a new slot that still found the boot check done
  // would start its console, and start it again once the flag fell.
  settings::BootCheckDone = false;
  settings::CleanBootRequested = true;
  settings::BlueScreen = true;
  if (auto users = files::USERS()) users->ClearActive();
  settings::ClearOverlays();
  settings::ClearStickers();
  settings::LastEditLine = 0;
  settings::LightLines = false;
  SetReader(d, "");
  SetWriter(d, "");
  for (const auto& [path, err] : types::TurtleFileCloseAll(fFlush)) {
    log::Printf("restart: closing %s: %s\n", path.c_str(), err.Message.c_str());
  }
  if (screen) (*screen)->SetCursorChar(0);
}

namespace {

// The presenters' view of the path space. The system and project flags are only remembered:
// nothing else in this program reads them.
class PathSpaceFiles : public control::ControlFiles {
 public:
  Result<std::string> ReadBytesViaProvider(const std::string& folder,
                                           const std::string& file) override {
    auto record = files::ReadBytesViaProvider(folder, file);
    if (!record) return std::unexpected(record.error());
    return std::move(record->Content);
  }
  std::string GetPatternAll() override { return files::GetPatternAll(); }
  std::string GetPatternCustom(const std::vector<std::string>& extensions) override {
    return files::GetPatternCustom(extensions);
  }
  std::vector<std::string> GetExtensionsDisk() override { return files::GetExtensionsDisk(); }
  bool System() override { return system_.load(); }
  void SetSystem(bool on) override { system_ = on; }
  bool Project() override { return project_.load(); }
  void SetProject(bool on) override { project_ = on; }

 private:
  std::atomic<bool> system_{false};
  std::atomic<bool> project_{false};
};

}  // namespace

void InstallFileCatalog() {
  if (!control::GetControlFiles()) control::SetControlFiles(std::make_shared<PathSpaceFiles>());
  editor::InstallFileCatalogFactory();
  editor::CatalogServices services;
  services.AddMusic = [](const std::string& name,
                         std::shared_ptr<patterndeck::tracker::Trackable> song) {
    return MUSICSTORE()->AddMusic(name, std::move(song));
  };
  // The editor runs inside the line that opened the catalogue, as a command scope of its own on
  // the slot's driver; the path reaches it as one Logo word.
  services.EditFile = [](interfaces::Interpretable& slot, const std::string& path) -> Status {
    auto logo = std::dynamic_pointer_cast<DialectLogo>(slot.GetDialect());
    if (!logo || !logo->Driver) return Fail("No editor in this language.");
    auto line = commandtext::FillLauncher("editfile |%f|", path);
    if (!line) return std::unexpected(line.error());
    LogoDriver& d = *logo->Driver;
    // The catalogue holds Logo's threads, this run included; the editor holds them again itself.
    const bool suspended = settings::LogoSuspendThreads.exchange(false);
    utils::ScopeExit hold([suspended] { settings::LogoSuspendThreads = suspended; });
    const int64_t depth = StackSize(d);
    if (auto made = CreateCommandScope(d, {*line}); !made) return made;
    if (auto ran = ExecTillStackLevelReached(d, depth); !ran) return std::unexpected(ran.error());
    return {};
  };
  editor::SetCatalogServices(std::move(services));
}

void BindSystemFilePrimitives(PrimitiveBindings& b) {
  b.Command("cat", MakeCommandOf<StandardCommandCAT>)
      .Command("csall", MakeCommandOf<StandardCommandCSALL>)
      .Command("setpath",
               [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                 return std::make_shared<StandardCommandSETSTRINGS>(std::string(row.Mode));
               })
      .Command("restart", MakeCommandOf<StandardCommandRESTART>)
      .FunctionClass("StandardFunctionFILEP", PlainFunction<StandardFunctionFILEP>);
}

}  // namespace gq::logo
