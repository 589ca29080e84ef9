#include "core/dialect/logo/exec/object_views.h"

#include <string_view>
#include <vector>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/halt_poll.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "utils/numbers.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

constexpr size_t kViewOutReserve = 120;

// The opening and closing marks of the list kinds of the source form; none for other kinds.
bool ViewMarks(TokenType type, char& open, char& close) {
  switch (type) {
    case TokenType::LIST:
    case TokenType::TABLE:
      open = '[', close = ']';
      return true;
    case TokenType::COMMANDLIST:
    case TokenType::EXPRESSIONLIST:
      open = '(', close = ')';
      return true;
    case TokenType::EVALLIST:
      open = '{', close = '}';
      return true;
    default:
      return false;
  }
}

// A whole number's print form, appended as the number formatter writes it (its digits without
// leading zeros, "0" for any zero); false, with out unchanged, for any other text.
bool AppendWholeNumber(std::string_view text, std::string& out) {
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    out += '0';
    return true;
  }
  if (negative) out += '-';
  out.append(digits.substr(first));
  return true;
}

// Whether the text is a whole number as AppendWholeNumber writes it: digits without a leading
// zero after an optional minus, or "0".
bool IsPlainWholeNumber(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() || (digits.front() == '0' && text.size() != 1)) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The walk's open lists: the first few in place, deeper ones on the heap.
template <class Frame>
class FrameStack {
 public:
  bool empty() const { return size_ == 0; }
  Frame& back() { return size_ <= kInline ? inline_[size_ - 1] : more_[size_ - 1 - kInline]; }
  void push_back(const Frame& f) {
    if (size_ < kInline) {
      inline_[size_] = f;
    } else {
      more_.push_back(f);
    }
    ++size_;
  }
  void pop_back() {
    --size_;
    if (size_ >= kInline) more_.pop_back();
  }

 private:
  static constexpr size_t kInline = 8;
  Frame inline_[kInline]{};
  std::vector<Frame> more_;
  size_t size_ = 0;
};

void ViewAppendLeaf(const types::Token& t, bool printMode, std::string& out) {
  if (printMode && t.Type == TokenType::IDENTIFIER && t.Content.size() >= 2 &&
      t.Content.front() == '|' && t.Content.back() == '|') {
    out.append(t.Content, 1, t.Content.size() - 2);
  } else if (printMode && t.Type == TokenType::NUMBER) {
    if (!AppendWholeNumber(t.Content, out)) out += utils::StrToFloatStrAppleLogo(t.Content);
  } else {
    out += t.Content;
  }
}

// The source or print form of one token, appended to out. step runs before each item and
// may hand out on (and empty it); false stops the walk.
template <class Step>
bool ViewWalkStruct(const TokenPtr& root, bool printMode, std::string& out, Step&& step) {
  struct Frame {
    const types::TokenList* list;
    size_t next;
    char close;
  };
  FrameStack<Frame> frames;
  const auto emit = [&](const TokenPtr& t) {
    if (!t) {
      out += "<nil>";
      return;
    }
    char open = 0, close = 0;
    if (!ViewMarks(t->Type, open, close)) {
      ViewAppendLeaf(*t, printMode, out);
      return;
    }
    if (!printMode) out += open;
    frames.push_back({t->List.get(), 0, printMode ? '\0' : close});
  };
  emit(root);
  while (!frames.empty()) {
    if (!step()) return false;
    Frame& f = frames.back();
    if (!f.list || f.next >= f.list->Content.size()) {
      if (f.close) out += f.close;
      frames.pop_back();
      continue;
    }
    if (f.next > 0) out += ' ';
    emit(f.list->Content[f.next++]);
  }
  return true;
}

void ViewAppendStruct(const TokenPtr& root, bool printMode, std::string& out) {
  ViewWalkStruct(root, printMode, out, [] { return true; });
}

// The items of a list token in source form, between single spaces.
void ViewAppendItems(const types::Token& t, std::string& out) {
  if (!t.List) return;
  bool first = true;
  for (const auto& item : t.List->Content) {
    if (!first) out += ' ';
    first = false;
    ViewAppendStruct(item, false, out);
  }
}

}  // namespace

bool PlainLeafView(const TokenPtr& t, bool printMode, std::string_view& text) {
  char open = 0, close = 0;
  if (!t || ViewMarks(t->Type, open, close) || (printMode && t->Type == TokenType::IDENTIFIER))
    return false;
  text = t->Content;
  return !printMode || t->Type != TokenType::NUMBER || IsPlainWholeNumber(text);
}

std::string DumpObjectStruct(const TokenPtr& t, bool printMode, std::string buffer) {
  ViewAppendStruct(t, printMode, buffer);
  return buffer;
}

std::string DumpObjectStructView(const TokenPtr& t, bool printMode, std::string buffer) {
  if (t && t->Type == TokenType::EVALLIST) {
    buffer += t->Content;
    return buffer;
  }
  ViewAppendStruct(t, printMode, buffer);
  return buffer;
}

bool StreamObjectStructView(const TokenPtr& t, bool printMode, const std::atomic<bool>& halt,
                            const ViewSink& sink) {
  if (t && t->Type == TokenType::EVALLIST)
    return halt.load(std::memory_order_relaxed) ? false : sink(t->Content);
  // A word or number whose text is its form goes out as it stands, without a walk or a copy.
  if (std::string_view text; PlainLeafView(t, printMode, text)) {
    if (halt.load(std::memory_order_relaxed)) return false;
    return text.empty() || sink(text);
  }
  std::string out;
  // A printed list's text mostly fits here: one allocation instead of a doubling per word.
  if (t && t->List) out.reserve(kViewOutReserve);
  HaltPoll poll(halt);
  const auto step = [&] {
    if (poll.Raised()) return false;
    if (out.size() < kViewPiece) return true;
    const bool more = sink(out);
    out.clear();
    return more;
  };
  if (!ViewWalkStruct(t, printMode, out, step)) return false;
  if (halt.load(std::memory_order_relaxed)) return false;
  return out.empty() || sink(out);
}

std::string DumpObjectStructRun(const TokenPtr& t, bool printMode, std::string buffer) {
  if (!t) return buffer + "<nil>";
  switch (t->Type) {
    case TokenType::WORD:
      if (!printMode) buffer += '"';
      buffer += t->Content;
      return buffer;
    case TokenType::LIST:
    case TokenType::COMMANDLIST:
    case TokenType::EXPRESSIONLIST: {
      const bool square = t->Type == TokenType::LIST;
      if (!printMode) buffer += square ? '[' : '(';
      ViewAppendItems(*t, buffer);
      if (!printMode) buffer += square ? ']' : ')';
      return buffer;
    }
    case TokenType::NUMBER:
      if (printMode) {
        buffer += utils::StrToFloatStrAppleLogo(t->Content);
        return buffer;
      }
      [[fallthrough]];
    default:
      buffer += t->Content;
      return buffer;
  }
}

int64_t CountUnresolvedInObject(LogoDriver& d, const TokenPtr& t, int64_t count) {
  const auto own = d.Family->Procs->find(types::LowerCase(d.GetTurtle()));
  const auto lib = d.Family->Procs->find("libby");
  const auto shadowed = [&](const std::string& name) {
    const std::string key = types::LowerCase(name);
    const auto holds = [&](auto it) {
      return it != d.Family->Procs->end() && it->second && it->second->contains(key);
    };
    return holds(own) || holds(lib);
  };
  std::vector<const types::Token*> pending;
  if (t) pending.push_back(t.get());
  while (!pending.empty()) {
    const types::Token* tok = pending.back();
    pending.pop_back();
    switch (tok->Type) {
      case TokenType::KEYWORD:
      case TokenType::FUNCTION:
        if (shadowed(tok->Content)) ++count;
        break;
      case TokenType::IDENTIFIER:
        ++count;
        break;
      case TokenType::LIST:
      case TokenType::COMMANDLIST:
      case TokenType::EXPRESSIONLIST:
        if (tok->List) {
          for (auto it = tok->List->Content.rbegin(); it != tok->List->Content.rend(); ++it) {
            if (*it) pending.push_back(it->get());
          }
        }
        break;
      default:
        break;
    }
  }
  return count;
}

Status ReresolveSymbols(LogoDriver& d) {
  const auto names = FindProcsWithUnresolvedSymbols(d);
  if (names.empty()) return {};
  const bool was = d.SuppressConsole.exchange(true);
  utils::ScopeExit restore([&] { d.SuppressConsole = was; });
  return ReparseProcs(d, names);
}

}  // namespace gq::logo
