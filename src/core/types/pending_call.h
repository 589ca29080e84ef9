#pragma once
// The primitive call the calling thread is running, as the executor leaves it for the turtle it
// runs on. Setting and clearing cost a few stores; the context that commands carry is built only
// when a command is recorded, once per call.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace gq::types {

class TokenList;

// The Logo statement that recorded a command: a list of the name's token and the inputs. Most are
// lists shared by many commands. A call whose inputs are numbers worked out afresh each time
// (`rt 0.001 * repcount`) keeps their values instead, a fraction of a list of tokens, and makes
// the list the first time it is read; every read sees the same list. Copies share one statement
// record, counted in the record itself, so that a context is one pointer wide.
class CmdContext {
 public:
  // The shared record: its count and its kind; the forms themselves are private to the source.
  struct Form {
    mutable std::atomic<uint32_t> refs{1};
    uint8_t kind = 0;
  };

  CmdContext() noexcept = default;
  CmdContext(std::nullptr_t) noexcept {}        // NOLINT
  CmdContext(std::shared_ptr<TokenList> list);  // NOLINT
  // Takes over the one count of a form just made.
  explicit CmdContext(const Form* adopted) noexcept : form_(adopted) {}
  CmdContext(const CmdContext& o) noexcept : form_(o.form_) { Hold(); }
  CmdContext(CmdContext&& o) noexcept : form_(std::exchange(o.form_, nullptr)) {}
  CmdContext& operator=(const CmdContext& o) noexcept {
    if (form_ != o.form_) {
      o.Hold();
      Drop();
      form_ = o.form_;
    }
    return *this;
  }
  CmdContext& operator=(CmdContext&& o) noexcept {
    if (this != &o) {
      Drop();
      form_ = std::exchange(o.form_, nullptr);
    }
    return *this;
  }
  ~CmdContext() { Drop(); }

  explicit operator bool() const noexcept { return form_ != nullptr; }
  // The statement's list (null when none).
  const std::shared_ptr<TokenList>& List() const;
  operator std::shared_ptr<TokenList>() const { return List(); }  // NOLINT
  TokenList* get() const { return List().get(); }
  TokenList& operator*() const { return *List(); }
  TokenList* operator->() const { return List().get(); }
  // The record shared by the copies of this statement.
  const Form* form() const noexcept { return form_; }

  friend bool operator==(const CmdContext& c, std::nullptr_t) noexcept { return !c.form_; }
  friend bool operator==(const CmdContext& a, const CmdContext& b) noexcept {
    return a.form_ == b.form_ || (a.form_ && b.form_ && a.get() == b.get());
  }
  friend bool operator==(const CmdContext& a, const std::shared_ptr<TokenList>& b) {
    return a.get() == b.get();
  }

 private:
  void Hold() const noexcept {
    if (form_) form_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void Drop() noexcept {
    if (form_ && form_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy(form_);
    form_ = nullptr;
  }
  static void Destroy(const Form* f) noexcept;

  const Form* form_ = nullptr;
};

// The call of the primitive `name` on the turtle with these inputs; the inputs must live until
// the call is cleared.
void SetThreadPendingCall(std::string_view turtle, std::string_view name, const TokenList* inputs);
void ClearThreadPendingCall();
// The pending call's context (an IDENTIFIER token of the name, then copies of the inputs) when
// this thread runs one on the named turtle; none otherwise.
CmdContext ThreadPendingContext(const std::string& turtle);

}  // namespace gq::types
