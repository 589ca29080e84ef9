// Printing, breaks and usage errors through the executor: lines of Logo run on a driver with the
// workspace host.

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/printing/standardcommandshow.h"
#include "core/dialect/logo/prims/words/wordlists.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/exec_prims.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/settings/input.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

// Runs Logo lines on a driver that has a workspace host, with output caught by a console in
// memory. The constructor files show, type and print as three settings of one command class, plus
// an esc primitive that puts an Escape into the global key buffer. The tests then check the
// printed forms, how Escape halts a loop, and the wording of the error for missing inputs. The key
// buffer, the NoEscape setting and the boot file reader are shared by the whole process, so the
// destructor resets them.
struct PrintExecFixture {
  // The lambda runs at once, so the host is already in the services when the driver is built.
  testsupport::ExecDriver d{[] {
    DriverServices s;
    s.Host = std::make_shared<WorkspaceHost>();
    return s;
  }()};
  testsupport::CapturingConsole console;
  int escapesSent = 0;

  PrintExecFixture() {
    d->ent = &console;
    FilePrimitiveRow(
        d->CommandTable, Cls("show", "", "A", RegOp::LegacyCmd, ""),
        CommandAdapter(std::make_shared<StandardCommandSHOW>(false, false, false, false)));
    FilePrimitiveRow(
        d->CommandTable, Cls("type", "", "A", RegOp::LegacyCmd, ""),
        CommandAdapter(std::make_shared<StandardCommandSHOW>(true, true, false, false)));
    FilePrimitiveRow(
        d->CommandTable, Cls("print", "pr", "A", RegOp::LegacyCmd, ""),
        CommandAdapter(std::make_shared<StandardCommandSHOW>(true, false, false, true)));
    // Types Escape, as the window's key callback would.
    FilePrimitiveRow(
        d->CommandTable, Hnd("esc", "", "", kNoOutput),
        [this](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
               const types::TokenList&) -> Result<types::TokenPtr> {
          ++escapesSent;
          settings::KeyBuffer.Push(27);
          return types::TokenPtr{};
        });
  }
  ~PrintExecFixture() {
    // A halted loop leaves its Escape in the buffer, and a later test would otherwise start with
    // it pending.
    settings::KeyBuffer.Clear();
    settings::NoEscape = false;
    SetBootFileReader(nullptr);
  }
};

TEST(PrintingThroughTheExecutor, ValuesReachTheConsoleInTheirForms) {
  PrintExecFixture f;
  ASSERT_TRUE(f.d.Run("print [a [b c] d]"));
  ASSERT_TRUE(f.d.Run("show [a [b c] d]"));
  ASSERT_TRUE(f.d.Run("type [a b]"));
  ASSERT_TRUE(f.d.Run("print 2.50"));
  // print drops the brackets, inner ones too, and show keeps them. type ends no line, so 2.5
  // follows its text directly, and 2.50 loses its last zero.
  EXPECT_EQ(f.console.out, "a b c d\r\n[a [b c] d]\r\na b2.5\r\n");
}

TEST(PrintingThroughTheExecutor, EscapeStopsALoopAtTheNextStep) {
  {
    // The fixture has its own block so that its destructor runs before the second half builds
    // another.
    PrintExecFixture f;
    auto r = f.d.Run("repeat 5 [esc type \"x]");
    ASSERT_FALSE(r);
    // The halt is returned as an error, and the count of 1 shows that the second round never
    // reached esc.
    EXPECT_EQ(r.error().Message, ErrHalt.Message);
    EXPECT_EQ(f.escapesSent, 1);
    EXPECT_EQ(settings::KeyBuffer.Size(), 1u);  // the key stays for its reader
  }
  {
    PrintExecFixture f;
    // With NoEscape set the same keys are ignored, so all five rounds finish.
    settings::NoEscape = true;
    ASSERT_TRUE(f.d.Run("repeat 5 [esc type \"x]"));
    EXPECT_EQ(f.escapesSent, 5);
    EXPECT_EQ(f.console.out, "xxxxx");
  }
}

TEST(PrintingThroughTheExecutor, MissingInputsQuoteTheHelpUsageLine) {
  PrintExecFixture f;
  // The usage line "show object" is the part of this help entry that the error quotes after "show
  // needs".
  SetBootFileReader([](const std::string& path) -> Result<std::string> {
    if (path != "/boot/help.txt") return Fail("no such file");
    return std::string("###\nshow\n\nText\n\nshow object\n\nnone\n");
  });
  auto r = f.d.Run("show");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "show needs show object");
  // Once the help file cannot be read, the error falls back to general wording. The new reader
  // counts at once, so the usage line found before is not reused.
  SetBootFileReader([](const std::string&) -> Result<std::string> { return Fail("no such file"); });
  EXPECT_EQ(f.d.Run("show").error().Message, "not enough inputs to show");
}

}  // namespace
}  // namespace gq::logo
