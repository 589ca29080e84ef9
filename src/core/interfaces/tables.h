#pragma once
// The lookup tables that travel through the dialect interface: commands and functions by name,
// and function tables by name space. No locks: a dialect fills its tables before the interpreter
// runs and only reads them afterwards.

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::interfaces {

class CommandList {
 public:
  std::unordered_map<std::string, CommanderPtr> Content;

  bool ContainsKey(const std::string& name) const { return Content.contains(name); }
};

class FunctionList {
 public:
  std::unordered_map<std::string, FunctionerPtr> Content;

  bool ContainsKey(const std::string& name) const { return Content.contains(name); }
  // The function, or none when the name is absent.
  FunctionerPtr Get(const std::string& name) const;
};

// What GetFunctionByNameContext resolves a qualified name to.
struct FunctionLookup {
  FunctionerPtr Function;  // none when not found
  bool Found = false;
  std::string NameSpace;
};

class NameSpaceFunctionList {
 public:
  std::unordered_map<std::string, FunctionList> Content;

  bool ContainsKey(const std::string& nameSpace) const { return Content.contains(nameSpace); }
  // A copy of the name space's table; an empty table when the name space is absent.
  FunctionList Get(const std::string& nameSpace) const;

  // Resolves "space.name" (the name space may itself hold dots): the part after the last dot is
  // the function name, looked up lower-cased, since functions are registered under their
  // lower-cased names; the rest is the name space, matched exactly when it is present as given
  // and otherwise without regard to letter case. A name without a dot is "UNDEFINED FUNCTION".
  // The first argument is not used.
  Result<FunctionLookup> GetFunctionByNameContext(std::string_view context,
                                                  std::string_view qualified) const;
};

}  // namespace gq::interfaces
