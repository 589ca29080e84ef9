#pragma once
// The slot's task vocabulary: one table from exact action name to handler, filled by the
// vocabulary files (vm_tasks.cpp: slot, interpreter and saved state; vm_tasks_display.cpp: text
// layers, graphics and palette; vm_tasks_io.cpp: audio, music, input and hardware), and the reply
// helpers they share.
//
// A handler checks the count first, then each argument in order, and changes nothing until every
// check has passed.

#include <any>
#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/task.h"
#include "core/vm.h"

namespace gq::core {

struct TaskActions {
  using Handler = TaskResponse (*)(VM& vm, const Task& task);
  using Table = std::unordered_map<std::string_view, Handler>;

  // The full table, built once.
  static const Table& All();

  static void AddSlotActions(Table& table);
  static void AddDisplayActions(Table& table);
  static void AddIOActions(Table& table);

  static interfaces::InterpretablePtr Top(VM& vm) { return vm.TopInterpreter(); }
  // Starts f with the interpreter on a thread the slot owns, reaping the players that have
  // finished.
  static void StartMusicPlayer(VM& vm, interfaces::InterpretablePtr e,
                               std::function<void(interfaces::Interpretable&)> f);
};

namespace tasks {

inline TaskResponse Reply(std::any value) { return TaskResponse{std::nullopt, std::move(value)}; }
inline TaskResponse Reject(std::string message) {
  return TaskResponse{Error{std::move(message)}, {}};
}
inline TaskResponse Unrecognised(VM&, const Task& task) {
  return Reject("unrecognised action: " + task.Action);
}
inline TaskResponse NoInterpreter() { return Reject("slot has no interpreter"); }

template <class T>
const T* Arg(const Task& task, std::size_t index) {
  return Argument<T>(task.Arguments, index);
}

// The arguments of a task with exactly sizeof...(T) arguments of the kinds T, in order, each as a
// pointer into the task; otherwise the rejection of the first check that fails: countError for a
// wrong count, then kindErrors[i] for argument i of the wrong kind.
template <class... T>
std::expected<std::tuple<const T*...>, TaskResponse> Read(
    const Task& task, std::string_view countError,
    const std::array<std::string_view, sizeof...(T)>& kindErrors) {
  if (task.Arguments.size() != sizeof...(T))
    return std::unexpected(Reject(std::string(countError)));
  std::tuple<const T*...> args;
  std::optional<std::size_t> wrong;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((std::get<I>(args) = Arg<T>(task, I), std::get<I>(args) ? true : (wrong = I, false)) &&
           ...);
  }
  (std::index_sequence_for<T...>{});
  if (wrong) return std::unexpected(Reject(std::string(kindErrors[*wrong])));
  return args;
}

}  // namespace tasks

}  // namespace gq::core
