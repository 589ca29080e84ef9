#include "panic/panic.h"

namespace gq::panic {

void Do(const std::function<void()>& f, const Handler& h) {
  Failure failure;
  try {
    f();
    return;
  } catch (const std::exception& e) {
    failure.Message = e.what();
    failure.Exception = std::current_exception();
  } catch (...) {
    // A thrown value that is not an exception still ends the guarded unit; the handler must hear
    // of it, or the unit would vanish without a restart.
    failure.Message = "unknown failure";
    failure.Exception = std::current_exception();
  }
  if (h) h(failure);
}

}  // namespace gq::panic
