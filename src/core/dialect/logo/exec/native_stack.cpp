/*
 * Runs Logo code on threads with a chosen stack size and bounds how deeply run loops nest on a
 * thread. A LogoThread hands its body to Trampoline and joins before that body is freed. The
 * depth, the stack bound and the refusal count are thread-local, so they need no locking and say
 * nothing about other threads.
 */
#include "core/dialect/logo/exec/native_stack.h"

#include <pthread.h>

#include <string>

#include "core/dialect/logo/exec/package_tables.h"
#include "log/log.h"

namespace gq::logo {
namespace {

thread_local uint64_t tSplitRefusals = 0;

// An exception leaving a thread's start function would end the process, so all stop here.
void* Trampoline(void* arg) {
  auto* body = static_cast<std::function<void()>*>(arg);
  try {
    (*body)();
  } catch (const std::exception& e) {
    log::Printf("logo thread failed: %s\n", e.what());
  } catch (...) {
    log::Printf("logo thread failed\n");
  }
  return nullptr;
}

#if defined(__SANITIZE_THREAD__)
// The thread checker's frames are several times the size of plain ones.
constexpr size_t kStackScale = 4;
#else
constexpr size_t kStackScale = 1;
#endif

}  // namespace

struct LogoThread::State {
  std::function<void()> body;
  pthread_t thread{};
  bool running = false;
};

LogoThread::LogoThread(std::function<void()> body, size_t stackSize)
    : state_(std::make_unique<State>()) {
  state_->body = std::move(body);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackSize * kStackScale);
  const int rc = pthread_create(&state_->thread, &attr, Trampoline, &state_->body);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw Abort("cannot start a Logo thread: " + std::to_string(rc));
  state_->running = true;
}

LogoThread::~LogoThread() { Join(); }

void LogoThread::Join() {
  // Lets the destructor follow an explicit Join; joining a pthread twice is undefined.
  if (!state_ || !state_->running) return;
  pthread_join(state_->thread, nullptr);
  state_->running = false;
}

namespace native_detail {

thread_local constinit uintptr_t tStackLow = 0;
thread_local constinit bool tStackKnown = false;
thread_local constinit int64_t tRunDepth = 0;

void FindStack() {
  // Set before the lookup, so a failure is not retried: tStackLow stays 0, NativeStackLeft gives
  // SIZE_MAX and only the depth limit applies.
  tStackKnown = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0)
    tStackLow = reinterpret_cast<uintptr_t>(addr);
  pthread_attr_destroy(&attr);
}

}  // namespace native_detail

RunDepthGuard::RunDepthGuard() {
  using native_detail::tRunDepth;
  // A refused guard counts too, since the destructor always decrements. With 10'000 guards held,
  // the next makes 10'001 and is refused.
  ++tRunDepth;
  if (tRunDepth > kMaxNestedRunLoops || NativeStackLeft() < kNativeStackMargin) ok_ = false;
}

Status RunDepthGuard::Check() const {
  if (ok_) return {};
  return Fail(std::string(kStackExceeded));
}

RunDepthGuard::~RunDepthGuard() { --native_detail::tRunDepth; }

int64_t RunDepthGuard::Depth() { return native_detail::tRunDepth; }

void NoteSplitRefused() { ++tSplitRefusals; }

uint64_t SplitRefusals() { return tSplitRefusals; }

}  // namespace gq::logo
