/*
 * Checks the bank copy made by NewBRegisters against a source built by Bank. The source differs
 * from a fresh bank on purpose: closed buffer, set flags and a chosen number of registers, so each
 * test can tell what is copied, reset or refused.
 */
#include "core/types/registers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::types {
namespace {

// The register values follow from their index, for example entry 3 holds "3", "s3", 3 and 1.5, so
// a shifted copy is noticed.
BRegisters Bank(size_t entries) {
  BRegisters bank;
  bank.Buffer = NewTokenList();
  bank.Buffer->Push(NewToken(TokenType::WORD, "a"));
  bank.Buffer->Push(NewToken(TokenType::WORD, "b"));
  bank.Buffer->Close();
  for (size_t i = 0; i < entries; ++i) {
    bank.TREG.push_back(*NewToken(TokenType::INTEGER, std::to_string(i)));
    bank.SREG.push_back("s" + std::to_string(i));
    bank.IREG.push_back(static_cast<int64_t>(i));
    bank.EREG.push_back(static_cast<double>(i) / 2);
  }
  bank.COMP.Set(CompareFlag::EQUAL | CompareFlag::GREATERTHAN);
  return bank;
}

TEST(BRegisters, NewBankCopiesSixteenRegistersAndTheBufferReferences) {
  // Twenty entries, so the copy has four in each list to drop.
  const BRegisters source = Bank(20);
  const auto bank = NewBRegisters(source);
  ASSERT_EQ(bank->TREG.size(), kRegisterCount);
  ASSERT_EQ(bank->SREG.size(), kRegisterCount);
  ASSERT_EQ(bank->IREG.size(), kRegisterCount);
  ASSERT_EQ(bank->EREG.size(), kRegisterCount);
  EXPECT_EQ(bank->TREG[15].Content, "15");
  EXPECT_EQ(bank->SREG[15], "s15");
  EXPECT_EQ(bank->IREG[7], 7);
  EXPECT_EQ(bank->EREG[3], 1.5);
  // The source has two flags set, so zero here shows that flags are not carried over.
  EXPECT_EQ(static_cast<int32_t>(bank->COMP.Value), 0);

  ASSERT_NE(bank->Buffer, nullptr);
  EXPECT_NE(bank->Buffer, source.Buffer);
  EXPECT_TRUE(bank->Buffer->IsOpen());
  ASSERT_EQ(bank->Buffer->Size(), 2);
  EXPECT_EQ(bank->Buffer->Get(0), source.Buffer->Get(0)) << "the same token references";

  // Changing the copy must leave the source's buffer at two tokens and its first string at "s0".
  bank->Buffer->Push(NewToken(TokenType::WORD, "c"));
  bank->SREG[0] = "changed";
  EXPECT_EQ(source.Buffer->Size(), 2);
  EXPECT_EQ(source.SREG[0], "s0");
}

TEST(BRegisters, BankWithoutBufferGetsAnEmptyOpenOne) {
  BRegisters source = Bank(16);
  source.Buffer = nullptr;
  const auto bank = NewBRegisters(source);
  ASSERT_NE(bank->Buffer, nullptr);
  EXPECT_EQ(bank->Buffer->Size(), 0);
  EXPECT_TRUE(bank->Buffer->IsOpen());
}

TEST(BRegisters, ShortRegisterListAborts) {
  BRegisters source = Bank(16);
  // Only the last list copied is short, with 15 entries, so the other three pass their check
  // first.
  source.EREG.pop_back();
  EXPECT_THROW(NewBRegisters(source), gq::Abort);
  EXPECT_THROW(NewBRegisters(Bank(0)), gq::Abort);
}

}  // namespace
}  // namespace gq::types
