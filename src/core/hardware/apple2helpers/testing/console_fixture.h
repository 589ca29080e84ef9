/*
 * Builds a console that tests can drive and inspect without a running machine. SetUp resets the
 * process-wide settings and then creates the layers, each with one block of words that its screen
 * writes and a separate control block reads. Output code reaches the layers through the fake
 * interpreter, and Cell, CharAt and Row read the result from the display side. The interpreter
 * also leads to the fake dialect and the stopping machine, and what these objects record or answer
 * is held in public fields that a test sets or checks directly.
 */
#pragma once
// Test support: a slot of HUD layers over real wide text screens, each screen read back through
// a second memory block the way the display reads it, and a small interpreter that keeps the
// console state the character output uses.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/hardware/apple2helpers/testing/stub_dialect.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/interfaces/vm.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/input.h"
#include "core/settings/key_codes.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/text_cell.h"
#include "core/types/screen/wide_text_buffer.h"

namespace gq::apple2helpers::testsupport {

// A machine slot that only says whether it is stopping; it has no layers and answers no tasks.
class StoppingVM : public interfaces::VM {
 public:
  std::unordered_map<std::string, bool> DisableGFXLayers() override { return {}; }
  void EnableGFXLayers(const std::unordered_map<std::string, bool>&) override {}
  void ExecutePendingTasks() override {}
  Result<std::any> ExecuteRequest(const std::string&, const std::vector<std::any>&) override {
    return Fail("no tasks here");
  }
  std::pair<LayerPtr, bool> GetGFXLayerByID(const std::string&) override { return {}; }
  LayerList GetGFXLayerSet() override { return {}; }
  std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string&) override { return {}; }
  LayerList GetHUDLayerSet() override { return {}; }
  std::pair<LayerList, LayerList> GetLayers() override { return {}; }
  uint64_t GetMemory(int64_t) override { return 0; }
  bool IsDying() override { return Stopping.load(); }
  void Logf(const std::string&, const std::vector<std::any>&) override {}
  // Really sleeps, so code that rests between polls gives other test threads time to run.
  void Rest(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
  void SetMemory(int64_t, uint64_t) override {}

  // Atomic because a test may set it from a second thread while a reader on the first is asking
  // IsDying.
  std::atomic<bool> Stopping{false};
};

// Escape (unless escapes are off) or the special break key anywhere in the key buffer.
class FakeDialect : public StubDialecter {
 public:
  // Only looks and takes nothing out, so the keys remain queued after a break is reported.
  // NoEscape hides Escape alone; the break key still counts.
  bool HasCBreak(Interpretable&) override {
    return (!NoEscape && settings::KeyBuffer.Contains(settings::kKeyEscape)) ||
           settings::KeyBuffer.Contains(settings::kKeyBreak);
  }
  Status ProcessDynamicCommand(Interpretable&, const std::string& command) override {
    // Recorded before the failure switch is tested, so a refused command is listed as well.
    Commands.push_back(command);
    if (FailCommands) return Fail("BAD COMMAND");
    return {};
  }
  void HandleException(Interpretable&, const Error& error) override {
    Exceptions.push_back(error.Message);
  }

  bool NoEscape = false;
  bool FailCommands = false;
  std::vector<std::string> Commands;
  std::vector<std::string> Exceptions;
};

class FakeInterpreter : public interfaces::StubInterpretable {
 public:
  std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string& id) override {
    // Uses find rather than the index operator, which would add an empty layer for an unknown id
    // and change the later layer sets.
    auto it = HUD.find(id);
    if (it == HUD.end()) return {nullptr, false};
    return {it->second, true};
  }
  LayerList GetHUDLayerSet() override {
    LayerList list;
    for (const auto& [id, layer] : HUD) list.push_back(layer);
    // The list ends with a null entry on purpose of the fixture's callers: code that walks a layer
    // set has to step over null layers. The layers before it come in id order, as the map keeps
    // them.
    list.push_back(nullptr);
    return list;
  }
  std::pair<LayerPtr, bool> GetGFXLayerByID(const std::string& id) override {
    auto it = GFX.find(id);
    if (it == GFX.end()) return {nullptr, false};
    return {it->second, true};
  }
  LayerList GetGFXLayerSet() override {
    LayerList list;
    for (const auto& [id, layer] : GFX) list.push_back(layer);
    list.push_back(nullptr);
    return list;
  }
  // A test may hand the buffer over from another thread with SetBuffer.
  RuneString GetBuffer() override {
    std::lock_guard lock(bufferMu);
    return Buffer;
  }
  void SetBuffer(const RuneString& line) override {
    std::lock_guard lock(bufferMu);
    Buffer = line;
  }
  bool IsBreakable() override { return Breakable; }
  bool IsDosCommand() override { return DosCommand; }
  void SetDosCommand(bool on) override { DosCommand = on; }
  std::string GetDosBuffer() override { return DosBuffer; }
  void SetDosBuffer(const std::string& text) override { DosBuffer = text; }
  bool IsNextByteColor() override { return NextByteColor; }
  void SetNextByteColor(bool on) override { NextByteColor = on; }
  std::string GetOutChannel() override { return OutChannel; }
  void SetOutChannel(const std::string& name) override { OutChannel = name; }
  bool IsIgnoreSpecial() override { return IgnoreSpecial; }
  void SetIgnoreSpecial(bool on) override { IgnoreSpecial = on; }
  int64_t GetTabWidth() override { return TabWidth; }
  int32_t GetLastChar() override { return LastChar; }
  void SetLastChar(int32_t ch) override { LastChar = ch; }
  InterpretablePtr GetChild() override { return Child; }
  DialecterPtr GetDialect() override { return Dialect; }
  bool HandleError() override { return TrapsErrors; }
  void PutStr(const std::string& text) override { Printed += text; }
  void PassWaveBufferNB(int64_t channel, const std::vector<float>& samples, bool,
                        int64_t rate) override {
    // Keeps the channel, the number of samples and the rate, but not the samples: 100 samples at
    // rate 8000 on channel 2 are stored as {2, 100, 8000}.
    Waves.push_back({channel, static_cast<int64_t>(samples.size()), rate});
  }
  // The same index 0 whose DisableMetaMode entry SetUp clears.
  int64_t GetMemIndex() override { return 0; }
  uint64_t GetMemory(int64_t address) override {
    // An address never written reads as 0, and reading it does not create an entry, so Memory
    // lists only what was stored.
    auto it = Memory.find(address);
    return it == Memory.end() ? 0 : it->second;
  }
  void SetMemory(int64_t address, uint64_t value) override { Memory[address] = value; }
  void SetSpeed(int64_t speed) override { Speed = speed; }
  interfaces::VMPtr VM() override { return Machine; }

  std::map<std::string, LayerPtr> HUD;
  std::map<std::string, LayerPtr> GFX;
  // Tests may also use this field directly, which bypasses the lock; that is sound only while no
  // other thread touches the buffer.
  RuneString Buffer;
  std::mutex bufferMu;
  bool Breakable = false;
  bool DosCommand = false;
  std::string DosBuffer;
  bool NextByteColor = false;
  std::string OutChannel;
  bool IgnoreSpecial = false;
  int64_t TabWidth = 8;
  int32_t LastChar = 0;
  InterpretablePtr Child;
  std::shared_ptr<FakeDialect> Dialect = std::make_shared<FakeDialect>();
  bool TrapsErrors = false;
  // Grows with every PutStr, so a test that checks several reads has to clear it between them.
  std::string Printed;
  std::vector<std::array<int64_t, 3>> Waves;
  std::map<int64_t, uint64_t> Memory;
  // Starts at -1, which lets a test tell that no speed has been set yet.
  int64_t Speed = -1;
  std::shared_ptr<StoppingVM> Machine = std::make_shared<StoppingVM>();
};

class ConsoleTest : public ::testing::Test {
 protected:
  // A derived suite that overrides this must call it before using the slot, because the layers do
  // not exist until then.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name make the memory names differ from test to test, as in
    // "LineInput.EditorDrawsTheLineInPlace.TEXT". It has to be set before the first AddHUD, which
    // builds its names from it.
    prefix = std::string(info->test_suite_name()) + "." + info->name() + ".";
    // These settings belong to the process, not the fixture, so values left by an earlier test
    // would otherwise carry over.
    settings::Paging.Enabled = true;
    settings::Paging.Suppress = false;
    settings::Paging.LineCount = 0;
    settings::Paging.MaxLines = 0;
    settings::DisableMetaMode[0] = false;
    settings::KeyBuffer.Clear();
    settings::Verbose = false;
    settings::MenuActive = false;
    settings::HighContrastUI = false;
    for (const char* id : {"TEXT", "TXT2", "MONI", "OOSD", "CTRL"}) AddHUD(id);
    types::LayerSpec vctr;
    vctr.ID = "VCTR";
    vctr.Format = types::LF_VECTOR;
    // The vector layer goes into the graphics map only, so a HUD lookup for its id finds nothing.
    slot->GFX["VCTR"] = types::NewLayerSpecMapped(nullptr, vctr, 0, 0);
    slot->HUD["TEXT"]->SetActive(true);
  }

  void TearDown() override {
    // Puts the selection back for the next test, and skips the call when TEXT is already selected.
    if (SelectedHUDID(*slot) != "TEXT") SelectHUD(*slot, "TEXT");
    settings::Paging.MaxLines = 0;
    settings::KeyBuffer.Clear();
  }

  void AddHUD(const std::string& id) {
    memory::WarmStart = false;
    // Both the region under the screen and the display block below are built on these same words;
    // that sharing is what lets a test see what the screen wrote.
    auto words = settings::GetTextBufferMemory(prefix + id);
    auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, types::wideBufferSize, id);
    auto screen = types::NewWideTextBufferMapped(true, 0, types::W_HALF_H_NORMAL, region, nullptr,
                                                 prefix + id);
    types::LayerSpec spec;
    spec.ID = id;
    spec.Format = types::LF_TEXT_LINEAR;
    spec.Width = 100;
    spec.Height = 48;
    // The bounds name the last column and row, not the size: 100 columns run from 0 to 99 and 48
    // rows from 0 to 47.
    spec.Bounds = {0, 0, 99, 47};
    spec.ControlWide = screen;
    auto layer = types::NewLayerSpecMapped(nullptr, spec, 0, 0);
    layer->SetControlWide(screen);
    slot->HUD[id] = layer;
    auto display = memory::NewMemoryControlBlock(nullptr, false);
    // Added at offset 0, so that an index into the display is directly a cell's position in the
    // block.
    display->Add(words, 0);
    displays[id] = display;
  }

  types::WideTextBuffer& Screen(const std::string& id = "TEXT") {
    // An id that was never added makes at() throw instead of creating a layer. The reference is to
    // a screen the layer owns.
    return *slot->HUD.at(id)->GetControlWide();
  }
  // A cell word as the display reads it.
  uint64_t Cell(int64_t x, int64_t y, const std::string& id = "TEXT") const {
    // Cells lie row after row, so column 5 of row 2 is word 5 + 2 * wideBufferWidth. Neither
    // coordinate is checked against the screen's size.
    return displays.at(id)->Read(x + types::wideBufferWidth * y);
  }
  uint64_t CharAt(int64_t x, int64_t y, const std::string& id = "TEXT") const {
    return types::decodePackedCharLegacy(Cell(x, y, id)).Char;
  }
  // The glyphs of row y from column x0 on, as text without trailing blanks; empty and covered
  // cells are skipped.
  std::string Row(int64_t y, int64_t x0 = 0, const std::string& id = "TEXT") const {
    // Skipped cells leave no gap in the text: an a, an empty cell and a b read as "ab". Use CharAt
    // where the exact column matters. Each glyph is narrowed to one char, so this suits text of
    // single-byte codes.
    std::string text;
    for (int64_t x = x0; x < types::wideBufferWidth; ++x) {
      const uint64_t word = Cell(x, y, id);
      if (word == types::cmSpace || word == types::cmFilled) continue;
      text += static_cast<char>(types::decodePackedCharLegacy(word).Char);
    }
    // For "bc" and two blanks the last other character is at 1, so everything from 2 on goes. With
    // blanks only, find_last_not_of gives npos, which wraps to 0 when one is added, and the whole
    // text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  std::string prefix;
  std::shared_ptr<FakeInterpreter> slot = std::make_shared<FakeInterpreter>();
  std::map<std::string, std::shared_ptr<memory::MemoryControlBlock>> displays;
};

}  // namespace gq::apple2helpers::testsupport
