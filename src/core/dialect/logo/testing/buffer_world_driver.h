#pragma once
// Test support: a driver over the whole vocabulary on the slot's own world (a real vector buffer
// and its spaces), with the workspace host and a console that keeps what is printed.

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/buffer_turtle_world.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/dialect/logo/workspace/workspace_host.h"
#include "core/settings/settings.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo::testsupport {

// The world and the spaces are fresh while it lives and cleared when it goes.
template <class Console = CapturingConsole>
struct BufferWorldDriver {
  std::shared_ptr<types::VectorBuffer> buffer;
  Console console;
  LogoDriverPtr d;

  BufferWorldDriver() {
    types::ReplaceSpaces();
    buffer = types::NewVectorBufferMapped(0, false);
    DriverServices s;
    s.Registry = LanguageRegistry();
    s.World = NewBufferTurtleWorld();
    s.Host = std::make_shared<WorkspaceHost>();
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(SharedLexer(), std::move(s));
    d->ent = &console;
    d->SetTurtle("verire");
    settings::WindowDrawing = false;
  }
  ~BufferWorldDriver() {
    d.reset();
    types::SetVBuffer(nullptr);
    types::ReplaceSpaces();
  }
  BufferWorldDriver(const BufferWorldDriver&) = delete;
  BufferWorldDriver& operator=(const BufferWorldDriver&) = delete;

  // What the line printed as the turtle, then "!" and the error when it failed.
  std::string Run(const std::string& line, const std::string& as = "verire") {
    console.out.clear();
    d->Reset();
    d->SetTurtle(as);
    auto r = d->RunCommandLines({line});
    std::string s = console.out;
    if (!r) s += "!" + r.error().Message;
    return s;
  }
  std::shared_ptr<types::Turtle> T(const std::string& name) {
    auto t = buffer->GetTurtle(name);
    return t ? *t : nullptr;
  }
  static types::Vec3 PosOf(types::Turtle& t) {
    std::lock_guard lock(t.tm);
    return t.Position;
  }
};

}  // namespace gq::logo::testsupport
