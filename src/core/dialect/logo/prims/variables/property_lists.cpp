// Property lists: named lists of property-value pairs kept in the current turtle's property
// table. pprop and remprop change a list in place as one step under the table's lock, working on
// a copy whenever anyone else may hold the list (a plist copy's source, a reader on another
// thread).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/logo_var_table.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::LogoVarTablePtr;
using types::Token;
using types::TokenPtr;
using types::TokenType;

// The current turtle's property table, or none. A thread keeps the world's last answer while the
// world's count of changes stays the same (a world without a count is asked every time); the table
// is kept weakly, so that one the world has let go is never handed out again.
LogoVarTablePtr PropertiesOf(LogoDriver& d) {
  struct Kept {
    const TurtleWorld* world = nullptr;
    uint64_t version = 0;
    std::string turtle;
    std::weak_ptr<types::LogoVarTable> table;
  };
  thread_local Kept kept;
  TurtleWorld& world = *ServicesOf(d).World;
  const uint64_t version = world.Version();
  std::string turtle = GetTurtle(d);
  if (version != 0 && kept.world == &world && kept.version == version && kept.turtle == turtle) {
    if (LogoVarTablePtr table = kept.table.lock()) return table;
  }
  LogoVarTablePtr table = world.Properties(turtle);
  if (version != 0 && table) {
    kept.world = &world;
    kept.version = version;
    kept.turtle = std::move(turtle);
    kept.table = table;
  } else {
    kept.world = nullptr;
  }
  return table;
}

Result<LogoVarTablePtr> PropTable(LogoDriver& d) {
  auto table = PropertiesOf(d);
  if (!table) return Fail("no such turtle");
  return table;
}

// FNV-1a over the bytes, continued from h.
uint64_t HashBytes(std::string_view bytes, uint64_t h = 0xcbf29ce484222325ull) {
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

// HashBytes(LowerCase(text)), without the copy for ASCII text.
uint64_t FoldedHash(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return HashBytes(types::LowerCase(text.substr(i)), h);
    h = (h ^ (static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c)) * 0x100000001b3ull;
  }
  return h;
}

// Every property list keeps, for each thread that reads it, an index of its names: a memo on
// the list that only that thread reads and changes. An index holds while the list's items are
// where they were, as many, and the list's count of changes (a memo that every thread shares,
// changed only by atomic steps) is the one it was made at. Names are unique in a property list and
// every hit is checked against the list, so a stale index could only miss a name; it is made
// again whenever its list is seen changed.

// Owner numbers of the property memos, apart from the drivers' (which count up from 1).
constexpr uint32_t kPropOwners = 0x80000000u;
constexpr uint32_t kEditsOwner = 0xffffffffu;

struct PropOwnerNumbers {
  std::mutex mu;
  std::vector<uint32_t> free;
  uint32_t next = kPropOwners;
};

PropOwnerNumbers& OwnerNumbers() {
  static PropOwnerNumbers* numbers = new PropOwnerNumbers();  // threads may end after statics
  return *numbers;
}

// This thread's owner number, given back when the thread ends for the next thread made.
struct ThreadPropOwner {
  uint32_t Owner;
  ThreadPropOwner() {
    PropOwnerNumbers& n = OwnerNumbers();
    std::lock_guard lock(n.mu);
    if (n.free.empty()) {
      Owner = n.next++;
    } else {
      Owner = n.free.back();
      n.free.pop_back();
    }
  }
  ~ThreadPropOwner() {
    PropOwnerNumbers& n = OwnerNumbers();
    std::lock_guard lock(n.mu);
    n.free.push_back(Owner);
  }
};

uint32_t ThisThreadsOwner() {
  thread_local ThreadPropOwner owner;
  return owner.Owner;
}

// The count of in-place changes of a list, shared by every thread that reads it.
struct PropEdits : types::ListMemo {
  PropEdits() : ListMemo(kEditsOwner) {}
  std::atomic<uint64_t> Count{0};
};

uint64_t EditsOf(const types::TokenList& list) {
  const auto* edits = static_cast<const PropEdits*>(list.MemoOf(kEditsOwner));
  return edits ? edits->Count.load(std::memory_order_acquire) : 0;
}

// Notes a change of the list that keeps its storage and size, or may restore them later.
void CountEdit(const types::TokenList& list) {
  auto* edits = static_cast<PropEdits*>(list.MemoOf(kEditsOwner));
  if (!edits) edits = static_cast<PropEdits*>(list.AddMemo(std::make_unique<PropEdits>()));
  if (edits) edits->Count.fetch_add(1, std::memory_order_acq_rel);
}

struct PropIndex : types::ListMemo {
  explicit PropIndex(uint32_t owner) : ListMemo(owner) {}
  const TokenPtr* data = nullptr;
  size_t size = 0;
  uint64_t edits = 0;
  std::vector<uint32_t> slots;  // a name's position + 1 by open addressing; 0 is free

  bool Holds(const types::TokenList& l) const {
    return data == std::as_const(l.Content).data() && size == l.Content.size() &&
           edits == EditsOf(l);
  }
  void Add(const types::TokenVector& items, size_t at) {
    const size_t mask = slots.size() - 1;
    for (size_t s = FoldedHash(items[at]->Content) & mask;; s = (s + 1) & mask) {
      if (slots[s] == 0) {
        slots[s] = static_cast<uint32_t>(at + 1);
        return;
      }
    }
  }
  void Make(const types::TokenList& l) {
    const types::TokenVector& items = l.Content;
    size_t want = 64;
    while (want < items.size() * 2) want *= 2;
    slots.assign(want, 0);
    data = items.data();
    size = items.size();
    edits = EditsOf(l);
    for (size_t p = 0; p + 1 < items.size(); p += 2) {
      if (items[p]) Add(items, p);
    }
  }
  // The position of the name whose folded form is wanted, or -1.
  int64_t Find(const types::TokenVector& items, std::string_view wanted) const {
    const size_t mask = slots.size() - 1;
    for (size_t s = HashBytes(wanted) & mask; slots[s] != 0; s = (s + 1) & mask) {
      const size_t at = slots[s] - 1;
      if (at < items.size() && items[at] && types::EqualsFolded(items[at]->Content, wanted)) {
        return static_cast<int64_t>(at);
      }
    }
    return -1;
  }
};

// Lists shorter than this are searched in turn.
constexpr size_t kIndexedPairs = 16;

PropIndex* IndexOf(const types::TokenList& list) {
  return static_cast<PropIndex*>(list.MemoOf(ThisThreadsOwner()));
}

// The position of the property's name among the list's names (positions 0, 2, 4, ...), or -1.
// The list is only read: its items stay shared with whoever else holds them. A long list is
// looked up by this thread's index of it, made or made again when make is set.
int64_t PropFind(const types::TokenListPtr& list, std::string_view property, bool make) {
  if (!list) return -1;
  // The folded name: a short ASCII one on the stack, any other made by LowerCase.
  char buffer[64];
  std::string folded;
  std::string_view wanted;
  bool ascii = property.size() <= sizeof buffer;
  for (size_t i = 0; ascii && i < property.size(); ++i) {
    const auto c = static_cast<unsigned char>(property[i]);
    if (c >= 0x80) {
      ascii = false;
    } else {
      buffer[i] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
    }
  }
  if (ascii) {
    wanted = std::string_view(buffer, property.size());
  } else {
    folded = types::LowerCase(property);
    wanted = folded;
  }
  const types::TokenVector& items = list->Content;
  const size_t size = items.size();
  if (size >= 2 * kIndexedPairs) {
    PropIndex* index = IndexOf(*list);
    if (index && !index->Holds(*list)) {
      if (!make)
        index = nullptr;
      else
        index->Make(*list);
    } else if (!index && make) {
      index =
          static_cast<PropIndex*>(list->AddMemo(std::make_unique<PropIndex>(ThisThreadsOwner())));
      if (index) index->Make(*list);
    }
    if (index) return index->Find(items, wanted);
  }
  for (size_t p = 0; p + 1 < size; p += 2) {
    const Token* name = items[p].get();
    if (name && types::EqualsFolded(name->Content, wanted)) return static_cast<int64_t>(p);
  }
  return -1;
}

// After a pair was put behind the list: this thread's index holds it too when it held the list
// before, and every other thread's index is made again.
void PropIndexPushed(const types::TokenList& list, const TokenPtr* oldData, size_t oldSize) {
  PropIndex* index = IndexOf(list);
  const bool held =
      index && index->data == oldData && index->size == oldSize && index->edits == EditsOf(list);
  CountEdit(list);
  if (!index) return;
  const types::TokenVector& items = list.Content;
  if (!held || index->slots.size() < items.size() * 2) {
    index->Make(list);
    return;
  }
  index->data = items.data();
  index->size = items.size();
  index->edits = EditsOf(list);
  if (items[oldSize]) index->Add(items, oldSize);
}

// The evaluated inputs as exactly count values, or the errors of a missing or wrong count. Owned
// is false when the values are the caller's tokens, which a list keeps only as copies.
struct PropInputs {
  types::TokenVector Values;  // shares the inputs' storage, which is only read
  bool Owned = false;
  // The value to keep in a list: a copy of the caller's token, or the token made for this call.
  // A number that its copy would equal in every field goes in itself: nothing changes a token in
  // place while another holds it, so sharing it is safe and spares a token per put.
  TokenPtr Kept(size_t i) const {
    const TokenPtr& t = Values[i];
    if (Owned) return t;
    if (t && t->Type == TokenType::NUMBER && !t->List && t->Order == 0 && !t->NoExec &&
        t->NumericCached && (t->Content.FromNumber() || !t->Content.empty())) {
      return t;
    }
    return types::Copy(t);
  }
};
Result<PropInputs> PropValues(const types::TokenList& in, size_t count, const char* wrongCount) {
  // The usual case, as many inputs as wanted: read where they are, without packing them in a list
  // first; only what a list keeps is copied, when it is kept.
  if (count >= 2 && in.Content.size() == count) return PropInputs{in.Content, false};
  auto packed = ParseTokensForResult(in);
  if (!packed || !*packed) return Fail("I NEED A VALUE");
  if (!(*packed)->List || (*packed)->List->Content.size() != count) return Fail(wrongCount);
  return PropInputs{(*packed)->List->Content, true};
}

// Changes the property list named by the first input under its table's write lock: change gets
// the stored value (or none), the property name and the evaluated inputs, and gives the new value.
template <class Change>
Result<int64_t> ChangePropList(LogoDriver& d, const types::TokenList& in, size_t count,
                               const char* wrongCount, const Change& change) {
  auto inputs = PropValues(in, count, wrongCount);
  if (!inputs) return std::unexpected(inputs.error());
  const PropInputs& v = *inputs;
  auto table = PropTable(d);
  if (!table) return std::unexpected(table.error());
  const std::string_view property =
      v.Values[1] ? std::string_view(v.Values[1]->Content) : std::string_view();
  // The table folds the name's case and drops its leading ":" and quote. The callback holds one
  // reference, so that the function wrapping it keeps it inline instead of allocating.
  const auto call = [&](const TokenPtr& current) { return change(current, property, v); };
  auto done =
      (*table)->Update(v.Values[0] ? std::string_view(v.Values[0]->Content) : std::string_view(),
                       [&call](const TokenPtr& current) { return call(current); });
  if (!done) return std::unexpected(done.error());
  return 0;
}

class StandardCommandPPROP : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    return ChangePropList(d, in, 3, "I NEED 3 VALUES",
                          [](const TokenPtr& current, std::string_view property,
                             const PropInputs& v) -> Result<TokenPtr> {
                            TokenPtr list = current ? VarOwnList(current) : VarList({});
                            // Through the index, which the put below keeps: a list built by
                            // puts is not searched from its start at every put.
                            const int64_t at = PropFind(list->List, property, true);
                            if (at >= 0) {
                              list->List->Content.MutableAt(static_cast<size_t>(at + 1)) =
                                  v.Kept(2);
                            } else {
                              TokenPtr name = v.Kept(1);
                              TokenPtr value = v.Kept(2);
                              const TokenPtr* oldData = std::as_const(list->List->Content).data();
                              const size_t oldSize = list->List->Content.size();
                              list->List->Push(std::move(name));
                              list->List->Push(std::move(value));
                              PropIndexPushed(*list->List, oldData, oldSize);
                            }
                            list->IsPropList = true;
                            return list;
                          });
  }
};

class StandardCommandREMPROP : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    return ChangePropList(d, in, 2, "I NEED 2 VALUES",
                          [](const TokenPtr& current, std::string_view property,
                             const PropInputs&) -> Result<TokenPtr> {
                            if (!current || !current->IsPropList)
                              return Fail("not a property list");
                            const int64_t at = PropFind(current->List, property, false);
                            if (at < 0) return TokenPtr{};
                            // In place, unless another holder shares the list.
                            TokenPtr list = VarOwnList(current);
                            auto& items = list->List->Content;
                            items.erase(items.cbegin() + at, items.cbegin() + at + 2);
                            CountEdit(*list->List);
                            list->IsPropList = true;
                            return list;
                          });
  }
};

// The list stored under the name, or none.
TokenPtr PropStored(LogoDriver& d, std::string_view name) {
  auto table = PropertiesOf(d);
  if (!table) return nullptr;
  // Find gives what Get would, absent for a failed redirection, inline for the table's owner.
  TokenPtr value;
  (void)table->Find(types::VarKey(name), value);
  return value;
}

class StandardFunctionGPROP : public ControlFunction {
 public:
  StandardFunctionGPROP() : ControlFunction(2) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    if (in.Size() < 2 || !in.Content[0] || !in.Content[1]) return Fail("I NEED 2 OBJECTS");
    TokenPtr list = PropStored(d, in.Content[0]->Content);
    if (!list) return VarList({});
    if (!list->IsPropList) return Fail("not a property list");
    const int64_t at = PropFind(list->List, in.Content[1]->Content, true);
    if (at < 0) return VarList({});
    return list->List->Content[static_cast<size_t>(at + 1)];
  }
};

class StandardFunctionPLIST : public ControlFunction {
 public:
  StandardFunctionPLIST() : ControlFunction(1) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    TokenPtr name = CtlTake(in);
    if (!name) return Fail("I NEED AN OBJECT");
    TokenPtr list = PropStored(d, name->Content);
    if (list && list->IsPropList) return types::Copy(list);
    return VarList({});
  }
};

class StandardCommandERPROPS : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    auto table = ServicesOf(d).World->Properties(GetTurtle(d));
    if (!table) return 0;
    for (const auto& name : table->GetNamesFilter([](const std::string&, const TokenPtr& value) {
           return value && value->IsPropList;
         })) {
      table->Erase(name);
    }
    return 0;
  }
};

// pps: every property list held in a global of the current turtle, one pprop line per pair. The
// lines are gathered under the table's read lock and written after it, in name order.
class StandardCommandPPS : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    std::vector<std::pair<std::string, TokenPtr>> lists;
    types::ForRangeR(VarGlobals(d), [&](const std::string& name, const TokenPtr& value) {
      if (value && value->IsPropList) lists.emplace_back(name, value);
    });
    std::sort(lists.begin(), lists.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, list] : lists) {
      const int64_t size = types::Size(list->List);
      // An unpaired last element (a changed copy) has no value to write and is left out.
      for (int64_t p = 0; p + 1 < size; p += 2) {
        const auto& property = list->List->Content[static_cast<size_t>(p)];
        const auto& value = list->List->Content[static_cast<size_t>(p + 1)];
        std::string text = ServicesOf(d).Host->DumpObjectStruct(d, value, false);
        if (value && !value->List && value->Type != TokenType::NUMBER) text.insert(0, 1, '"');
        PutStr(d, "PPROP \"" + name + " \"" + (property ? property->Content : "") + " " + text +
                      "\r\n");
      }
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandPPROP(const PrimitiveRow&) {
  return std::make_shared<StandardCommandPPROP>();
}
LegacyFunctionPtr MakeStandardFunctionGPROP(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionGPROP>();
}
LegacyCommandPtr MakeStandardCommandREMPROP(const PrimitiveRow&) {
  return std::make_shared<StandardCommandREMPROP>();
}
LegacyFunctionPtr MakeStandardFunctionPLIST(const PrimitiveRow&) {
  return std::make_shared<StandardFunctionPLIST>();
}
LegacyCommandPtr MakeStandardCommandERPROPS(const PrimitiveRow&) {
  return std::make_shared<StandardCommandERPROPS>();
}
LegacyCommandPtr MakeStandardCommandPPS(const PrimitiveRow&) {
  return std::make_shared<StandardCommandPPS>();
}

}  // namespace gq::logo
