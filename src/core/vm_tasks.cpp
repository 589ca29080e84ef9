#include "core/vm.h"

namespace gq::core {

// Placeholder until the task vocabulary is in.
TaskResponse VM::handleTask(const Task& task) {
  return TaskResponse{Error{"unrecognised action: " + task.Action}, {}};
}

}  // namespace gq::core
