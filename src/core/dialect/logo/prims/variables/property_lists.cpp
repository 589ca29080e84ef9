// Property lists: named lists of property-value pairs kept in the current turtle's property
// table. pprop and remprop change a list as one step under the table's lock, working on a copy
// whenever anyone else may hold the list (a gprop output, a plist copy's source, a reader on
// another thread).

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/exec/variable_support.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::LogoVarTablePtr;
using types::TokenPtr;
using types::TokenType;

// The table key of a list name: a leading ":" (the table strips it again with the case).
std::string PropKey(const std::string& name) { return name.starts_with(':') ? name : ":" + name; }

Result<LogoVarTablePtr> PropTable(LogoDriver& d) {
  auto table = d.services.World->Properties(d.GetTurtle());
  if (!table) return Fail("no such turtle");
  return table;
}

// The position of the property's name among the list's names (positions 0, 2, 4, ...), or -1.
int64_t PropFind(const types::TokenListPtr& list, const std::string& property) {
  const std::string wanted = types::LowerCase(property);
  const int64_t size = types::Size(list);
  for (int64_t p = 0; p + 1 < size; p += 2) {
    const auto& name = list->Content[static_cast<size_t>(p)];
    if (name && types::LowerCase(name->Content) == wanted) return p;
  }
  return -1;
}

// The evaluated inputs as exactly count values, or the errors of a missing or wrong count.
Result<std::vector<TokenPtr>> PropValues(const types::TokenList& in, size_t count, const char* wrongCount) {
  auto packed = ParseTokensForResult(in);
  if (!packed || !*packed) return Fail("I NEED A VALUE");
  if (!(*packed)->List || (*packed)->List->Content.size() != count) return Fail(wrongCount);
  return (*packed)->List->Content;
}

// Changes the property list named by the first input under its table's write lock: change gets
// the stored value (or none), the property name and the evaluated inputs, and gives the new value.
using PropChange =
    std::function<Result<TokenPtr>(const TokenPtr& current, const std::string& property, const std::vector<TokenPtr>& v)>;
Result<int64_t> ChangePropList(LogoDriver& d, const types::TokenList& in, size_t count, const char* wrongCount,
                               const PropChange& change) {
  auto values = PropValues(in, count, wrongCount);
  if (!values) return std::unexpected(values.error());
  const auto& v = *values;
  auto table = PropTable(d);
  if (!table) return std::unexpected(table.error());
  const std::string property = v[1] ? v[1]->Content : "";
  auto done = (*table)->Update(PropKey(v[0] ? v[0]->Content : ""),
                               [&](const TokenPtr& current) { return change(current, property, v); });
  if (!done) return std::unexpected(done.error());
  return 0;
}

class StandardCommandPPROP : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in, const std::string&) override {
    return ChangePropList(d, in, 3, "I NEED 3 VALUES",
                          [](const TokenPtr& current, const std::string& property, const std::vector<TokenPtr>& v)
                              -> Result<TokenPtr> {
                            TokenPtr list = current ? VarOwnList(current) : VarList({});
                            const int64_t at = PropFind(list->List, property);
                            if (at >= 0) {
                              list->List->Content[static_cast<size_t>(at + 1)] = v[2];
                            } else {
                              list->List->Push(v[1]);
                              list->List->Push(v[2]);
                            }
                            list->IsPropList = true;
                            return list;
                          });
  }
};

class StandardCommandREMPROP : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in, const std::string&) override {
    return ChangePropList(d, in, 2, "I NEED 2 VALUES",
                          [](const TokenPtr& current, const std::string& property, const std::vector<TokenPtr>&)
                              -> Result<TokenPtr> {
                            if (!current || !current->IsPropList) return Fail("not a property list");
                            const int64_t at = PropFind(current->List, property);
                            if (at < 0) return TokenPtr{};
                            TokenPtr list = VarOwnList(current);
                            auto& items = list->List->Content;
                            items.erase(items.begin() + at, items.begin() + at + 2);
                            list->IsPropList = true;
                            return list;
                          });
  }
};

// The list stored under the name, or none.
TokenPtr PropStored(LogoDriver& d, const std::string& name) {
  auto table = d.services.World->Properties(d.GetTurtle());
  if (!table) return nullptr;
  auto got = table->Get(PropKey(name));
  return got ? *got : nullptr;
}

class StandardFunctionGPROP : public ControlFunction {
 public:
  StandardFunctionGPROP() : ControlFunction(2) {}

 protected:
  Result<TokenPtr> Run(LogoDriver& d, types::TokenList& in) override {
    if (in.Size() < 2 || !in.Content[0] || !in.Content[1]) return Fail("I NEED 2 OBJECTS");
    TokenPtr list = PropStored(d, types::LowerCase(in.Content[0]->Content));
    if (!list) return VarList({});
    if (!list->IsPropList) return Fail("not a property list");
    const int64_t at = PropFind(list->List, in.Content[1]->Content);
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
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&, const std::string&) override {
    auto table = d.services.World->Properties(d.GetTurtle());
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
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&, const std::string&) override {
    std::vector<std::pair<std::string, TokenPtr>> lists;
    types::ForRangeR(VarGlobals(d), [&](const std::string& name, const TokenPtr& value) {
      if (value && value->IsPropList) lists.emplace_back(name, value);
    });
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, list] : lists) {
      const int64_t size = types::Size(list->List);
      // An unpaired last element (a changed copy) has no value to write and is left out.
      for (int64_t p = 0; p + 1 < size; p += 2) {
        const auto& property = list->List->Content[static_cast<size_t>(p)];
        const auto& value = list->List->Content[static_cast<size_t>(p + 1)];
        std::string text = d.services.Host->DumpObjectStruct(d, value, false);
        if (value && !value->List && value->Type != TokenType::NUMBER) text.insert(0, 1, '"');
        d.PutStr("PPROP \"" + name + " \"" + (property ? property->Content : "") + " " + text + "\r\n");
      }
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr MakeStandardCommandPPROP(const PrimitiveRow&) { return std::make_shared<StandardCommandPPROP>(); }
LegacyFunctionPtr MakeStandardFunctionGPROP(const PrimitiveRow&) { return std::make_shared<StandardFunctionGPROP>(); }
LegacyCommandPtr MakeStandardCommandREMPROP(const PrimitiveRow&) { return std::make_shared<StandardCommandREMPROP>(); }
LegacyFunctionPtr MakeStandardFunctionPLIST(const PrimitiveRow&) { return std::make_shared<StandardFunctionPLIST>(); }
LegacyCommandPtr MakeStandardCommandERPROPS(const PrimitiveRow&) { return std::make_shared<StandardCommandERPROPS>(); }
LegacyCommandPtr MakeStandardCommandPPS(const PrimitiveRow&) { return std::make_shared<StandardCommandPPS>(); }

}  // namespace gq::logo
