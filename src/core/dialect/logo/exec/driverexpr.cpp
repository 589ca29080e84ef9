// Token list rendering.

#include "core/dialect/logo/exec/driverexpr.h"

#include <vector>

namespace gq::logo {
namespace {

using types::TokenType;

// One open bracket level: next indexes the child to render next, and a close of '\0' means no
// closing bracket is written.
struct ExprFrame {
  const types::TokenList* list;
  size_t next;
  char close;
};

// Appends the token, walking nested lists with an explicit stack. marks chooses which kinds
// open a bracketed level and with which brackets; a kind without marks renders as its text.
template <class Marks>
void ExprAppend(std::string& out, const types::TokenPtr& root, bool skipOuter, Marks marks) {
  std::vector<ExprFrame> frames;
  const auto open = [&](const types::TokenPtr& t, bool outer) {
    char o = 0, c = 0;
    if (t && marks(*t, o, c)) {
      if (!(outer && skipOuter)) out += o;
      static const types::TokenList kEmpty;
      // A token with no list borrows the static empty one, so it still renders as a bare pair such
      // as []. When the outer bracket is skipped, '\0' drops its partner too.
      frames.push_back({t->List ? t->List.get() : &kEmpty, 0, outer && skipOuter ? '\0' : c});
      return;
    }
    if (!t) {
      out += "<nil>";
      return;
    }
    out += t->Content;
  };
  open(root, true);
  while (!frames.empty()) {
    ExprFrame& f = frames.back();
    if (f.next >= f.list->Content.size()) {
      if (f.close) out += f.close;
      frames.pop_back();
      continue;
    }
    if (f.next > 0) out += ' ';
    // The index advances before open runs, because open may push a frame, and the vector's growth
    // would leave f dangling.
    const types::TokenPtr& item = f.list->Content[f.next++];
    open(item, false);
  }
}

bool ExprListMarks(const types::Token& t, char& o, char& c) {
  if (t.Type != TokenType::LIST) return false;
  o = '[';
  c = ']';
  return true;
}

bool ExprObjectMarks(const types::Token& t, char& o, char& c) {
  switch (t.Type) {
    case TokenType::LIST:
    case TokenType::TABLE:
      o = '[';
      c = ']';
      return true;
    case TokenType::COMMANDLIST:
    case TokenType::EXPRESSIONLIST:
      o = '(';
      c = ')';
      return true;
    case TokenType::EVALLIST:
      o = '{';
      c = '}';
      return true;
    default:
      return false;
  }
}

}  // namespace

// A null root adds nothing here, while a null nested inside a list comes out as <nil>.
std::string tokenStr(std::string in, const types::TokenPtr& t) {
  if (!t) return in;
  ExprAppend(in, t, false, ExprListMarks);
  return in;
}

std::string tlistStr(std::string in, const types::TokenList& tl) {
  for (size_t i = 0; i < tl.Content.size(); ++i) {
    if (i > 0) in += ' ';
    // A null item is skipped but its separator stays: a, null, b gives "a", two spaces, "b", then
    // the trailing space.
    if (tl.Content[i]) ExprAppend(in, tl.Content[i], false, ExprListMarks);
  }
  in += ' ';
  return in;
}

// printMode drops only the outermost brackets: [a [b]] becomes a [b].
std::string RenderObject(const types::TokenPtr& t, bool printMode) {
  std::string out;
  ExprAppend(out, t, printMode, ExprObjectMarks);
  return out;
}

}  // namespace gq::logo
