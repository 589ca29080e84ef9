#pragma once
// HeadlessConsole: slot 0 booted as the program boots it (options, memory map, the machine
// thread's guard and producer, the interpreter with the Logo dialect), without a window. Keys go
// into the key queue as the window would put them there; the console is stepped by the slot's
// own scheduler; what it printed is read from the dialect's output and the TEXT layer's words.
// A test and benchmark tool: one per process at a time, since the slot uses process-wide state.
//
// Threads: the machine thread is owned here and joined by the destructor. Every wait for the
// console ends on its timeout.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::logo {
struct LogoDialectParts;
}  // namespace gq::logo

namespace gq::logo::headless {

struct HeadlessOptions {
  // Start as if the boot volume held no start-up file.
  bool NoStartup = false;
  // How long a line may take, typing and running, before it is halted as Escape halts it in
  // the window.
  std::chrono::milliseconds LineTimeout{30000};
  // How long the boot may take.
  std::chrono::milliseconds BootTimeout{20000};
  // The program's options (after its name), as the command line gives them.
  std::vector<std::string> Args;
  // The parts of the Logo dialect; none gives what the program installs.
  std::function<LogoDialectParts()> Parts;
};

// What a wait for the console found: back at its prompt; waiting for a line a program asked
// for (a reader's prompt, which the next typed line answers); halted past the line timeout; or
// still running after the halt.
enum class Settled { Idle, Asking, Halted, Stuck };

class HeadlessConsole {
 public:
  // Boots slot 0 and waits until its console shows the first prompt; an error when the boot
  // failed or timed out.
  static Result<std::unique_ptr<HeadlessConsole>> Boot(HeadlessOptions options = {});
  // Stops the slot as the destructor does: its teardown closes what it holds open (file
  // channels, sockets, recordings) and its threads are joined. What is left is memory, which a
  // program that ends next may leave to the end of the process. The console takes no lines after.
  ~HeadlessConsole();
  void Stop();
  // Stop for a process that ends at once after it: the slot's teardown is over when it returns,
  // as after Stop, but the machine thread may still be on its way out (the destructor joins it).
  void StopForExit();
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  // Types the line's characters and Return, and waits until the line has run and the prompt is
  // back, or a reader waits for the next line (Asking). Past the line timeout the line is
  // halted as the window halts on Escape (Halted), or given up (Stuck). A line that restarts
  // the slot returns once the new slot's console waits at its prompt.
  Settled TypeLine(std::string_view line);
  // Lines typed ahead: Feed queues a line, which the console types itself once it has taken the
  // keys before it, or a reader waiting for a line takes. Drain waits until every fed line is
  // typed and has run and the prompt is back (Idle), or a reader waits with no line left
  // (Asking). A line past the timeout is halted, or given up; report hears of it, with the
  // number it was fed with, and Drain goes on with the next line after a halt (it returns Stuck
  // after a line given up). tick is called every few milliseconds while Drain waits.
  using LineReport = std::function<void(int64_t number, Settled what)>;
  void Feed(std::string_view line, int64_t number);
  // The fed lines not taken yet.
  size_t Fed() const;
  Settled Drain(const LineReport& report, const std::function<void()>& tick = {});
  // Types the codes and waits until the console has taken them all and is idle.
  Settled TypeKeys(const std::vector<uint32_t>& codes);
  // The text the next paste key reads from the clipboard.
  void SetClipboard(std::string text);
  // The line timeout of the lines typed from now on.
  void SetLineTimeout(std::chrono::milliseconds timeout);

  // Everything the console printed so far, in order: output, prompts and echoed lines, as plain
  // UTF-8 lines (a line end after each line that has ended).
  std::string Transcript() const;
  // The transcript from byte from on (empty when it is no longer than that).
  std::string TranscriptSince(size_t from) const;
  // The same into out, whose room is kept from one call to the next.
  void TranscriptSince(size_t from, std::string& out) const;
  // What completes the transcript once input has ended, as the screen shows it: a line end when
  // the last line is unfinished, then the prompt the console waits at and a line end (none while
  // a reader waits: its prompt is in the transcript).
  std::string Ending() const;
  // The TEXT layer's rows as shown, trailing blanks and trailing empty rows removed.
  std::vector<std::string> Screen() const;
  // The TEXT layer's cursor: its cell and whether it is shown.
  struct Cursor {
    int64_t X = 0, Y = 0;
    bool Shown = false;
  };
  Cursor TextCursor() const;
  // The completion candidates the console offers for the line typed so far, first to last.
  // Read while the console is idle (after TypeKeys or TypeLine returned Idle).
  std::vector<std::string> Completions() const;

 private:
  struct State;
  explicit HeadlessConsole(std::unique_ptr<State> state);
  // Waits until the console is idle or asks for a line; past the deadline it halts the line.
  Settled WaitIdle(std::chrono::steady_clock::time_point deadline);
  // The same for a console step that reaches `mark`: a fresh mark, which wakes the slot, or the
  // first prompt, which the slot reaches without being woken.
  Settled WaitIdleFor(uint64_t mark, std::chrono::steady_clock::time_point deadline);
  // Escape as the window takes it: the halt on the bus, then the key.
  void Halt();
  // Halts the line being typed or run, the fed lines waiting meanwhile: Halted once the console
  // is back at its prompt, or Stuck.
  Settled HaltLine();
  // Whether the slot is being restarted: its machine stops or is replaced, or the restart is
  // still to come.
  bool Restarting() const;
  // Attaches to the restarted slot once its console waits at its prompt.
  Settled Rejoin();
  // Ends the slot's rest so that it takes the keys just typed.
  void WakeSlot();

  std::unique_ptr<State> s_;
};

// The screen rows as one text, a line end after each.
std::string JoinLines(const std::vector<std::string>& rows);

}  // namespace gq::logo::headless
