/*
 * Puts a real interpreter between a fake dialect and a fake machine slot, so tests can drive it
 * and read what came out on either side. SetUp fills the slot with the console fixture's layers
 * and then creates the interpreter. Printed text goes through the text routines onto those layers,
 * while parsed lines, boot calls and bus messages end up in public fields. The consumer runs on
 * its own thread, so its counters are atomic, and a mutex guards the recorded lines and the prompt
 * state. TearDown has to stop that thread before anything is released.
 */
#pragma once
// Test support: a small dialect that prints through the text-screen routines and records what
// the interpreter hands it, playing the Logo host too; a slot that hands out the console
// fixture's layers; and a fixture that makes the real interpreter over them.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interpreter/interpreter.h"
#include "core/interpreter/logo_host.h"
#include "core/memory/memory_map.h"
#include "core/testing/slot_testutil.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::interpreter::testing {

using namespace gq::interfaces;  // NOLINT: the fakes spell the interfaces' own names

// A bus subscriber that counts what reaches it.
class CountingSubscriber : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest&) override {
    Received.fetch_add(1);
    // Handled, with no response attached.
    return {std::nullopt, true};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
  std::atomic<int> Received{0};
};

// Dialect and Logo host are one object because Bootstrap looks for the host in the dialect it was
// given; a dialect without that side makes it abort.
class FakeLogo : public apple2helpers::testsupport::FakeDialect, public LogoHost {
 public:
  // ---- Screen through the text routines ----
  void PutStr(Interpretable& e, const std::string& text) override {
    apple2helpers::PutStr(e, text);
  }
  void Backspace(Interpretable& e) override { apple2helpers::Backspace(e); }
  void RealPut(Interpretable& e, int32_t ch) override {
    apple2helpers::Put(e, static_cast<char32_t>(ch));
  }
  std::pair<int64_t, int64_t> GetRealCursorPos(Interpretable& e) override {
    return apple2helpers::GetRealCursorPos(e);
  }
  void SetRealCursorPos(Interpretable& e, int64_t x, int64_t y) override {
    apple2helpers::SetRealCursorPos(e, x, y);
  }
  std::array<int64_t, 6> GetRealWindow(Interpretable& e) override {
    return apple2helpers::GetRealWindow(e);
  }
  int64_t GetColumns(Interpretable& e) override { return apple2helpers::GetColumns(e); }
  int64_t GetRows(Interpretable& e) override { return apple2helpers::GetRows(e); }
  std::string GetShortName() override { return "logo"; }
  bool IsUpperOnly() override { return UpperOnly; }

  // ---- Recorded ----
  void InitVDU(Interpretable&, bool promptOnly) override { InitVDUCalls.push_back(promptOnly); }
  Status Parse(Interpretable& e, const std::string& line) override {
    {
      // Held for the append alone. OnParse runs after the lock is released, so a callback may call
      // ParsedLines or parse another line without locking `mu` twice.
      std::lock_guard lock(mu);
      Lines.push_back(line);
    }
    if (OnParse) OnParse(e, line);
    return {};
  }
  void TSOut(const std::string& text) override { Transcript += text; }
  Result<TokenPtr> ParseTokensForResult(Interpretable&, const types::TokenList& tokens) override {
    if (tokens.Size() == 0) return Fail("NOT ENOUGH INPUTS");
    // Hands back the list's own entry, not a copy, which lets a test see whether the interpreter
    // copies it.
    return tokens.Get(0);
  }

  // Candidates that begin with the last word of the line (any case).
  std::pair<int64_t, TokenListPtr> GetCompletions(Interpretable&,
                                                  const runestring::RuneString& line,
                                                  int64_t) override {
    auto list = std::make_shared<types::TokenList>();
    const std::string text = line.String();
    // The word starts after the last blank, or at 0 when there is none. In "print fo" the blank is
    // at 5, so the word is "fo" from 6.
    const size_t start =
        text.find_last_of(' ') == std::string::npos ? 0 : text.find_last_of(' ') + 1;
    const std::string word = text.substr(start);
    // An empty line or a trailing blank leaves no word. Without this return every candidate would
    // match.
    if (word.empty()) return {0, list};
    for (const auto& c : Candidates) {
      // A shorter candidate cannot match, and skipping it keeps c[i] within its text in the loop
      // below.
      if (c.size() < word.size()) continue;
      bool same = true;
      for (size_t i = 0; i < word.size(); ++i)
        same = same && std::tolower(c[i]) == std::tolower(word[i]);
      if (same) list->Push(types::NewToken(types::TokenType::STRING, c));
    }
    // The number is the length of the part already typed, 2 for "fo", and it is returned even when
    // no candidate matched.
    return {static_cast<int64_t>(word.size()), list};
  }

  // ---- Logo host ----
  std::shared_ptr<servicebus::ServiceBusSubscriber> BusDriver() override { return Driver; }
  std::vector<servicebus::ServiceBusRequestType> BusKinds() override { return Kinds; }
  void ConsumeNotifications(std::stop_token stop) override {
    // fetch_add gives the count before this consumer, so 1 is added to include it.
    const int now = Consumers.fetch_add(1) + 1;
    int seen = MaxConsumers.load();
    // Raises the maximum without a lock. A failed exchange loads the current value into `seen`, so
    // the loop ends once this count is stored or another thread has stored one at least as high.
    while (now > seen && !MaxConsumers.compare_exchange_weak(seen, now)) {
    }
    // Counted after the maximum is updated, so a test that has seen the start can rely on
    // MaxConsumers.
    Started.fetch_add(1);
    // Two ways out: a stop request from the interpreter, or a test clearing Receiving to imitate a
    // consumer that ends by itself. The 1 ms sleep bounds how late either is noticed.
    while (!stop.stop_requested() && Receiving.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Consumers.fetch_sub(1);
  }
  // Returns a copy made under the lock, for tests in which another thread may still be parsing;
  // `Lines` itself is fine once parsing has ended.
  std::vector<std::string> ParsedLines() {
    std::lock_guard lock(mu);
    return Lines;
  }
  LogoPromptState PromptState() override {
    std::lock_guard lock(mu);
    return Prompt;
  }
  // Records each line with the runes the console says are unchanged, and answers as above.
  std::optional<std::pair<int64_t, TokenListPtr>> CompletionsAfterEdit(
      Interpretable& e, const runestring::RuneString& line, int64_t index, int64_t kept) override {
    // Notes the request before answering, so requests without a match are recorded too.
    Asked.emplace_back(line.Runes, kept);
    return GetCompletions(e, line, index);
  }

  std::mutex mu;
  LogoPromptState Prompt;
  bool UpperOnly = false;
  std::vector<std::string> Candidates;
  std::vector<std::pair<std::vector<int32_t>, int64_t>> Asked;  // line and kept, per request
  std::vector<bool> InitVDUCalls;
  std::vector<std::string> Lines;
  std::string Transcript;
  // Empty unless a test sets it; Parse checks before calling.
  std::function<void(Interpretable&, const std::string&)> OnParse;
  std::shared_ptr<CountingSubscriber> Driver = std::make_shared<CountingSubscriber>();
  // BootstrapTest's TearDown unsubscribes these same three kinds. A kind added here has to be
  // added there, or its subscription outlives the test.
  std::vector<servicebus::ServiceBusRequestType> Kinds = {
      servicebus::RequestWorkspace, servicebus::LogoMergeWorkspace, servicebus::RunPrompt};
  std::atomic<int> Consumers{0}, MaxConsumers{0}, Started{0};
  std::atomic<bool> Receiving{true};
};

// A machine slot that hands out the fixture's layers.
class FakeSlot : public InertVM {
 public:
  // False by default; a test that needs a true answer sets GoesOn.
  bool ConsoleGoesOn(Interpretable&) override { return GoesOn.load(); }
  std::atomic<bool> GoesOn{false};
  std::unordered_map<std::string, bool> DisableGFXLayers() override { return {}; }
  void EnableGFXLayers(const std::unordered_map<std::string, bool>&) override {}
  void ExecutePendingTasks() override {}
  Result<std::any> ExecuteRequest(const std::string&, const std::vector<std::any>&) override {
    return std::any{};
  }
  // Both lookups by ID always miss, so the interpreter has to find layers in the lists it got from
  // GetLayers.
  std::pair<LayerPtr, bool> GetGFXLayerByID(const std::string&) override {
    return {nullptr, false};
  }
  LayerList GetGFXLayerSet() override { return GFX; }
  std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string&) override {
    return {nullptr, false};
  }
  LayerList GetHUDLayerSet() override { return HUD; }
  std::pair<LayerList, LayerList> GetLayers() override {
    // Counts this call and not the single-set getters, so a test can tell how often the
    // interpreter asks for the layers.
    Fetches.fetch_add(1);
    return {HUD, GFX};
  }
  bool IsDying() override { return Dying.load(); }
  std::atomic<bool> Dying{false};
  // Really sleeps, so long rests lengthen the test.
  void Rest(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
  LayerList HUD, GFX;
  std::atomic<int> Fetches{0};
};

class InterpreterTest : public apple2helpers::testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // The pointers are shared, not the layers copied: a change made through `slot` is seen through
    // `vm` too.
    for (const auto& [id, layer] : slot->HUD) vm->HUD.push_back(layer);
    for (const auto& [id, layer] : slot->GFX) vm->GFX.push_back(layer);
    // An empty entry at the end, so code walking the graphics layers is tried with a null.
    vm->GFX.push_back(nullptr);
    NewInterpreterArgs args;
    args.Name = "main";
    args.Dialect = logo;
    args.Memory = memory::NewMemoryMap();
    // The slot already holds its layers here, so the interpreter finds them from its first fetch
    // on.
    args.VM = vm;
    e = NewInterpreter(args);
  }
  void TearDown() override {
    // First, because a running consumer still uses the dialect and the interpreter. The slot is
    // unbound next, then the interpreter goes, and the console fixture comes last because the
    // layers are its own.
    e->StopThreads();
    e->Bind(nullptr);
    e.reset();
    ConsoleTest::TearDown();
  }

  std::shared_ptr<FakeLogo> logo = std::make_shared<FakeLogo>();
  std::shared_ptr<FakeSlot> vm = std::make_shared<FakeSlot>();
  // Null until SetUp has run.
  std::shared_ptr<Interpreter> e;
};

}  // namespace gq::interpreter::testing
