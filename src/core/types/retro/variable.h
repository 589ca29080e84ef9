#pragma once
// The variable store interface of the line-numbered dialects (VarManager) and the handle on one
// of its variables (Variable), which converts between the text the evaluators use and the stored
// value records. A handle without a store answers every operation with "no variable store".

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/memory/word_memory.h"

namespace gq::types {

enum VariableType : int32_t {
  VT_STRING = 1,
  VT_BOOLEAN = 2,
  VT_INTEGER = 3,
  VT_FLOAT = 4,
  VT_EXPRESSION = 5,
};

enum VarDriver : int {
  VD_MICROSOFT = 0,  // values stored as the Microsoft-binary records
  VD_WOZ = 1,        // strings stored as text
};

enum VarDriverContext : int {
  VDC_SCALAR = 0,
  VDC_ARRAY = 1,
};

enum VarUndefinedResponse : int {
  VUR_QUIET = 0,
  VUR_ERROR = 1,
  VUR_CREATE = 2,
};

class Variable;
using Dims = std::vector<int64_t>;

class VarManager {
 public:
  virtual ~VarManager() = default;
  virtual int64_t CleanStrings() = 0;
  virtual void Clear() = 0;
  virtual bool Contains(const std::string& name) = 0;
  virtual bool ContainsKey(const std::string& name) = 0;
  virtual Status Create(const std::string& name, VariableType kind, const std::any& value) = 0;
  virtual Status CreateIndexed(const std::string& name, VariableType kind, const Dims& dims,
                               const std::any& value) = 0;
  virtual Status CreateString(const std::string& name, const std::string& text) = 0;
  virtual Status CreateStringIndexed(const std::string& name, const Dims& dims,
                                     const std::string& text) = 0;
  virtual Dims Dimensions(const std::string& name) = 0;
  virtual bool Exists(const std::string& name) = 0;
  virtual bool ExistsIndexed(const std::string& name) = 0;
  virtual std::shared_ptr<Variable> Get(const std::string& name) = 0;
  virtual VarDriver GetDriver() = 0;
  virtual int64_t GetFree() = 0;
  virtual int GetIndex() = 0;
  virtual memory::WordMemoryRef GetMM() = 0;
  virtual Result<std::any> GetValue(const std::string& name) = 0;
  virtual Result<std::any> GetValueIndexed(const std::string& name, const Dims& indices) = 0;
  virtual std::vector<std::string> GetVarNames() = 0;
  virtual std::vector<std::string> GetVarNamesIndexed() = 0;
  virtual void Put(const std::string& name, std::shared_ptr<Variable> v) = 0;
  virtual void SetHiBound(int64_t address) = 0;
  virtual void SetLoBound(int64_t address) = 0;
  virtual Status SetValue(const std::string& name, const std::any& value) = 0;
  virtual Status SetValueIndexed(const std::string& name, const Dims& indices,
                                 const std::any& value) = 0;
};

class Variable {
 public:
  std::string Name;
  VarDriver Driver = VD_MICROSOFT;
  VarDriverContext Context = VDC_SCALAR;
  std::shared_ptr<VarManager> Map;
  VariableType Kind = VT_FLOAT;
  bool AssumeLowIndex = false;
  std::string Owner;

  bool IsArray() const { return Context == VDC_ARRAY; }
  Dims Dimensions() const;
  Result<std::any> DeflectValue(const std::string& text) const;
  Result<std::string> ReflectValue(const std::any& value) const;
  Result<std::string> GetContentScalar() const;
  // The two leading sizes are not used.
  Result<std::string> GetContentByIndex(int64_t a, int64_t b, const Dims& indices) const;
  Status SetContentScalar(const std::string& text) const;
  // Creates the array (one dimension of 10) when the first write fails, then writes again and
  // answers that write's error.
  Status SetContentByIndex(int64_t a, int64_t b, const Dims& indices,
                           const std::string& text) const;
};

// The text parsed as a 32-bit integer with the base of its prefix (0x, 0, else decimal); 0 when
// the whole text does not parse.
int32_t ParseInteger32(const std::string& text);

}  // namespace gq::types
