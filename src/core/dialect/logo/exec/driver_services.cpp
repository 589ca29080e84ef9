#include "core/dialect/logo/exec/driver_services.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"

#include <algorithm>

#include "core/settings/settings.h"
#include "core/types/lower_case.h"

namespace gq::logo {

// The previous map is dropped, not emptied, so tables still sharing it keep their records.
void CommandTable::FileInBlock(size_t keys) {
  // A node holds the key, the record, the link and the key's hash.
  constexpr size_t kNodeBytes = sizeof(Map::value_type) + 2 * sizeof(void*);
  struct Block {
    explicit Block(size_t bytes) : Memory(bytes), Keys(&Memory) {}
    std::pmr::monotonic_buffer_resource Memory;  // made before the map and gone after it
    Map Keys;
  };
  // The second pair of pointers per key leaves room for the bucket array. The sum is only an
  // estimate: if it falls short, the monotonic resource takes a further block.
  auto block = std::make_shared<Block>(keys * (kNodeBytes + 2 * sizeof(void*)));
  block->Keys.reserve(keys);
  // This aliasing pointer points at the map but owns the whole block, so the memory lives as long
  // as any table holds the map.
  map_ = std::shared_ptr<Map>(block, &block->Keys);
  stamp_ = NextStamp();
}

SimpleTurtleWorld::SimpleTurtleWorld() {
  AddTurtle("verire");
  AddTurtle("snappy");
}

// The caller shares ownership of the table, so it stays usable after the turtle is removed or
// given new tables.
types::LogoVarTablePtr SimpleTurtleWorld::Globals(const std::string& turtle) {
  std::lock_guard lock(mutex_);
  const auto it = turtles_.find(turtle);
  return it == turtles_.end() ? nullptr : it->second.globals;
}

types::LogoVarTablePtr SimpleTurtleWorld::Properties(const std::string& turtle) {
  std::lock_guard lock(mutex_);
  const auto it = turtles_.find(turtle);
  return it == turtles_.end() ? nullptr : it->second.props;
}

TurtleLookup TurtleWorld::Lookup(const std::string& turtle) {
  TurtleLookup out;
  out.Exists = out.Live = Globals(turtle) != nullptr;
  return out;
}

TurtleLookup SimpleTurtleWorld::Lookup(const std::string& turtle) {
  std::lock_guard lock(mutex_);
  TurtleLookup out;
  auto it = turtles_.find(turtle);
  out.Exists = out.Live = it != turtles_.end();
  // The test of Exists must come first, because for a missing turtle the iterator is the end and
  // may not be read.
  out.Restricted = out.Exists && !it->second.restrictions.empty();
  return out;
}

// An empty table allows everything, but the first entry turns it into a list of the only
// primitives allowed. After Restrict("verire", "FD") the table holds "fd", so "Fd" passes and "bk"
// is refused.
bool SimpleTurtleWorld::Allows(const std::string& turtle, const std::string& primitive) {
  std::lock_guard lock(mutex_);
  auto it = turtles_.find(turtle);
  if (it == turtles_.end() || it->second.restrictions.empty()) return true;
  auto p = it->second.restrictions.find(types::LowerCase(primitive));
  return p != it->second.restrictions.end() && p->second;
}

Status SimpleTurtleWorld::Restrict(const std::string& turtle, const std::string& primitive) {
  {
    std::lock_guard lock(mutex_);
    auto it = turtles_.find(turtle);
    if (it == turtles_.end()) return Fail("no such turtle");
    it->second.restrictions[types::LowerCase(primitive)] = true;
  }
  // Raised after the table has changed, so a caller that sees the new count and asks again finds
  // the restriction in place.
  version_.fetch_add(1, std::memory_order_acq_rel);
  return {};
}

void SimpleTurtleWorld::Unrestrict(const std::string& turtle) {
  {
    std::lock_guard lock(mutex_);
    auto it = turtles_.find(turtle);
    if (it == turtles_.end()) return;
    it->second.restrictions.clear();
  }
  version_.fetch_add(1, std::memory_order_acq_rel);
}

void SimpleTurtleWorld::AddStatementHistory(const std::string& turtle, const std::string& text) {
  std::lock_guard lock(mutex_);
  auto it = turtles_.find(turtle);
  if (it == turtles_.end()) return;
  auto& t = it->second;
  t.history.push_back(text);
  // The 1001st entry makes 1001 - 0 > 1000, so the start moves to 1 and the oldest entry is hidden
  // without shifting the others.
  if (t.history.size() - t.historyStart > kStatementHistory) ++t.historyStart;
  // The dropped front is compacted now and then, so an append stays cheap.
  if (t.historyStart >= kStatementHistory) {
    // Reached at the 2000th entry, when the start becomes 1000: the 1000 hidden entries go at once
    // and 1000 remain. The vector thus never holds more than 2000.
    t.history.erase(t.history.begin(),
                    t.history.begin() + static_cast<std::ptrdiff_t>(t.historyStart));
    t.historyStart = 0;
  }
}

std::vector<std::string> SimpleTurtleWorld::StatementHistory(const std::string& turtle) {
  std::lock_guard lock(mutex_);
  auto it = turtles_.find(turtle);
  if (it == turtles_.end()) return {};
  return {it->second.history.begin() + static_cast<std::ptrdiff_t>(it->second.historyStart),
          it->second.history.end()};
}

std::string DriverHost::DumpObjectStruct(LogoDriver&, const types::TokenPtr& t, bool printMode) {
  return RenderObject(t, printMode);
}

std::string DriverHost::DumpObjectStructView(LogoDriver&, const types::TokenPtr& t,
                                             bool printMode) {
  return RenderObject(t, printMode);
}

// A name already present keeps its tables, order and count. Order numbers are not reused, so a
// turtle removed and added again is listed last.
void SimpleTurtleWorld::AddTurtle(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (turtles_
          .try_emplace(
              name, Tables{types::NewLogoVarTable(), types::NewLogoVarTable(), "home", nextOrder_})
          .second) {
    ++nextOrder_;
    version_.fetch_add(1, std::memory_order_release);
  }
}

std::vector<std::string> SimpleTurtleWorld::GetTurtleIDs() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<int64_t, std::string>> found;
  for (const auto& [name, t] : turtles_) found.emplace_back(t.order, name);
  // The map has no useful order, so turtles are sorted by their order number, which is unique; the
  // name never decides.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& [order, name] : found) out.push_back(std::move(name));
  return out;
}

bool SimpleTurtleWorld::Exists(const std::string& turtle) {
  std::lock_guard lock(mutex_);
  return turtles_.contains(turtle);
}

Status SimpleTurtleWorld::GetTurtleOrCreate(const std::string& turtle) {
  if (Exists(turtle)) return {};
  if (!settings::TurtleCanCreate.load() || turtle.empty()) return Fail("no such turtle");
  // The lock is free between the check and this call. If another thread adds the name meanwhile,
  // AddTurtle leaves that turtle as it is.
  AddTurtle(turtle);
  return {};
}

void SimpleTurtleWorld::EraseTurtle(const std::string& turtle) {
  // The reserved turtles stay; their tables are emptied instead.
  if (turtle == "verire" || turtle == "snappy") {
    std::lock_guard lock(mutex_);
    if (auto it = turtles_.find(turtle); it != turtles_.end()) {
      // Fresh tables replace the old ones, so whoever still holds an old table keeps its contents.
      // The turtle's space, restrictions, history and order stay.
      it->second.globals = types::NewLogoVarTable();
      it->second.props = types::NewLogoVarTable();
      version_.fetch_add(1, std::memory_order_release);
    }
    return;
  }
  RemoveTurtle(turtle);
}

std::vector<TurtleWorld::SpaceRow> SimpleTurtleWorld::ListSpaces() {
  // Taken before the lock, as GetTurtleIDs locks the same mutex. A turtle may vanish in between,
  // hence the second search for each id below.
  const std::vector<std::string> ids = GetTurtleIDs();
  std::lock_guard lock(mutex_);
  std::vector<SpaceRow> out;
  for (const auto& space : spaces_) {
    SpaceRow row{space, {}};
    for (const auto& id : ids) {
      if (auto it = turtles_.find(id); it != turtles_.end() && it->second.space == space)
        row.Turtles.push_back(id);
    }
    out.push_back(std::move(row));
  }
  return out;
}

Status SimpleTurtleWorld::AddSpace(const std::string& name) {
  const std::string key = types::LowerCase(name);
  std::lock_guard lock(mutex_);
  if (std::find(spaces_.begin(), spaces_.end(), key) != spaces_.end())
    return Fail("SPACE ALREADY DEFINED");
  spaces_.push_back(key);
  return {};
}

Status SimpleTurtleWorld::RemoveSpace(const std::string& name) {
  const std::string key = types::LowerCase(name);
  if (key == "home") return Fail("DEFAULT SPACE CANNOT BE REMOVED");
  std::lock_guard lock(mutex_);
  const auto it = std::find(spaces_.begin(), spaces_.end(), key);
  if (it == spaces_.end()) return Fail("SPACE NOT DEFINED");
  spaces_.erase(it);
  // Turtles of the removed space move to "home", so none is left naming a space that is not
  // defined.
  for (auto& [id, t] : turtles_) {
    if (t.space == key) t.space = "home";
  }
  return {};
}

Status SimpleTurtleWorld::SetSpace(const std::string& turtle, const std::string& name) {
  const std::string key = types::LowerCase(name);
  std::lock_guard lock(mutex_);
  // The space is checked before the turtle, so when both are unknown the error is about the space.
  if (std::find(spaces_.begin(), spaces_.end(), key) == spaces_.end()) return Fail("NO SUCH SPACE");
  const auto it = turtles_.find(turtle);
  if (it == turtles_.end()) return Fail("no such turtle");
  it->second.space = key;
  return {};
}

void SimpleTurtleWorld::ClearSpaces() {
  std::lock_guard lock(mutex_);
  spaces_.assign(1, "home");
  for (auto& [id, t] : turtles_) t.space = "home";
}

void SimpleTurtleWorld::RemoveTurtle(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (turtles_.erase(name) > 0) version_.fetch_add(1, std::memory_order_release);
}

bool StatementCollector::KnowsWord(LogoDriver& driver, const std::string& turtle,
                                   const std::string& word) {
  if (driver.CommandTable.contains(word)) return true;
  // The name being defined counts as known, so a body that calls itself can be cut. The emptiness
  // test keeps an empty word from matching when nothing is pending.
  if (!driver.Open.PendingProcName.empty() && types::EqualsFold(word, driver.Open.PendingProcName))
    return true;
  return driver.GetProcTurtle(turtle, word) != nullptr;
}

StatementCollector::Collected StatementCollector::StreamCollectRight(
    LogoDriver& driver, const types::TokenListPtr& stream, int64_t position, int64_t count) {
  return driver.StreamCollectRight(stream, position, count);
}

// Works on its own copy of the services, so the caller must use the returned one. Each call makes
// new defaults: two drivers share a default world only if both are given the same filled services.
DriverServices WithDefaults(DriverServices services) {
  if (!services.World) services.World = std::make_shared<SimpleTurtleWorld>();
  if (!services.Collector) services.Collector = std::make_shared<StatementCollector>();
  if (!services.Registry) services.Registry = std::make_shared<PrimitiveRegistry>();
  if (!services.Host) services.Host = std::make_shared<DriverHost>();
  return services;
}

}  // namespace gq::logo
