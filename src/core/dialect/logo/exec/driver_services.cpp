#include "core/dialect/logo/exec/driver_services.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"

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

TurtleLookup TurtleWorld::Lookup(const std::string& turtle) {
  TurtleLookup out;
  out.Exists = out.Live = Globals(turtle) != nullptr;
  return out;
}

TurtleLookup SimpleTurtleWorld::Lookup(const std::string& turtle) {
  std::lock_guard lock(mutex_);
  TurtleLookup out;
  out.Exists = out.Live = turtles_.contains(turtle);
  return out;
}

std::string DriverHost::DumpObjectStruct(LogoDriver&, const types::TokenPtr& t, bool printMode) {
  return RenderObject(t, printMode);
}

std::string DriverHost::DumpObjectStructView(LogoDriver&, const types::TokenPtr& t, bool printMode) {
  return RenderObject(t, printMode);
}

void SimpleTurtleWorld::AddTurtle(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (turtles_.try_emplace(name, Tables{types::NewLogoVarTable(), types::NewLogoVarTable()}).second) {
    version_.fetch_add(1, std::memory_order_release);
  }
}

void SimpleTurtleWorld::RemoveTurtle(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (turtles_.erase(name) > 0) version_.fetch_add(1, std::memory_order_release);
}

StatementCollector::Collected StatementCollector::StreamCollectRight(
    LogoDriver& driver, const types::TokenListPtr& stream, int64_t position, int64_t count) {
  return driver.StreamCollectRight(stream, position, count);
}

DriverServices WithDefaults(DriverServices services) {
  if (!services.World) services.World = std::make_shared<SimpleTurtleWorld>();
  if (!services.Collector) services.Collector = std::make_shared<StatementCollector>();
  if (!services.Registry) services.Registry = std::make_shared<PrimitiveRegistry>();
  if (!services.Host) services.Host = std::make_shared<DriverHost>();
  return services;
}

}  // namespace gq::logo
