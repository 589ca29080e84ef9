/*
 * Keeps a pair of variable tables per turtle name in a map behind one mutex, and completes a set
 * of driver services with default objects. Lookups return null for an unknown name, and a table
 * pointer handed out is used after the lock is released.
 */
#include "core/dialect/logo/driver_services.h"

namespace gq::logo {

SimpleTurtleWorld::SimpleTurtleWorld() {
  AddTurtle("verire");
  AddTurtle("snappy");
}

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

void SimpleTurtleWorld::AddTurtle(const std::string& name) {
  std::lock_guard lock(mutex_);
  // A name already present keeps its tables: the new pair is then discarded, so adding a turtle
  // twice loses no variables.
  turtles_.try_emplace(name, Tables{types::NewLogoVarTable(), types::NewLogoVarTable()});
}

void SimpleTurtleWorld::RemoveTurtle(const std::string& name) {
  std::lock_guard lock(mutex_);
  turtles_.erase(name);
}

StatementCollector::Collected StatementCollector::StreamCollectRight(
    LogoDriver&, const types::TokenListPtr& stream, int64_t position, int64_t) {
  Collected out;
  const int64_t size = types::Size(stream);
  // The stream is reported as used up even when position is at or past the end; in that case no
  // statement is returned.
  out.Position = size;
  if (position < size) out.Statements.push_back(types::SubList(stream, position, size));
  return out;
}

DriverServices WithDefaults(DriverServices services) {
  if (!services.World) services.World = std::make_shared<SimpleTurtleWorld>();
  if (!services.Collector) services.Collector = std::make_shared<StatementCollector>();
  if (!services.Registry) services.Registry = std::make_shared<PrimitiveRegistry>();
  if (!services.Host) services.Host = std::make_shared<DriverHost>();
  return services;
}

}  // namespace gq::logo
