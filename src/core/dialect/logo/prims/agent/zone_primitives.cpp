// The zone and sector primitives: newzone makes a zone at the turtle, selectzone picks the one the
// turtle works in, listzones, zones and whichzones tell them, clearzones removes the space's
// zones; putsector (setsector), readsector, sectorkeys, whichsector and clearsector work on the
// sector under the turtle in its selected zone.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/turtle/turtle_query.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/world/zones.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;

// The pointer is borrowed from the token, which has to stay alive while the list is used. Null
// means the token is missing, is not a list or has no list body.
const TokenList* ListOf(const TokenPtr& t) {
  return t && t->Type == TokenType::LIST && t->List ? t->List.get() : nullptr;
}

TokenPtr Word(const std::string& s) { return types::NewToken(TokenType::IDENTIFIER, s); }
TokenPtr EmptyWord() { return Word(""); }

// Takes a name, a list of three counts and a list of three cell sizes, as in newzone "field [4 4
// 1] [100 100 50]. The counts are read as integers and the sizes as floating-point numbers. The
// zone is placed at the turtle's last position, in the space the turtle is in.
class StandardCommandDEFINEZONE final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const TokenList& in,
                          const std::string&) override {
    const TokenList* args = nullptr;
    // Declared outside the block because args points into it; inside, the parsed list would be
    // gone before the checks below read it.
    TokenPtr all;
    // The inputs arrive unevaluated and are parsed here. With fewer than two tokens there is
    // nothing to parse, and the count check below reports it.
    if (in.Size() >= 2) {
      auto v = ParseTokensForResult(in);
      if (!v) return std::unexpected(v.error());
      all = *v;
      args = ListOf(all);
    }
    if (!args || args->Size() != 3) return Fail("EXPECT 3 ARGUMENTS");
    const TokenList* counts = ListOf(args->Get(1));
    if (!counts || counts->Size() != 3) return Fail("2ND ARGUMENT SHOULD BE LIST OF 3");
    const TokenList* sizes = ListOf(args->Get(2));
    if (!sizes || sizes->Size() != 3) return Fail("3RD ARGUMENT SHOULD BE LIST OF 3");
    // The turtle is asked for after the inputs pass, so a malformed call gets its argument error
    // first.
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    const auto& turtle = **t;
    return CommandResult(types::CreateZoneInSpace(
        types::id::Space(turtle), types::AsString(args->Get(0)), types::AsInteger(counts->Get(0)),
        types::AsInteger(counts->Get(1)), types::AsInteger(counts->Get(2)),
        types::AsExtended(sizes->Get(0)), types::AsExtended(sizes->Get(1)),
        types::AsExtended(sizes->Get(2)), types::motion::LastOrientation(turtle).Position));
  }
};

class StandardCommandSELECTZONE final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const TokenList& in,
                          const std::string&) override {
    auto v = OneInput(in);
    if (!v) return std::unexpected(v.error());
    // A list is refused, while any other value is turned into text and used as the zone's name.
    if (ListOf(*v)) return Fail(std::string(kNeedValue));
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    return CommandResult(types::SelectZoneHintForTurtle(**t, types::AsString(*v)));
  }
};

// Prints a row for each zone in the current turtle's space: the name padded to 10 columns, the
// counts, the cell sizes and the two opposite corners of its box.
class StandardCommandLISTZONES final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList&,
                          const std::string&) override {
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    for (const auto& z : types::GetZonesForSpace(types::id::Space(*(*t)))) {
      const auto& b = z->Box;
      // printf's %.0f rounds an exact half to the even neighbour.
      const int n = std::snprintf(
          nullptr, 0,
          "%-10s [%.0f %.0f %.0f] [%.0f %.0f %.0f] [%.0f %.0f %.0f] [%.0f %.0f %.0f]\r\n",
          z->Name.c_str(), static_cast<double>(z->W), static_cast<double>(z->H),
          static_cast<double>(z->D), z->Sw, z->Sh, z->Sd, b.X1, b.Y1, b.Z1, b.X2, b.Y2, b.Z2);
      // The first call wrote nothing and gave the length without the final null. A negative
      // length, which reports a formatting error, makes an empty line.
      std::string line(static_cast<size_t>(n > 0 ? n : 0), '\0');
      // The size passed is one more than the string's length, as snprintf also writes a null,
      // which lands on the string's own terminator. Format and arguments have to stay the same in
      // both calls, or the measured length no longer fits and the row is cut.
      std::snprintf(line.data(), line.size() + 1,
                    "%-10s [%.0f %.0f %.0f] [%.0f %.0f %.0f] [%.0f %.0f %.0f] [%.0f %.0f %.0f]\r\n",
                    z->Name.c_str(), static_cast<double>(z->W), static_cast<double>(z->H),
                    static_cast<double>(z->D), z->Sw, z->Sh, z->Sd, b.X1, b.Y1, b.Z1, b.X2, b.Y2,
                    b.Z2);
      PutStr(d, line);
    }
    return 0;
  }
};

class StandardCommandCLEARZONES final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    // The call is handed the turtle, not a space or a zone name; whatever error comes back becomes
    // the command's result.
    return CommandResult(types::TurtleClearZones(**t));
  }
};

// The value name of putsector: ":" and '"' go from both ends.
std::string SectorName(const TokenPtr& t) {
  // Removes runs of both characters from the two ends and leaves inner ones: ":speed:" has a = 1
  // and b = 6, giving "speed", while "a:b" is unchanged. A text of nothing but these characters
  // gives an empty name.
  std::string s = types::AsString(t);
  auto strip = [](char c) { return c == ':' || c == '"'; };
  size_t a = 0, b = s.size();
  while (a < b && strip(s[a])) ++a;
  while (b > a && strip(s[b - 1])) --b;
  return s.substr(a, b - a);
}

class StandardCommandMAKESECTOR final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const TokenList& in,
                          const std::string&) override {
    // Two inputs are needed and neither may be null; further ones are ignored.
    if (in.Size() < 2 || !in.Get(0) || !in.Get(1)) return Fail("not enough inputs to make");
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    // The name is stripped of its marks, but the value goes in as the token itself, so a list can
    // be stored as well as a word.
    return CommandResult(types::TurtleSetValue(**t, SectorName(in.Get(0)), in.Get(1)));
  }
};

class StandardCommandCLEARSECTOR final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const TokenList&,
                          const std::string&) override {
    auto t = CallTurtle(d, handed);
    if (!t) return std::unexpected(t.error());
    return CommandResult(types::TurtleClearSector(**t));
  }
};

class StandardFunctionREADSECTOR final : public ControlFunction {
 public:
  StandardFunctionREADSECTOR() : ControlFunction(1) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, TokenList& inputs) override {
    const TokenPtr name = CtlTake(inputs);
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    // A missing name is looked up as an empty string.
    auto v = types::TurtleGetValue(**t, name ? types::AsString(name) : std::string());
    if (!v) return std::unexpected(v.error());
    // A lookup that succeeds without a value outputs an empty word. A failed one has already
    // returned its error.
    return *v ? *v : EmptyWord();
  }
};

class StandardFunctionKEYS final : public TurtleQueryFunction {
 public:
  StandardFunctionKEYS() : TurtleQueryFunction("SECTORKEYS") {}

 protected:
  // The base class supplies the turtle, so this has just to ask for its sector's keys and turn
  // them into a list of words.
  Result<TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    auto keys = types::TurtleGetKeysForSector(t);
    if (!keys) return std::unexpected(keys.error());
    return ListOfStrings(*keys);
  }
};

class StandardFunctionWHICHSECTOR final : public TurtleQueryFunction {
 public:
  StandardFunctionWHICHSECTOR() : TurtleQueryFunction("WHICHSECTOR") {}

 protected:
  Result<TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    auto k = types::TurtleGetSector(t);
    if (!k) return std::unexpected(k.error());
    // Outputs the sector's three indices as a list of numbers, in the order they are stored.
    return ListOfFloat64s({(*k)[0], (*k)[1], (*k)[2]});
  }
};

// One class serves two outputs. Mode "all" describes the zones of the turtle's whole space, and
// any other mode lists the names of the zones found for the turtle itself.
class StandardFunctionZONES final : public TurtleQueryFunction {
 public:
  explicit StandardFunctionZONES(std::string mode)
      : TurtleQueryFunction("ZONES"), mode_(std::move(mode)) {}

 protected:
  Result<TokenPtr> Query(LogoDriver&, types::Turtle& t) override {
    std::vector<TokenPtr> out;
    if (mode_ == "all") {
      for (const auto& z : types::GetZonesForSpace(types::id::Space(t))) {
        const auto& b = z->Box;
        // Each zone becomes a list of five items: its name, its counts, its cell sizes and the two
        // corners of its box. These are the fields LISTZONES prints, but here the numbers are not
        // rounded. Zones keep the order in which the space returns them.
        out.push_back(
            ListOfTokens({Word(z->Name),
                          ListOfFloat64s({static_cast<double>(z->W), static_cast<double>(z->H),
                                          static_cast<double>(z->D)}),
                          ListOfFloat64s({z->Sw, z->Sh, z->Sd}), ListOfFloat64s({b.X1, b.Y1, b.Z1}),
                          ListOfFloat64s({b.X2, b.Y2, b.Z2})}));
      }
      return ListOfTokens(out);
    }
    std::vector<std::string> names;
    for (const auto& z : types::GetZonesForTurtle(t)) names.push_back(z->Name);
    // The order is by bytes, so upper-case names come before lower-case ones: "Zoo" before
    // "apple".
    std::sort(names.begin(), names.end());
    return ListOfStrings(names);
  }

 private:
  const std::string mode_;
};

template <class T>
LegacyCommandPtr Cmd(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

template <class T>
LegacyFunctionPtr Fn(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

}  // namespace

LegacyCommandPtr NewStandardCommandDEFINEZONE() {
  return std::make_shared<StandardCommandDEFINEZONE>();
}
LegacyCommandPtr NewStandardCommandSELECTZONE() {
  return std::make_shared<StandardCommandSELECTZONE>();
}
LegacyCommandPtr NewStandardCommandLISTZONES() {
  return std::make_shared<StandardCommandLISTZONES>();
}
LegacyCommandPtr NewStandardCommandCLEARZONES() {
  return std::make_shared<StandardCommandCLEARZONES>();
}
LegacyCommandPtr NewStandardCommandMAKESECTOR() {
  return std::make_shared<StandardCommandMAKESECTOR>();
}
LegacyCommandPtr NewStandardCommandCLEARSECTOR() {
  return std::make_shared<StandardCommandCLEARSECTOR>();
}
LegacyFunctionPtr NewStandardFunctionREADSECTOR() {
  return std::make_shared<StandardFunctionREADSECTOR>();
}
LegacyFunctionPtr NewStandardFunctionKEYS() { return std::make_shared<StandardFunctionKEYS>(); }
LegacyFunctionPtr NewStandardFunctionWHICHSECTOR() {
  return std::make_shared<StandardFunctionWHICHSECTOR>();
}
// The mode is fixed for the life of the object, so each output form needs an object of its own.
LegacyFunctionPtr NewStandardFunctionZONES(std::string mode) {
  return std::make_shared<StandardFunctionZONES>(std::move(mode));
}

}  // namespace gq::logo
