#include "core/vm.h"

namespace gq::core {

// Placeholders until the scheduler is in.
void VM::TaskRequest(const std::shared_ptr<Task>& task) { performer_.TaskRequest(task); }
void VM::ExecutePendingTasks() { performer_.ServeOne(handler_); }
Result<std::any> VM::ExecuteRequest(const std::string& action, const std::vector<std::any>& args) {
  auto reply = performer_.ExecuteRequest(action, args);
  if (reply.Err) return std::unexpected(*reply.Err);
  return reply.Value;
}

}  // namespace gq::core
