// Creation of the slot's machine racing a stop of the slot, as a pack boot stops the slot while
// the reboot service rebuilds it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/producer.h"
#include "core/testing/producer_testutil.h"
#include "core/vm.h"

namespace gq::core {
namespace {

using testsupport::ProducerTest;

// Machines that still run but that the slot table does not hold.
std::vector<std::shared_ptr<VM>> Orphans(testsupport::TestServices& services, Producer& p) {
  std::vector<std::shared_ptr<VM>> out;
  const auto live = p.GetVM(0);
  for (const auto& e : services.Interpreters()) {
    auto vm = std::dynamic_pointer_cast<VM>(e->BoundVM());
    if (vm && vm != live && !vm->IsDying()) out.push_back(vm);
  }
  return out;
}

TEST_F(ProducerTest, StopDuringRebuildLeavesNoMachineRunningOutsideTheTable) {
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  std::atomic<bool> done{false};
  std::jthread stopper([&] {
    while (!done.load()) p->Stop();
  });
  for (int i = 0; i < 25; ++i) p->RebootVM(0);
  done = true;
  stopper.join();

  const auto orphans = Orphans(*scope.Services, *p);
  EXPECT_TRUE(orphans.empty()) << orphans.size() << " machines run outside the slot table";
  for (const auto& vm : orphans) (void)vm->Stop();
}

TEST_F(ProducerTest, MachineNeverStartedDropsOnlyItselfFromTheTable) {
  auto stale = PlaceBareVM(std::make_shared<testsupport::TestInterpreter>(ram));
  ASSERT_TRUE(p->CreateVM(0, nullptr, nullptr).has_value());
  auto live = p->GetVM(0);
  ASSERT_NE(live, stale);

  EXPECT_TRUE(stale->Stop());
  EXPECT_EQ(p->GetVM(0), live);
  EXPECT_FALSE(live->IsDying());

  ProducerTestAccess::SetVM(*p, 0, stale);
  EXPECT_TRUE(stale->Stop());
  EXPECT_EQ(p->GetVM(0), nullptr);
  (void)live->Stop();
}

}  // namespace
}  // namespace gq::core
