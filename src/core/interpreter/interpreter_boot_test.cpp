// Slot 0 booted by the producer with the real interpreter: the Logo host is started, the
// prompt is drawn, a typed line reaches the dialect, and shutting down leaves no thread behind.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interpreter/interpreter.h"
#include "core/interpreter/interpreter_services.h"
#include "core/interpreter/interpreter_testutil.h"
#include "core/producer.h"
#include "core/settings/input.h"
#include "core/settings/screen.h"
#include "core/testing/producer_testutil.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/vm.h"

namespace gq::interpreter {
namespace {

using core::testsupport::WaitFor;

class LogoServices : public core::testsupport::TestServices {
 public:
  interfaces::DialecterPtr NewDialectLogo() override { return Logo; }
  std::shared_ptr<testing::FakeLogo> Logo = std::make_shared<testing::FakeLogo>();
};

class InterpreterBootTest : public files::testsupport::UserAreaTest {
 protected:
  // The start-up paging setting would stop at the first line end; the console's page stops are
  // not what this test looks at.
  void SetUp() override {
    UserAreaTest::SetUp();
    settings::Paging.MaxLines = 0;
  }
  void TearDown() override {
    settings::Paging.MaxLines = 4;
    UserAreaTest::TearDown();
  }

  core::testsupport::SlotServicesScope scope;
  core::testsupport::ProducerSettings saved;
};

std::string Screen(interfaces::Interpretable& e) {
  std::string all;
  for (const auto& row : apple2helpers::TEXT(e).GetStrings()) all += row;
  return all;
}

TEST_F(InterpreterBootTest, SlotZeroBootsWithTheRealInterpreter) {
  auto inner = std::make_shared<LogoServices>();
  auto logo = inner->Logo;
  interfaces::SetSlotServices(inner);
  InstallInterpreterServices();
  settings::BootCheckDone = false;
  core::SetProducerIsReady(false);

  core::ProducerPtr p;
  {
    auto made = core::NewProducer(memory::NewMemoryMap(), "");
    ASSERT_TRUE(made.has_value()) << made.error().Message;
    p = std::move(*made);
  }
  auto vm = p->GetVM(0);
  ASSERT_NE(vm, nullptr);
  auto e = std::dynamic_pointer_cast<Interpreter>(vm->GetInterpreter());
  ASSERT_NE(e, nullptr) << "the slot holds the real interpreter";
  EXPECT_EQ(e->GetDialect(), logo);

  ASSERT_TRUE(WaitFor([&] { return logo->Started.load() == 1; }))
      << "Bootstrap started the consumer";
  ASSERT_TRUE(WaitFor([&] { return e->IsStopped(); }));
  ASSERT_TRUE(WaitFor([&] { return Screen(*e).find("verire") != std::string::npos; }))
      << Screen(*e);

  for (const char c : std::string("print 1\r")) settings::KeyBuffer.Push(static_cast<uint32_t>(c));
  ASSERT_TRUE(WaitFor([&] { return logo->ParsedLines() == std::vector<std::string>{"print 1"}; }))
      << Screen(*e);
  EXPECT_EQ(e->HistoryCount(), 1);
  EXPECT_TRUE(e->IsStopped());

  e.reset();
  vm.reset();
  p->Shutdown();
  p.reset();
  EXPECT_EQ(logo->Consumers.load(), 0) << "the notification consumer was stopped and joined";
}

}  // namespace
}  // namespace gq::interpreter
