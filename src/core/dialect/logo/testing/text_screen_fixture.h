#pragma once
// Test support: a driver over the whole vocabulary whose console is a slot of real text layers
// (TEXT, OOSD, ...) and a VCTR layer, with the turtles of the small test world.

#include <gtest/gtest.h>

#include <string>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/settings/input.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"

namespace gq::logo::testsupport {

class TextScreenTest : public apple2helpers::testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    d.d->ent = slot.get();
    settings::NoEscape = false;
    settings::TextFontId = 0;
    settings::ZizedoSuspended = false;
  }
  void TearDown() override {
    settings::NoEscape = false;
    settings::TextFontId = 0;
    settings::ZizedoSuspended = false;
    settings::TextStateLimit = 64;
    ConsoleTest::TearDown();
  }
  // What the line printed, or "error: " and the message.
  std::string Run(const std::string& line) { return d.Run(line); }
  // The text layer as split screen: rows 40 to 47 shown.
  void Split() { slot->HUD.at("TEXT")->SetBounds(0, 40, 99, 47); }

  TurtleWorldDriver d{LanguageRegistry()};
};

}  // namespace gq::logo::testsupport
