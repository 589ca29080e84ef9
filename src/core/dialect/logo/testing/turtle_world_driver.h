#pragma once
// Test support: a driver over the turtle vocabulary with a small world of real turtles
// ("verire", "snappy", "libby") that render on their own, a print that keeps what it shows, and
// readers of the recorded commands.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/driverexpr.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/types/testing/fake_pacing_clock.h"
#include "core/types/testing/turtle_fixture.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo::testsupport {

// Renders every turtle of the world on its own; a turtle named in failFor fails its pass with
// the message, after replaying, and onRender sees each turtle before its pass.
class TurtleTestHost : public types::TurtleWorldHost {
 public:
  std::vector<std::shared_ptr<types::Turtle>> turtles;
  std::map<std::string, std::string> failFor;
  std::function<void(types::Turtle&)> onRender;  // sees each turtle before its pass
  int renders = 0;

  void SetUpdated() override {}
  Status RenderWorld() override {
    ++renders;
    Status mine;
    for (auto& t : turtles) {
      if (onRender) onRender(*t);
      auto s = t->render();
      auto f = failFor.find(t->Name);
      if (f != failFor.end()) return Fail(f->second);
      if (!s && mine) mine = s;
    }
    return mine;
  }
  Result<std::shared_ptr<types::Turtle>> LookupTurtle(const std::string& name) override {
    for (auto& t : turtles) {
      if (t->Name == name && !t->Delete) return t;
    }
    return Fail("no such turtle");
  }
};

// The driver's view of the same turtles.
class TurtleTestWorld : public SimpleTurtleWorld {
 public:
  std::shared_ptr<TurtleTestHost> host = std::make_shared<TurtleTestHost>();
  std::optional<std::array<uint8_t, 4>> bg;

  std::shared_ptr<types::Turtle> Add(const std::string& name) {
    auto t = types::fixture::MakeTurtle(name);
    t->buffer = host;
    (void)t->render();
    host->turtles.push_back(t);
    AddTurtle(name);
    return t;
  }
  TurtleLookup Lookup(const std::string& name) override {
    TurtleLookup l = SimpleTurtleWorld::Lookup(name);
    for (auto& t : host->turtles) {
      if (t->Name == name) {
        l.Turtle = t;
        l.Live = l.Live && !t->Delete;
      }
    }
    return l;
  }
  std::vector<std::string> TurtleNames() override {
    std::vector<std::string> out;
    for (auto& t : host->turtles) {
      if (!t->Delete) out.push_back(t->Name);
    }
    return out;
  }
  std::optional<std::array<uint8_t, 4>> BGColor() override { return bg; }
  void SetBGColor(std::array<uint8_t, 4> c) override { bg = c; }
};

// The registry of the bindings plus a print that keeps what it shows.
struct PrintingRegistry : PrimitiveRegistry {
  std::shared_ptr<PrimitiveRegistry> inner;
  std::shared_ptr<std::vector<std::string>> out = std::make_shared<std::vector<std::string>>();
  void RegisterFuncs(LogoDriver& d, CommandTable& t) override {
    inner->RegisterFuncs(d, t);
    auto printed = out;
    FilePrimitiveRow(
        d.CommandTable, Hnd("print", "pr", "A", kNoOutput),
        [printed](LogoDriver&, types::Turtle*, const std::string&, const types::TokenList&,
                  const types::TokenList& in) -> Result<types::TokenPtr> {
          std::string line;
          for (const auto& v : in.Content)
            line += (line.empty() ? "" : " ") + RenderObject(v, true);
          printed->push_back(line);
          return types::TokenPtr{};
        });
  }
};

// A driver whose current turtle is "verire".
struct TurtleWorldDriver {
  std::shared_ptr<TurtleTestWorld> world = std::make_shared<TurtleTestWorld>();
  std::shared_ptr<PrintingRegistry> registry = std::make_shared<PrintingRegistry>();
  std::shared_ptr<types::FakePacingClock> clock = std::make_shared<types::FakePacingClock>();
  std::shared_ptr<types::Turtle> verire, snappy, libby;
  LogoDriverPtr d;

  explicit TurtleWorldDriver(std::shared_ptr<PrimitiveRegistry> vocabulary) {
    registry->inner = std::move(vocabulary);
    verire = world->Add("verire");
    snappy = world->Add("snappy");
    libby = world->Add("libby");
    DriverServices s;
    s.Registry = registry;
    s.World = world;
    s.Collector = std::make_shared<StatementCollector>();
    d = NewLogoDriver(SharedLexer(), std::move(s));
    d->SetTurtle("verire");
    d->SleepAccumulator.clock = clock;
  }

  // What the line prints, or "error: <message>".
  std::string Run(const std::string& line) {
    registry->out->clear();
    auto r = d->RunCommandLines({line});
    if (!r) return "error: " + r.error().Message;
    std::string s;
    for (const auto& p : *registry->out) s += (s.empty() ? "" : "; ") + p;
    return s;
  }
};

// A registry over the bindings, made once per binder.
inline std::shared_ptr<PrimitiveRegistry> BoundRegistry(
    const std::function<void(PrimitiveBindings&)>& bind) {
  PrimitiveBindings bindings;
  bind(bindings);
  auto made = NewPrimitiveRegistry(bindings);
  if (!made) throw Abort(made.error().Message);
  return *made;
}

// One recorded command: its kind, its single values and its points flattened.
struct Recorded {
  types::TurtleCommandType Kind{};
  float F = 0;
  int32_t I = 0;
  std::vector<double> V;  // the vector value; empty when it has none
  std::vector<double> P;  // the point list, three to a point
  bool operator==(const Recorded&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Recorded& r) {
  os << "(" << r.Kind << " F " << r.F << " I " << r.I << " V";
  for (double v : r.V) os << " " << v;
  os << " P";
  for (double v : r.P) os << " " << v;
  return os << ")";
}

inline Recorded RecordedOf(const types::TurtleCommand& c) {
  Recorded r{c.Type, c.FValue, c.IValue, {}, {}};
  if (c.VValue()) r.V = {(*c.VValue())[0], (*c.VValue())[1], (*c.VValue())[2]};
  for (const auto& p : c.PValue()) r.P.insert(r.P.end(), p.begin(), p.end());
  return r;
}

// The commands recorded on the turtle's track from index `from` on.
inline std::vector<Recorded> RecordedSince(types::Turtle& t, size_t from) {
  std::lock_guard lock(t.tm);
  std::vector<Recorded> out;
  for (size_t i = from; i < t.Track.size(); ++i) out.push_back(RecordedOf(*t.Track[i]));
  return out;
}

inline size_t TrackLength(types::Turtle& t) {
  std::lock_guard lock(t.tm);
  return t.Track.size();
}

}  // namespace gq::logo::testsupport
