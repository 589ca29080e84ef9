// The JSON form of token lists, as a command's context is stored.

#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/token_table.h"
#include "core/types/turtle/turtle_json_io.h"

namespace gq::types {
namespace turtle_json {

namespace {

// Writes token lists as JSON and reads them back by two pairs of functions that call each other,
// one for a list and one for a token. The depth passed along grows by one when a token holds a
// list, and the list functions refuse to go past kMaxStoredNesting. Errors gather in a context
// that keeps the first one: the writers return whatever they built and leave the check to Dump,
// while the readers mostly carry on, hand out what they could read and then return the error.
OJ TokenJ(const Token& t, WCtx& c, int depth) {
  OJ o = OJ::object();
  W w{o, c};
  w.Str("content", t.Content);
  w.Int("type", static_cast<int64_t>(t.Type));
  if (t.List) o["list"] = TokenListJ(*t.List, c, depth + 1);
  w.Bool("isPropList", t.IsPropList);
  w.Bool("hidden", t.Hidden);
  w.Int("order", t.Order);
  w.Bool("noExec", t.NoExec);
  w.Bool("executable", t.Executable);
  if (const auto& table = t.TableData()) {
    OJ d = OJ::object();
    // The table's counts are set directly, not through W, so zeros are written too; an empty cell
    // becomes null and keeps its index in the data.
    d["sheets"] = table->Sheets;
    d["rows"] = table->Rows;
    d["cols"] = table->Cols;
    d["sheet"] = table->Sheet;
    OJ cells = OJ::array();
    for (const auto& cell : table->Data) cells.push_back(cell ? TokenJ(*cell, c, depth + 1) : OJ());
    d["data"] = std::move(cells);
    d["totalCells"] = table->TotalCells;
    o["tableData"] = std::move(d);
  }
  return o;
}

}  // namespace

OJ TokenListJ(const TokenList& l, WCtx& c, int depth) {
  OJ o = OJ::object();
  // The outermost list has depth 0 and a depth equal to the limit still passes. Past it an empty
  // object is returned to end the recursion, and Dump drops the whole text because of the error.
  if (depth > kMaxStoredNesting) {
    if (!c.err) c.err = Error{"json: lists nested too deeply"};
    return o;
  }
  if (!l.Content.empty()) {
    OJ a = OJ::array();
    // A null token is written as null, but GetTokenList adds nothing for it, so a list of a token
    // and a null reads back with one token.
    for (const auto& t : l.Content) a.push_back(t ? TokenJ(*t, c, depth) : OJ());
    o["content"] = std::move(a);
  }
  W w{o, c};
  w.Bool("open", l.Open);
  w.Int("lineOffset", l.LineOffset);
  return o;
}

namespace {

// The values are gathered in locals first, because NewToken needs the type and content at once
// while the keys may come in any order.
Status GetToken(const OJ& v, TokenPtr& out, std::string_view k, int depth) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_object()) return Wrong(k, "a token");
  std::string content;
  int64_t type = 0;
  RCtx c;
  TokenListPtr list;
  bool isPropList = false, hidden = false, noExec = false, executable = false;
  int64_t order = 0;
  // A key's index here is its case number in the switch below, and the loops count to 8, so all
  // three must change together.
  static const char* const keys[] = {"content", "type",  "list",   "isPropList",
                                     "hidden",  "order", "noExec", "executable"};
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string lk = LowerCase(it.key());
    int hit = -1;
    for (int i = 0; i < 8; ++i) {
      if (it.key() == keys[i]) hit = i;
    }
    for (int i = 0; i < 8 && hit < 0; ++i) {
      if (lk == LowerCase(keys[i])) hit = i;
    }
    const OJ& x = it.value();
    switch (hit) {
      case 0:
        c.Note(GetStr(x, content, "content"));
        break;
      case 1:
        c.Note(GetInt(x, type, "type"));
        break;
      case 2:
        c.Note(GetTokenList(x, list, "list", depth + 1));
        break;
      case 3:
        c.Note(GetBool(x, isPropList, "isPropList"));
        break;
      case 4:
        c.Note(GetBool(x, hidden, "hidden"));
        break;
      case 5:
        c.Note(GetInt(x, order, "order"));
        break;
      case 6:
        c.Note(GetBool(x, noExec, "noExec"));
        break;
      case 7:
        c.Note(GetBool(x, executable, "executable"));
        break;
      default:
        break;  // "tableData" among them: a stored context carries no tables
    }
  }
  // A type out of range, such as -1, is noted and replaced by STRING, so the cast gets a known
  // type and the token can still be made.
  if (type < 0 || type > static_cast<int64_t>(TokenType::VARPOINTER)) {
    c.Note(Wrong("type", "a token type"));
    type = static_cast<int64_t>(TokenType::STRING);
  }
  auto t = NewToken(static_cast<TokenType>(type), content);
  t->List = std::move(list);
  t->IsPropList = isPropList;
  t->Hidden = hidden;
  t->Order = order;
  t->NoExec = noExec;
  t->Executable = executable;
  out = std::move(t);
  if (c.err) return std::unexpected(*c.err);
  return {};
}

}  // namespace

Status GetTokenList(const OJ& v, std::shared_ptr<TokenList>& out, std::string_view k, int depth) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (depth > kMaxStoredNesting) return Fail("json: lists nested too deeply");
  if (!v.is_object()) return Wrong(k, "a token list");
  auto l = std::make_shared<TokenList>();
  // The writer leaves out a false "open", so a missing key has to mean false.
  l->Open = false;
  RCtx c;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string lk = LowerCase(it.key());
    const OJ& x = it.value();
    if (lk == "content") {
      if (x.is_null()) continue;
      if (!x.is_array()) {
        c.Note(Wrong("content", "a list of tokens"));
        continue;
      }
      // Checked before any token is made. The limit holds for each list by itself, and a list of
      // exactly that size passes.
      if (x.size() > static_cast<size_t>(MaxStoredTrack.load())) {
        c.Note(Wrong("content", "a shorter list"));
        continue;
      }
      for (const auto& e : x) {
        TokenPtr t;
        auto s = GetToken(e, t, "content", depth);
        // Too deep a nesting ends the read at once, while other errors are noted and the next
        // token is read. The test compares the message, so its text must stay equal to the one
        // given above.
        if (!s && s.error().Message == "json: lists nested too deeply") return s;
        c.Note(s);
        if (t) l->Push(std::move(t));
      }
    } else if (lk == "open") {
      c.Note(GetBool(x, l->Open, "open"));
    } else if (lk == "lineoffset") {
      c.Note(GetInt(x, l->LineOffset, "lineOffset"));
    }
  }
  out = std::move(l);
  if (c.err) return std::unexpected(*c.err);
  return {};
}

}  // namespace turtle_json

Result<std::string> TokenListToJSON(const TokenList& l) {
  return turtle_json::Dump([&](turtle_json::WCtx& w) { return turtle_json::TokenListJ(l, w, 0); });
}

Result<std::shared_ptr<TokenList>> TokenListFromJSON(const std::string& text) {
  auto j = turtle_json::Parse(text);
  if (!j) return std::unexpected(j.error());
  std::shared_ptr<TokenList> l;
  if (auto s = turtle_json::GetTokenList(*j, l, "list", 0); !s) return std::unexpected(s.error());
  // The text "null" gives no list and no error, so an empty list is made and a successful result
  // is never a null pointer.
  return l ? l : std::make_shared<TokenList>();
}

}  // namespace gq::types
