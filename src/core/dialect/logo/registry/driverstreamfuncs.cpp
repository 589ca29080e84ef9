// Building a driver's command table from the rows: one record per registration (two with a twin),
// one object per bound class row, filed in the rows' order so that later filings replace earlier
// ones.

#include "core/dialect/logo/registry/driverstreamfuncs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/types/lower_case.h"
#include "utils/spin_watch.h"

namespace gq::logo {
namespace {

// The row tables in filing order.
std::vector<const PrimitiveRow*> RegCollectRows() {
  const std::span<const PrimitiveRow> tables[] = {
      LanguageFunctionRows(),   TurtleFunctionRows(),
      WorkspaceFunctionRows(),  CommandRowsFirstTurtle(),
      CommandRowsFirstOther(),  CommandRowsSecondTurtle(),
      CommandRowsSecondOther(), CommandRowsThirdTurtle(),
      CommandRowsThirdOther(),  TurtleHandlerRows(),
      ViewHandlerRows(),        LanguageHandlerRows(),
      AgentHandlerRows(),       WorkspaceHandlerRows(),
      MediaHandlerRows(),       TriggerRows(),
  };
  size_t count = 0;
  for (const auto& table : tables) count += table.size();
  std::vector<const PrimitiveRow*> rows;
  rows.reserve(count);
  for (const auto& table : tables) {
    for (const auto& row : table) rows.push_back(&row);
  }
  return rows;
}

// Calls f with each blank-separated word of the text, in order; f returns false to stop.
template <class F>
void RegForEachWord(std::string_view text, F&& f) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > at && !f(text.substr(at, stop - at))) return;
    at = stop + 1;
  }
}

// What every table build needs of a row, worked out once.
struct RegRowPlan {
  const PrimitiveRow* Row = nullptr;
  std::string_view Name;
  std::span<const std::string_view> Plain;  // the aliases filed to the main record
  std::span<const std::string_view> Twins;  // the keys of the twin record
  const std::vector<ArgCat>* Categories = nullptr;
  // The row's record flags that no handler decides.
  bool LeavesRenderWaiting = false;
  bool KeepsHeldText = false;
  bool AcceptLess = false;
  bool OwnErrors = false;
  // Where the twin's record sits in a shared table's block; 0 for a row without a twin.
  size_t TwinRecord = 0;
  // The binding tables' hashes of Name and of the row's class.
  size_t NameHash = 0;
  size_t ClassHash = 0;
};

// The keys the plans view: views of the rows' own text where it is lower case already, and of
// lower-cased copies kept here otherwise. Views are added while plans are made; a plan's spans
// are set once its pool is complete (RegKeyPool::Span).
struct RegKeyPool {
  std::vector<std::string_view> Keys;
  std::deque<std::string> Lowered;

  std::string_view Key(std::string_view name) {
    if (rowfacts::IsLowerText(name)) return name;
    return Lowered.emplace_back(types::LowerCase(name));
  }
  std::span<const std::string_view> Span(uint32_t from, uint32_t count) const {
    return std::span<const std::string_view>(Keys).subspan(from, count);
  }
};

// Where a plan's keys sit in its pool: its plain aliases, then its twin's keys.
struct RegPlanKeys {
  uint32_t From = 0;
  uint32_t Plain = 0;
  uint32_t Twins = 0;
};

// The row's facts: those written with it, or worked out here for a row made without them.
RowFacts RegFactsOf(const PrimitiveRow& row) { return row.Facts.Known ? row.Facts : FactsOf(row); }

RegRowPlan RegPlanOf(const PrimitiveRow& row, const RowFacts& facts,
                     const std::vector<ArgCat>* categories, RegKeyPool& pool, RegPlanKeys& keys) {
  RegRowPlan plan;
  plan.Row = &row;
  const auto key = [&](std::string_view text) { return facts.KeysLower ? text : pool.Key(text); };
  plan.Name = key(row.Name);
  // The plain aliases first, in order, then the twin's, in order.
  keys.From = static_cast<uint32_t>(pool.Keys.size());
  if (!row.Aliases.empty()) {
    const bool twins = MakesTwins(row.Op);
    RegForEachWord(row.Aliases, [&](std::string_view alias) {
      if (!twins || !alias.starts_with('~')) {
        pool.Keys.push_back(key(alias));
        ++keys.Plain;
      }
      return true;
    });
    if (twins) {
      RegForEachWord(row.Aliases, [&](std::string_view alias) {
        if (alias.starts_with('~')) {
          pool.Keys.push_back(key(alias.substr(1)));
          ++keys.Twins;
        }
        return true;
      });
    }
  }
  plan.Categories = categories;
  plan.LeavesRenderWaiting = facts.LeavesRenderWaiting;
  plan.KeepsHeldText = facts.KeepsHeldText;
  plan.AcceptLess = facts.AcceptLess;
  plan.OwnErrors = facts.OwnErrors;
  plan.NameHash = facts.KeysLower ? facts.NameHash : rowfacts::KeyHash(plan.Name);
  plan.ClassHash = facts.ClassHash;
  return plan;
}

std::vector<RegRowPlan> RegMakePlans() {
  // Rows share a few dozen input strings; each one's categories are made once and kept with the
  // plans, which live as long as the process. The records view them: they are never freed, so that
  // a record read on the way out still finds them.
  // They are found by the inputs' code, or by their text for a row with too many to code.
  static auto& categories = *new std::unordered_map<uint64_t, std::vector<ArgCat>>;
  static auto& uncoded = *new std::unordered_map<std::string_view, std::vector<ArgCat>>;
  // Likewise the keys the plans view.
  static auto& pool = *new RegKeyPool;
  const auto rows = AllPrimitiveRows();
  std::vector<RegRowPlan> plans;
  plans.reserve(rows.size());
  std::vector<RegPlanKeys> keys(rows.size());
  pool.Keys.reserve(rows.size() * 2);
  // Neighbouring rows often take the same inputs.
  uint64_t lastCode = 0;
  std::vector<ArgCat>* last = nullptr;
  for (size_t i = 0; i < rows.size(); ++i) {
    const PrimitiveRow* row = rows[i];
    const RowFacts facts = RegFactsOf(*row);
    std::vector<ArgCat>* known = nullptr;
    bool added = false;
    if (facts.InputCode != 0 && facts.InputCode == lastCode) {
      known = last;
    } else if (facts.InputCode != 0) {
      auto [it, made] = categories.try_emplace(facts.InputCode);
      known = &it->second;
      added = made;
    } else {
      auto [it, made] = uncoded.try_emplace(row->Inputs);
      known = &it->second;
      added = made;
    }
    if (added) *known = RowCategories(row->Inputs);
    if (facts.InputCode != 0) {
      lastCode = facts.InputCode;
      last = known;
    }
    plans.push_back(RegPlanOf(*row, facts, known, pool, keys[i]));
  }
  for (size_t i = 0; i < plans.size(); ++i) {
    plans[i].Plain = pool.Span(keys[i].From, keys[i].Plain);
    plans[i].Twins = pool.Span(keys[i].From + keys[i].Plain, keys[i].Twins);
  }
  // The twins' records follow the rows' own, in the rows' order.
  size_t nextTwin = plans.size();
  for (auto& plan : plans) {
    if (!plan.Twins.empty()) plan.TwinRecord = nextTwin++;
  }
  return plans;
}

const std::vector<RegRowPlan>& RegPlans() {
  static const std::vector<RegRowPlan> plans = RegMakePlans();
  return plans;
}

Result<types::TokenPtr> RegUnbuilt(LogoDriver&, types::Turtle*, const std::string& name,
                                   const types::TokenList&, const types::TokenList&) {
  return Fail(UnbuiltPrimitiveMessage(name));
}

// A record's fields as the row's operation makes them, all but its handler; the twin's as well
// when there is one.
void RegRecordFields(const RegRowPlan& plan, CommandSpec* spec, CommandSpec* twin) {
  const PrimitiveRow& row = *plan.Row;
  spec->Name.assign(plan.Name);
  spec->Output = row.Outputs();
  spec->RightArgs.View(*plan.Categories);
  spec->LeavesRenderWaiting = plan.LeavesRenderWaiting;
  spec->KeepsHeldText = plan.KeepsHeldText;
  switch (row.Op) {
    case RegOp::LegacyFuncAL:
      spec->AcceptLessParams = true;
      break;
    case RegOp::LegacyFuncPR:
      spec->ResolveReturn = true;
      break;
    case RegOp::LegacyFuncPRAL:
      spec->ResolveReturn = true;
      spec->AdditionalList = true;
      break;
    case RegOp::LegacyCmdTrk:
      spec->Tracked = true;
      break;
    case RegOp::LegacyCmdGNR:
    case RegOp::FunctionGNR:
      spec->Greedy = true;
      spec->NoResolve = true;
      break;
    case RegOp::LegacyCmdNR:
    case RegOp::FunctionRANR:
      spec->NoResolve = true;
      break;
    case RegOp::FunctionRAH:
      spec->Hidden = true;
      break;
    case RegOp::FunctionRAL:
      spec->AcceptLessParams = true;
      break;
    default:
      break;
  }
  // A command whose inputs may come as one list of them (switchtag [a b]).
  if (plan.AcceptLess) spec->AcceptLessParams = true;
  // A primitive whose errors name exactly which input was wrong, as its usage line does not.
  if (plan.OwnErrors) spec->OwnErrors = true;
  // The twin: the same name, output and inputs, hidden; tracked for the class operations.
  if (twin) {
    twin->Name.assign(plan.Name);
    twin->Output = row.Outputs();
    twin->RightArgs.View(*plan.Categories);
    twin->Hidden = true;
    twin->Tracked = !IsHandlerOp(row.Op);
  }
  // Marked after the twin is made, so the twin stays as its operation made it.
  if (row.MarkTracked) spec->Tracked = true;
}

// The handler of the row's records, and what the call path takes of it.
void RegRecordHandler(CommandContextFunc handler, CommandSpec* spec, CommandSpec* twin) {
  if (!handler) handler = RegUnbuilt;
  if (twin) {
    twin->Handler = handler;
    TakeSuspendingParts(*twin);
  }
  spec->Handler = std::move(handler);
  TakeSuspendingParts(*spec);
}

// Files the row's keys: the main record under its name and plain aliases, the twin (given when
// the row has twin keys) under those. Later filings of a key replace earlier ones.
void RegFileKeys(CommandTable& table, const RegRowPlan& plan, const MutableCommandSpecPtr& main,
                 const MutableCommandSpecPtr& twin) {
  // Each record as the table holds it, made once for all of its keys.
  const CommandSpecPtr record = main;
  table.Set(plan.Name, record);
  for (const std::string_view alias : plan.Plain) table.Set(alias, record);
  if (twin) {
    const CommandSpecPtr twinRecord = twin;
    for (const std::string_view key : plan.Twins) table.Set(key, twinRecord);
  }
}

// Files the row's records with the handler given.
void RegFile(CommandTable& table, const RegRowPlan& plan, CommandContextFunc handler,
             const MutableCommandSpecPtr& main, const MutableCommandSpecPtr& twin) {
  RegRecordFields(plan, main.get(), twin.get());
  RegRecordHandler(std::move(handler), main.get(), twin.get());
  RegFileKeys(table, plan, main, twin);
}

size_t RegTwinCount() {
  static const size_t count = [] {
    size_t n = 0;
    for (const auto& plan : RegPlans()) n += plan.Twins.empty() ? 0 : 1;
    return n;
  }();
  return count;
}

// The records of the shared table in one block, which keeps the makers their records name.
struct RegSharedRecords {
  std::shared_ptr<const OwnPrimitiveSource> Source;
  std::vector<CommandSpec> Records;

  CommandSpec* TwinOf(const RegRowPlan& plan) {
    return plan.Twins.empty() ? nullptr : &Records[plan.TwinRecord];
  }
};

// Every record's fields but its handler.
void RegFillFields(const std::vector<RegRowPlan>& plans, RegSharedRecords& block) {
  for (size_t i = 0; i < plans.size(); ++i) {
    RegRecordFields(plans[i], &block.Records[i], block.TwinOf(plans[i]));
  }
}

// Every row's keys, in the rows' order.
void RegFileAllKeys(const std::vector<RegRowPlan>& plans,
                    const std::shared_ptr<RegSharedRecords>& block, CommandTable& table) {
  table.FileInBlock(2048);
  for (size_t i = 0; i < plans.size(); ++i) {
    CommandSpec* twin = block->TwinOf(plans[i]);
    RegFileKeys(table, plans[i], MutableCommandSpecPtr(block, &block->Records[i]),
                twin ? MutableCommandSpecPtr(block, twin) : nullptr);
  }
}

// A shared table's records with every field but the handlers, and its keys filed: what no
// binding decides.
struct RegFiled {
  std::shared_ptr<RegSharedRecords> Block;
  CommandTable Table;
};

RegFiled RegFileRows(const std::vector<RegRowPlan>& plans) {
  RegFiled filed;
  filed.Block = std::make_shared<RegSharedRecords>();
  filed.Block->Records.resize(plans.size() + RegTwinCount());
  RegFillFields(plans, *filed.Block);
  RegFileAllKeys(plans, filed.Block, filed.Table);
  return filed;
}

// One filing made ahead, with the rows' plans, for the first shared table built; any later table
// files its own.
RegFiled& RegFiledAhead() {
  static RegFiled filed = RegFileRows(RegPlans());
  return filed;
}
std::atomic<bool> regFiledAheadTaken{false};

RegFiled RegTakeFiled() {
  if (!regFiledAheadTaken.exchange(true)) return std::move(RegFiledAhead());
  return RegFileRows(RegPlans());
}

}  // namespace

class PrimitiveTableRegistry : public PrimitiveRegistry {
 public:
  // What runs each row, resolved from the bindings for every row in filing order: the entries
  // of the bindings the registry keeps, which no row copies.
  struct Maker {
    const HandlerMaker* Handler = nullptr;
    const CommandContextFunc* Plain = nullptr;
    bool SharedHandler = false;  // a plain binding's
    const CommandMaker* Command = nullptr;
    const FunctionMaker* Function = nullptr;
  };

  // The handler of the row's binding for the driver; none leaves the row unbuilt.
  static CommandContextFunc MakeHandler(const Maker& maker, PrimitiveBuild& build,
                                        const PrimitiveRow& row) {
    if (maker.Plain) return *maker.Plain;
    if (maker.Handler) return (*maker.Handler)(build, row);
    if (maker.Command) {
      if (auto object = (*maker.Command)(build, row)) return CommandAdapter(std::move(object));
    } else if (maker.Function) {
      if (auto object = (*maker.Function)(build, row)) return FunctionAdapter(std::move(object));
    }
    return {};
  }

  // What a driver holds of a handler it made itself.
  static OwnPrimitive OwnOf(CommandContextFunc handler) {
    OwnPrimitive own;
    if (!handler) handler = RegUnbuilt;
    if (const auto* taking = handler.target<TakingCallHandler>()) own.Taker = taking->function;
    own.Handler = std::move(handler);
    own.Made = true;
    return own;
  }

  // The makers of the rows whose handlers each driver makes for itself, by slot.
  class OwnMakers final : public OwnPrimitiveSource {
   public:
    OwnMakers(std::shared_ptr<const PrimitiveBindings> bindings, std::vector<Maker> makers)
        : bindings_(std::move(bindings)), makers_(std::move(makers)) {}
    const Maker& MakerOf(size_t row) const { return makers_[row]; }
    // Filled once, before the shared table that names the slots is given to any driver.
    uint32_t AddSlot(size_t row) {
      rowOfSlot_.push_back(static_cast<uint32_t>(row));
      return static_cast<uint32_t>(rowOfSlot_.size() - 1);
    }

    size_t OwnCount() const override { return rowOfSlot_.size(); }
    void MakeOwn(LogoDriver& driver, uint32_t slot, OwnPrimitive& out,
                 Helpers& helpers) const override {
      const size_t row = rowOfSlot_.at(slot);
      PrimitiveBuild build(driver, helpers);
      out = OwnOf(MakeHandler(makers_[row], build, *RegPlans()[row].Row));
    }

   private:
    std::shared_ptr<const PrimitiveBindings> bindings_;  // what the makers point into
    std::vector<Maker> makers_;
    std::vector<uint32_t> rowOfSlot_;
  };

  static Result<std::shared_ptr<PrimitiveRegistry>> Make(PrimitiveBindings given) {
    const auto kept = std::make_shared<const PrimitiveBindings>(std::move(given));
    const PrimitiveBindings& bindings = *kept;
    const auto& plans = RegPlans();
    std::vector<Maker> makers(plans.size());
    // The binding entries some row of their kind looks up are marked, and counted once. A binding
    // is known to the rows exactly when it is looked up here, so every entry must be marked.
    size_t used = 0;
    const auto find = [&used](const auto& map, PrimitiveBindings::HashedKey key) {
      const auto it = map.find(key);
      if (it == map.end()) return static_cast<decltype(&it->second)>(nullptr);
      if (!it->second.Used) {
        it->second.Used = true;
        ++used;
      }
      return &it->second;
    };
    // An entry bound to nothing counts as none, as an empty maker always has.
    const auto set = [](const auto* entry) { return entry && *entry ? entry : nullptr; };
    const auto made = [&set](const auto* entry) { return entry ? set(&entry->Make) : nullptr; };
    for (size_t i = 0; i < plans.size(); ++i) {
      const RegRowPlan& plan = plans[i];
      const PrimitiveRow& row = *plan.Row;
      Maker& maker = makers[i];
      const PrimitiveBindings::HashedKey name{plan.Name, plan.NameHash};
      const PrimitiveBindings::HashedKey cls{row.Class, plan.ClassHash};
      if (IsHandlerOp(row.Op)) {
        if (const auto* bound = find(bindings.handlers_, name)) {
          if (bound->Shared) {
            maker.Plain = set(&bound->Plain);
          } else {
            maker.Handler = set(&bound->Make);
          }
          maker.SharedHandler = bound->Shared;
        }
      } else if (IsCommandOp(row.Op)) {
        maker.Command = made(find(bindings.commands_, name));
        const auto* byClass = find(bindings.commandClasses_, cls);
        if (!maker.Command) maker.Command = made(byClass);
      } else {
        maker.Function = made(find(bindings.functions_, name));
        const auto* byClass = find(bindings.functionClasses_, cls);
        if (!maker.Function) maker.Function = made(byClass);
      }
    }
    const size_t bound = bindings.handlers_.size() + bindings.commands_.size() +
                         bindings.functions_.size() + bindings.commandClasses_.size() +
                         bindings.functionClasses_.size();
    if (used != bound) {
      // The first entry, in the order of the checks, that no row knows.
      const auto check = [](const auto& map, const char* what) -> Status {
        for (const auto& entry : map) {
          if (!entry.second.Used) {
            return Fail(std::string("no ") + what + " named " + std::string(entry.first));
          }
        }
        return {};
      };
      for (const Status& ok :
           {check(bindings.handlers_, "handler row"), check(bindings.commands_, "command row"),
            check(bindings.functions_, "function row"),
            check(bindings.commandClasses_, "command class"),
            check(bindings.functionClasses_, "function class")}) {
        if (!ok) return std::unexpected(ok.error());
      }
    }
    auto registry = std::shared_ptr<PrimitiveTableRegistry>(new PrimitiveTableRegistry());
    registry->makers_ = std::make_shared<OwnMakers>(kept, std::move(makers));
    return std::shared_ptr<PrimitiveRegistry>(std::move(registry));
  }

  void Prepare(LogoDriver& scratch) {
    preparing_.store(true);
    // Marked once call_once has returned, a build that threw included: a driver that sees the
    // mark finds call_once finished and never sleeps in it.
    struct Over {
      std::atomic<bool>& over;
      ~Over() { over.store(true); }
    } over{prepared_};
    std::call_once(built_, [&] { BuildShared(scratch, false); });
  }

  void RegisterFuncs(LogoDriver& driver, CommandTable& table) override {
    // The first driver of a table prepared ahead is made while the build runs, and the build ends
    // moments later: it is watched for a while before call_once sleeps, which spares the driver's
    // thread a sleep and a wake on the start's way. The watch looks for the preparing thread to
    // have left call_once: a driver that went in while the build was ending slept there until the
    // wake, and on a loaded machine that wake came a millisecond and more later. A build that
    // runs longer than the watch is waited for asleep in call_once.
    if (preparing_.load())
      utils::WatchSpinningBeside([&] { return prepared_.load(); }, kWatchPreparation);
    std::call_once(built_, [&] { BuildShared(driver, true); });
    table = shared_;
  }

 private:
  PrimitiveTableRegistry() = default;

  // What the making of a row's handler for the shared table found: a handler every driver can
  // run, or that the row's handler is each driver's own.
  struct MadeRow {
    CommandContextFunc Shared;
    bool Own = false;
  };

  // Makes the handlers of rows [from, to) for the driver given. A plain handler serves every
  // driver, and so does one of a primitive whose calls wait for Logo code: it is two function
  // pointers. Any other is the driver's own, kept in made when it is given. Without made, the
  // handlers are made only to be looked at: a row that cannot wait is the driver's own unmade.
  void MakeRows(LogoDriver& driver, OwnPrimitiveSource::Helpers& helpers, size_t from, size_t to,
                std::vector<MadeRow>& rows, std::vector<OwnPrimitive>* made) const {
    const auto& plans = RegPlans();
    PrimitiveBuild build(driver, helpers);
    for (size_t i = from; i < to; ++i) {
      const Maker& maker = makers_->MakerOf(i);
      if (!made && !maker.Plain && !plans[i].Row->MayWait &&
          (maker.Handler || maker.Command || maker.Function)) {
        rows[i].Own = true;
        continue;
      }
      CommandContextFunc handler = MakeHandler(maker, build, *plans[i].Row);
      if (!handler || maker.SharedHandler || handler.target<SuspendingHandler>() != nullptr) {
        rows[i].Shared = std::move(handler);
        continue;
      }
      rows[i].Own = true;
      if (made) made->push_back(OwnOf(std::move(handler)));
    }
  }

  // The shared table: the records and keys filed from the rows (made ahead for the first table),
  // then the handlers, made here in order for the driver given. With adopt set every maker runs
  // and the driver keeps the handlers it made for itself; without it (a table prepared ahead of
  // its first driver) only the plain handlers and those of rows that may wait are made, the latter
  // only to be looked at, and every other row is left to each driver.
  void BuildShared(LogoDriver& driver, bool adopt) {
    const auto& plans = RegPlans();
    const size_t count = plans.size();
    OwnMakers& makers = *makers_;
    std::vector<MadeRow> rows(count);
    OwnPrimitiveSource::Helpers helpers;
    std::vector<OwnPrimitive> made;
    MakeRows(driver, helpers, 0, count, rows, adopt ? &made : nullptr);
    // The records and keys, filed meanwhile on the rows' thread for the first table.
    auto [block, table] = RegTakeFiled();
    block->Source = makers_;
    // The handlers, in the rows' order, which numbers the own slots.
    for (size_t i = 0; i < count; ++i) {
      CommandSpec* record = &block->Records[i];
      CommandSpec* twin = block->TwinOf(plans[i]);
      if (!rows[i].Own) {
        RegRecordHandler(std::move(rows[i].Shared), record, twin);
        continue;
      }
      // An own handler is neither a task nor a taking one: the record's Task, Plain and Taker
      // stay empty, as TakeSuspendingParts would leave them.
      const uint32_t slot = makers.AddSlot(i);
      const OwnHandler own{makers_.get(), slot};
      for (CommandSpec* spec : {record, twin}) {
        if (!spec) continue;
        spec->Handler = own;
        spec->Own = makers_.get();
        spec->OwnSlot = slot;
      }
    }
    shared_ = std::move(table);
    if (adopt) AdoptOwnPrimitives(driver, makers, std::move(made), std::move(helpers));
  }

  // How long the first driver watches a preparation under way before it sleeps on it.
  static constexpr auto kWatchPreparation = std::chrono::microseconds(500);

  std::shared_ptr<OwnMakers> makers_;
  std::once_flag built_;
  std::atomic<bool> preparing_{false};  // Prepare has begun
  std::atomic<bool> prepared_{false};   // Prepare has left call_once
  CommandTable shared_;
};

bool IsFunctionOp(RegOp op) { return op <= RegOp::LegacyFuncNoRet; }
bool IsCommandOp(RegOp op) { return op >= RegOp::LegacyCmd && op <= RegOp::LegacyCmdNR; }
bool IsHandlerOp(RegOp op) { return op >= RegOp::FunctionRA; }
bool MakesTwins(RegOp op) {
  return op == RegOp::LegacyFunc || op == RegOp::LegacyCmdTrk || op == RegOp::FunctionRA ||
         op == RegOp::FunctionRAH;
}

bool PrimitiveRow::HasFlag(std::string_view flag) const { return rowfacts::HasWord(Flags, flag); }

bool PrimitiveRow::Outputs() const {
  if (IsHandlerOp(Op)) return Output;
  return IsFunctionOp(Op) && Op != RegOp::LegacyFuncNoRet;
}

std::span<const PrimitiveRow* const> AllPrimitiveRows() {
  static const std::vector<const PrimitiveRow*> rows = RegCollectRows();
  return rows;
}

std::vector<ArgCat> RowCategories(std::string_view inputs) {
  std::vector<ArgCat> categories(inputs.size(), CatAny);
  for (size_t i = 0; i < inputs.size(); ++i) {
    switch (inputs[i]) {
      case 'N':
        categories[i] = CatNumber;
        break;
      case 'W':
        categories[i] = CatString;
        break;
      case 'L':
        categories[i] = CatList;
        break;
      default:
        break;
    }
  }
  return categories;
}

std::string UnbuiltPrimitiveMessage(const std::string& name) {
  return "primitive " + name + " is not implemented yet";
}

std::shared_ptr<void> PrimitiveBuild::Helper(const std::string& name,
                                             const std::function<std::shared_ptr<void>()>& make) {
  auto& slot = helpers_[name];
  if (!slot) slot = make();
  return slot;
}

std::pmr::string PrimitiveBindings::KeyOf(std::string_view name, bool lower) const {
  std::pmr::string key(name, std::pmr::polymorphic_allocator<char>(memory_.get()));
  if (!lower) return key;
  // ASCII letters are lowered in place; a key with any other byte is lowered as text is.
  bool other = false;
  for (char& c : key) {
    const auto byte = static_cast<unsigned char>(c);
    other |= byte >= 0x80;
    if (static_cast<unsigned char>(byte - 'A') < 26) c = static_cast<char>(byte + ('a' - 'A'));
  }
  if (other) key.assign(types::LowerCase(name));
  return key;
}

PrimitiveBindings& PrimitiveBindings::Handler(std::string_view key, HandlerMaker make) {
  handlers_.insert_or_assign(KeyOf(key, true), HandlerBinding{std::move(make), {}, false});
  return *this;
}

PrimitiveBindings& PrimitiveBindings::Plain(std::string_view key, CommandContextFunc handler) {
  handlers_.insert_or_assign(KeyOf(key, true), HandlerBinding{{}, std::move(handler), true});
  return *this;
}

void PrimitiveBindings::Reserve(size_t keys, size_t classes) {
  handlers_.reserve(keys);
  commandClasses_.reserve(classes);
  functionClasses_.reserve(classes);
}

PrimitiveBindings& PrimitiveBindings::Command(std::string_view key, CommandMaker make) {
  commands_.insert_or_assign(KeyOf(key, true), Bound<CommandMaker>{std::move(make)});
  return *this;
}

PrimitiveBindings& PrimitiveBindings::Function(std::string_view key, FunctionMaker make) {
  functions_.insert_or_assign(KeyOf(key, true), Bound<FunctionMaker>{std::move(make)});
  return *this;
}

PrimitiveBindings& PrimitiveBindings::CommandClass(std::string_view cls, CommandMaker make) {
  commandClasses_.insert_or_assign(KeyOf(cls, false), Bound<CommandMaker>{std::move(make)});
  return *this;
}

PrimitiveBindings& PrimitiveBindings::FunctionClass(std::string_view cls, FunctionMaker make) {
  functionClasses_.insert_or_assign(KeyOf(cls, false), Bound<FunctionMaker>{std::move(make)});
  return *this;
}

MutableCommandSpecPtr FilePrimitiveRow(CommandTable& table, const PrimitiveRow& row,
                                       CommandContextFunc handler) {
  const std::vector<ArgCat> categories = RowCategories(row.Inputs);
  RegKeyPool pool;
  RegPlanKeys keys;
  RegRowPlan plan = RegPlanOf(row, RegFactsOf(row), &categories, pool, keys);
  plan.Plain = pool.Span(keys.From, keys.Plain);
  plan.Twins = pool.Span(keys.From + keys.Plain, keys.Twins);
  auto main = std::make_shared<CommandSpec>();
  auto twin = plan.Twins.empty() ? nullptr : std::make_shared<CommandSpec>();
  RegFile(table, plan, std::move(handler), main, twin);
  // The categories here are this call's: the records keep copies of them.
  main->RightArgs = categories;
  if (twin) twin->RightArgs = categories;
  return main;
}

Result<std::shared_ptr<PrimitiveRegistry>> NewPrimitiveRegistry(PrimitiveBindings bindings) {
  return PrimitiveTableRegistry::Make(std::move(bindings));
}

void PreparePrimitiveRows() {
  (void)RegPlans();
  (void)RegFiledAhead();
}

void PrepareSharedTable(PrimitiveRegistry& registry, LogoDriver& scratch) {
  if (auto* table = dynamic_cast<PrimitiveTableRegistry*>(&registry)) table->Prepare(scratch);
}

}  // namespace gq::logo
