#pragma once
// Runs a function when a scope ends. ScopeExit runs it on every way out; ScopeReturn only when
// the scope is left normally (a return), not while an exception unwinds through it.

#include <exception>
#include <utility>

namespace gq::utils {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

template <class F>
class ScopeReturn {
 public:
  explicit ScopeReturn(F f) : f_(std::move(f)), unwinding_(std::uncaught_exceptions()) {}
  ~ScopeReturn() {
    if (std::uncaught_exceptions() == unwinding_) f_();
  }
  ScopeReturn(const ScopeReturn&) = delete;
  ScopeReturn& operator=(const ScopeReturn&) = delete;

 private:
  F f_;
  int unwinding_;
};

}  // namespace gq::utils
