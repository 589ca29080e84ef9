/*
 * Builds a register bank from an existing one, with a separate buffer list and separate register
 * lists, so that later changes to either bank's lists leave the other alone.
 */
#include "core/types/registers.h"

#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::types {

namespace {

template <class T>
std::vector<T> FirstRegisters(const std::vector<T>& list) {
  // Checked before the copy, as begin() + 16 would run past a shorter list.
  if (list.size() < kRegisterCount) throw Abort("register bank with fewer than 16 registers");
  return std::vector<T>(list.begin(), list.begin() + kRegisterCount);
}

}  // namespace

std::shared_ptr<BRegisters> NewBRegisters(const BRegisters& bank) {
  auto copy = std::make_shared<BRegisters>();
  copy->Buffer = NewTokenList();
  if (bank.Buffer) copy->Buffer->Content = bank.Buffer->Content;
  copy->TREG = FirstRegisters(bank.TREG);
  copy->SREG = FirstRegisters(bank.SREG);
  copy->IREG = FirstRegisters(bank.IREG);
  copy->EREG = FirstRegisters(bank.EREG);
  return copy;
}

}  // namespace gq::types
