#pragma once
// Test support: a driver over the Logo grammar with a test world, and a compact text form of
// token lists ("ID:fd NUM:10 LIST[ID:a]").

#include <memory>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/object_views.h"
#include "core/interfaces/testing/stub_interpretable.h"
#include "core/types/token_list.h"

namespace gq::logo::testsupport {

inline std::string Kind(types::TokenType t) {
  using types::TokenType;
  switch (t) {
    case TokenType::IDENTIFIER:
      return "ID";
    case TokenType::NUMBER:
      return "NUM";
    case TokenType::OPERATOR:
      return "OP";
    case TokenType::COMPARITOR:
      return "CMP";
    case TokenType::VARIABLE:
      return "VAR";
    case TokenType::ASSIGNMENT:
      return "ASSIGN";
    case TokenType::LOGOASSIGN:
      return "LOGOASSIGN";
    case TokenType::OBRACKET:
      return "OB";
    case TokenType::CBRACKET:
      return "CB";
    case TokenType::COMMENT:
      return "COMMENT";
    case TokenType::LIST:
      return "LIST";
    case TokenType::EXPRESSIONLIST:
      return "EXPR";
    case TokenType::COMMANDLIST:
      return "CMDLIST";
    case TokenType::EVALLIST:
      return "EVAL";
    case TokenType::RUNTIMEEXPR:
      return "RTE";
    case TokenType::STRINGFUNC:
      return "SF";
    case TokenType::FUNCTION:
      return "FN";
    case TokenType::DYNAMICFUNCTION:
      return "DFN";
    case TokenType::DYNAMICKEYWORD:
      return "DKW";
    case TokenType::VIRTUALFUNC:
      return "VF";
    default:
      return types::String(t);
  }
}

inline std::string Show(const types::TokenListPtr& list);

inline std::string Show(const types::TokenPtr& t) {
  if (!t) return "null";
  if (t->List) return Kind(t->Type) + "[" + Show(t->List) + "]";
  return Kind(t->Type) + ":" + t->Content;
}

inline std::string Show(const types::TokenListPtr& list) {
  std::string out;
  for (const auto& t : list ? list->Content : std::vector<types::TokenPtr>{}) {
    if (!out.empty()) out += ' ';
    out += Show(t);
  }
  return out;
}

// A bare signature record, for tables that only classification reads.
inline CommandSpecPtr SpecOf(const std::string& name, bool output) {
  auto spec = std::make_shared<CommandSpec>();
  spec->Name = name;
  spec->Output = output;
  return spec;
}

inline std::shared_ptr<const parcel::Lexer> SharedLexer() {
  static const std::shared_ptr<const parcel::Lexer> lexer = NewLogoLexer(nullptr);
  return lexer;
}

// Keeps the rest of a stream as one statement, for tests of the driver core that have no
// primitive table to count inputs by.
struct WholeStreamCollector : StatementCollector {
  Collected StreamCollectRight(LogoDriver&, const types::TokenListPtr& stream, int64_t position,
                               int64_t) override {
    Collected out;
    const int64_t size = types::Size(stream);
    out.Position = size;
    if (position < size) out.Statements.push_back(types::SubList(stream, position, size));
    return out;
  }
};

// A driver over the test world. Unless the services name a collector, statements are not cut.
struct TestDriver {
  std::shared_ptr<SimpleTurtleWorld> world = std::make_shared<SimpleTurtleWorld>();
  LogoDriverPtr d;

  explicit TestDriver(DriverServices services = {}) {
    if (!services.Collector) services.Collector = std::make_shared<WholeStreamCollector>();
    services.World = world;
    d = NewLogoDriver(SharedLexer(), std::move(services));
  }
  LogoDriver* operator->() const { return d.get(); }
};

// A procedure whose lines hold the given statements (each a parsed line of text).
inline types::LogoProcPtr MakeProc(LogoDriver& d, const std::string& name,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::vector<std::string>>& lines) {
  auto proc = std::make_shared<types::LogoProc>();
  proc->Name = name;
  proc->Arguments = args;
  proc->Turtle = d.GetTurtle();
  int64_t offset = 0;
  for (const auto& line : lines) {
    auto l = std::make_shared<types::LogoLine>();
    for (const auto& stmt : line) l->Statements.push_back(*d.Parse(stmt));
    proc->Lines.push_back(l);
    proc->LineOffs.push_back(offset++);
  }
  return proc;
}

// A console that keeps everything printed to it.
struct CapturingConsole : interfaces::StubInterpretable {
  std::string out;
  void PutStr(const std::string& text) override { out += text; }
};

// The statements of a procedure record, each as the text of a list.
inline std::vector<std::string> StatementTexts(const types::LogoProc& p) {
  std::vector<std::string> out;
  for (const auto& line : p.Lines) {
    for (const auto& st : line->Statements) {
      auto list = types::NewToken(types::TokenType::LIST, "");
      list->List = st;
      out.push_back(DumpObjectStruct(list, false));
    }
  }
  return out;
}

}  // namespace gq::logo::testsupport
