#pragma once
// DialectLogo: the Logo language as the slot's interpreter sees it. It owns the main Logo driver
// and the shared Logo lexer; its Parse is the entry of every Logo line into execution: a line is
// filed into a pending definition, or buffered, made into a command scope and run on the driver.
//
// Threads: Parse runs on the slot's scheduler thread (the one that started the console with
// InitVDU). A Parse called on any other thread while the dialect has a slot is handed to that
// thread as a slot task and waits for it, so the driver's scope stack is only ever touched by
// one thread; without a slot, calls are serialised by a lock.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/dialect/dialect.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/name_index.h"
#include "core/dialect/logo/frontend/completion_context.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/interpreter/logo_host.h"

namespace gq::logo {

class TimerSet;
class LogoBusDriver;

// What the line entry asks of the executor: run the driver's scope stack down to a depth, and
// drop the tracks built meanwhile. The defaults run the driver's own run loop and empty the
// built-track cache.
class LineRunner {
 public:
  virtual ~LineRunner() = default;
  struct Ran {
    types::TokenPtr Value;
    std::optional<Error> Err;
  };
  virtual Ran ExecTillStackLevelReached(LogoDriver& driver, int64_t depth);
  virtual void PurgeTrackCache(LogoDriver&);
};

// The parts a dialect object is made with; every part not given gets its inert default.
struct LogoDialectParts {
  DriverServices Driver;
  std::shared_ptr<LineRunner> Runner;
  // Start as if the boot volume held no start-up file.
  bool IgnoreStartupFile = false;
  // Called on the slot's thread each time the console starts (InitVDU), before anything runs.
  std::function<void(interfaces::Interpretable&)> ConsoleStarting;
  // The bus handler's parts (bus, clock, web client, stores).
  LogoBusParts Bus;
};

class DialectLogo : public dialect::Dialect, public interpreter::LogoHost {
 public:
  explicit DialectLogo(LogoDialectParts parts);
  ~DialectLogo() override;
  DialectLogo(const DialectLogo&) = delete;
  DialectLogo& operator=(const DialectLogo&) = delete;

  LogoDriverPtr Driver;
  std::shared_ptr<const parcel::Lexer> Lexer;
  // While set, error display shows nothing (the workspace loader sets it around its lines).
  std::atomic<bool> SuppressError{false};

  // ---- Line entry ----
  Status Parse(interfaces::Interpretable& ent, const std::string& line) override;

  // ---- Start-up ----
  void InitVDU(interfaces::Interpretable& ent, bool promptOnly) override;

  // ---- Completions ----
  std::pair<int64_t, interfaces::TokenListPtr> GetCompletions(interfaces::Interpretable& ent,
                                                              const runestring::RuneString& line,
                                                              int64_t cursor) override;
  // How many times completion has parsed the whole text before the word, and how many runes it
  // has lexed in all.
  uint64_t CompletionParses();
  uint64_t CompletionRunesLexed();

  // ---- Error display and transcript ----
  void HandleException(interfaces::Interpretable& ent, const Error& error) override;
  void TSOut(const std::string& text) override;

  // ---- Text-screen pass-throughs ----
  void PutStr(interfaces::Interpretable& ent, const std::string& text) override;
  void PutPieces(interfaces::Interpretable& ent, const std::string& text,
                 std::span<const uint32_t> ends) override;
  void RealPut(interfaces::Interpretable& ent, int32_t ch) override;
  void Backspace(interfaces::Interpretable& ent) override;
  int64_t GetColumns(interfaces::Interpretable& ent) override;
  int64_t GetRows(interfaces::Interpretable& ent) override;
  std::pair<int64_t, int64_t> GetRealCursorPos(interfaces::Interpretable& ent) override;
  void SetRealCursorPos(interfaces::Interpretable& ent, int64_t x, int64_t y) override;
  std::array<int64_t, 6> GetRealWindow(interfaces::Interpretable& ent) override;

  // ---- Other operations ----
  Result<interfaces::TokenPtr> ParseTokensForResult(interfaces::Interpretable& ent,
                                                    const types::TokenList& tokens) override;
  interfaces::StringList GetWorkspaceBody(bool vars, const std::string& filterProc) override;
  Status SyntaxValid(const std::string& text) override;
  Status ExecuteDirectCommand(const types::TokenList&, interfaces::Interpretable&,
                              interfaces::AlgorithmPtr, types::CodeRef&) override;
  interfaces::StringList GetDynamicFunctionDef(const std::string&) override { return {}; }
  void ThawVideoConfig(interfaces::Interpretable&) override {}

  // ---- Logo host ----
  std::shared_ptr<servicebus::ServiceBusSubscriber> BusDriver() override;
  std::vector<servicebus::ServiceBusRequestType> BusKinds() override;
  void ConsumeNotifications(std::stop_token stop) override;
  bool ArmNotifications(std::function<void(bool launch)> launch) override;
  void DisarmNotifications() override;
  interpreter::LogoPromptState PromptState() override;
  std::optional<std::pair<int64_t, interfaces::TokenListPtr>> CompletionsAfterEdit(
      interfaces::Interpretable& ent, const runestring::RuneString& line, int64_t index,
      int64_t kept) override;
  // Ends ConsumeNotifications (the driver stops receiving notifications).
  void StopNotifications();
  LogoBusDriver& Bus() { return *bus_; }
  // Drops the timers the driver armed (after) and stops their thread; later timers are refused.
  void CancelTimers();

  // Every text the dialect prints on the console also goes to the tap (the headless console
  // reads the console's output through it). Thread-safe.
  using ConsoleTap = std::function<void(std::string_view)>;
  void SetConsoleTap(ConsoleTap tap);
  // Text for the tap alone, which the screen shows otherwise (a row it ended by itself).
  void TapOnly(std::string_view text) { Tap(text); }
  // Runs the work on the slot's own thread between lines: at once when called there (or before the
  // console has started), else queued and handed over by a relay thread, so the caller never
  // waits for the slot.
  void RunOnSlot(interfaces::Interpretable& ent, std::function<void()> work);
  // Console lines (those entered with ParseInteractive set) whose Parse has returned.
  uint64_t ConsoleLinesDone() const { return console_lines_done_.load(); }

 private:
  Status ParseHere(interfaces::Interpretable& ent, const std::string& line);
  // Completions; kept as CompletionsAfterEdit takes it, -1 when not known.
  std::pair<int64_t, interfaces::TokenListPtr> CompletionsKept(interfaces::Interpretable& ent,
                                                               const runestring::RuneString& line,
                                                               int64_t index, int64_t kept);
  void Tap(std::string_view text);

  std::shared_ptr<LineRunner> runner_;
  bool ignore_startup_file_ = false;
  std::function<void(interfaces::Interpretable&)> console_starting_;
  std::shared_ptr<LogoBusDriver> bus_;
  std::shared_ptr<TimerSet> timers_;
  std::atomic<std::thread::id> home_thread_{};
  std::recursive_mutex parse_mu_;
  bool RunSlotWork();
  void Relay(std::stop_token stop, interfaces::Interpretable* ent);
  std::mutex slot_mu_;  // before parse_mu_ is never held with it
  std::condition_variable_any slot_cv_;
  std::vector<std::function<void()>> slot_work_;
  size_t slot_requests_ = 0;  // relay requests not yet made
  std::jthread relay_;
  std::mutex tap_mu_;
  ConsoleTap tap_;
  std::atomic<uint64_t> console_lines_done_{0};

  // What completion keeps between keystrokes: the sorted candidate names, until the vocabulary
  // they came from changes, and what it needs of the last text parsed before the word. Taken
  // under completion_mu_, before the driver's procMutex.
  struct CompletionCache {
    const LogoDriver* Driver = nullptr;
    const void* Procs = nullptr;
    const void* ProcMutex = nullptr;
    uint64_t ProcWrites = 0;
    uint64_t TableStamp = 0;
    bool TableValid = false;
    NameIndex Commands;  // those shown
    bool LibraryValid = false;
    NameIndex Library;  // the library procedures
    std::string Turtle;
    bool TurtleValid = false;
    NameIndex TurtleProcs;

    CompletionContext Context;  // the text before the word
  };
  std::mutex completion_mu_;
  CompletionCache completion_;
};

using DialectLogoPtr = std::shared_ptr<DialectLogo>;

// A new Logo dialect with its main driver and the shared Logo lexer.
DialectLogoPtr NewDialectLogo(LogoDialectParts parts = {});

// Starts building the primitive table every Logo dialect object of the process reads on a thread
// of its own, so that a slot started meanwhile finds it built or waits only for the rest. The
// caller owns the thread; joining it waits for the build. A failed build is made again, and
// reported, by the first dialect object. With no processor to spare it starts no thread.
std::vector<std::jthread> PrepareSharedParts();
// Builds what PrepareSharedParts builds, and the lexer, on the calling thread: for a start whose
// machine has no processor to spare, on a thread that would only wait meanwhile. A dialect made
// meanwhile on another thread watches it for a moment before it sleeps on what it needs.
void PrepareSharedPartsHere();
// Builds the registry of the primitives' bindings on the calling thread, beside the build
// PrepareSharedParts started: that build waits for the registry only once the rows are filed.
void PrepareLanguageRegistry();
// Loads the lexer every dialect object reads on the calling thread; the first dialect object
// made waits for a load under way, or loads it itself.
void PrepareLogoLexer();

// The fields of a command line for completion: spaces separate, and each of ":", "=", "+" and
// "*" is a field of its own.
std::vector<std::string> Fields(std::string_view text);
// Whether the text equals one of the list's texts, ignoring letter case.
bool In(std::string_view text, const std::vector<std::string>& list);
// An error text as the screen shows it: lower case with its first word capitalised.
std::string ErrorScreenForm(std::string_view message);
// A list token holding one identifier token per text.
types::TokenPtr ListFromStrings(const std::vector<std::string>& texts);

// The start-up lines of InitVDU. The start-up command line follows the prefix as commands of
// its own: none of them outputs a value for a "print" in front to take.
inline constexpr std::string_view kStartupOverridePrefix =
    "st reset setwidth 100 settextsize 0 setcursor [0 42] wait 30 nopaging ";
std::string GreetingLine();

}  // namespace gq::logo
