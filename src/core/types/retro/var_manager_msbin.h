#pragma once
// VarManagerMSBIN: the variables of a Microsoft-style BASIC kept in word memory (one byte per
// word) in that BASIC's layout. Five 16-bit pointers, each stored low byte first in two words at
// the addresses VARTAB, ARRTAB, STREND, FRETOP and MEMSIZ, bound the regions:
//
//   [*VARTAB, *ARRTAB)       simple variables, 7-byte records (2 name bytes, 5 data bytes)
//   [*ARRTAB, *STREND - 1)   arrays: 2 name bytes, OffsetNext (2, low first), DimCount (1),
//                            2 bytes per dimension (highest index, low first), elements
//   [*STREND, *FRETOP)       free room
//   [*FRETOP, *MEMSIZ)       strings, growing down
//
// The words are outside input: every walk stops at a record whose OffsetNext is below 5 or that
// runs past its table, pointers out of order or out of 0 to 65,535 give "OUT OF MEMORY", and every
// failed operation changes no word.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/types/retro/msbin_values.h"
#include "core/types/retro/variable.h"

namespace gq::types {

// A name reduced to its two record bytes (with the kind bits) and kind.
struct ShortVarName {
  uint8_t b0 = 0, b1 = 0;
  VariableType kind = VT_FLOAT;
};

// Upper-cased, a final "$" (string) then "%" (integer) removed, the first two bytes kept; none for
// an empty name.
std::optional<ShortVarName> getShortVarName(const std::string& name);

// A simple-variable record.
struct MSBINRecord {
  std::array<uint8_t, 2> Name{};
  std::array<uint8_t, 5> Data{};

  VariableType GetType() const;
  void SetType(VariableType kind);
  // Name bytes without bit 7, a NUL second byte dropped, "$" or "%" by kind.
  std::string GetName() const;
  void SetName(const std::string& name);
  Float5b GetFloat() const;
  void SetFloat(const Float5b& f);
  Integer2b GetInteger() const;
  void SetInteger(const Integer2b& v);
  StringPtr3b GetString() const;
  void SetString(const StringPtr3b& s);
  FuncPtr5b GetFunc() const;
  void SetFunc(const FuncPtr5b& f);
  void ReadMemory(memory::WordMemory& mem, int slot, int64_t address);
  void WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const;
  std::string String() const;
};

// An array record's header.
struct MSBINArrayRecord {
  MSBINRecord Record;  // the name bytes
  int64_t OffsetNext = 0;
  int64_t DimCount = 0;
  Dims DimData;
  int64_t DataStart = 0;
};

class VarManagerMSBIN final : public VarManager,
                              public std::enable_shared_from_this<VarManagerMSBIN> {
 public:
  VarManagerMSBIN(memory::WordMemoryRef mem, int slot, int64_t vartab, int64_t arrtab,
                  int64_t fretop, int64_t strend, int64_t memsiz, VarUndefinedResponse undefined);

  int64_t CleanStrings() override;
  void Clear() override;
  bool Contains(const std::string& name) override;
  bool ContainsKey(const std::string& name) override { return Contains(name); }
  Status Create(const std::string& name, VariableType kind, const std::any& value) override;
  Status CreateIndexed(const std::string& name, VariableType kind, const Dims& dims,
                       const std::any& value) override;
  Status CreateString(const std::string& name, const std::string& text) override;
  Status CreateStringIndexed(const std::string& name, const Dims& dims,
                             const std::string& text) override;
  Dims Dimensions(const std::string& name) override;
  bool Exists(const std::string& name) override;
  bool ExistsIndexed(const std::string& name) override;
  std::shared_ptr<Variable> Get(const std::string& name) override;
  VarDriver GetDriver() override { return VD_MICROSOFT; }
  int64_t GetFree() override;
  int GetIndex() override { return index; }
  memory::WordMemoryRef GetMM() override { return mm; }
  Result<std::any> GetValue(const std::string& name) override;
  Result<std::any> GetValueIndexed(const std::string& name, const Dims& indices) override;
  std::vector<std::string> GetVarNames() override;
  std::vector<std::string> GetVarNamesIndexed() override;
  void Put(const std::string&, std::shared_ptr<Variable>) override {}
  void SetHiBound(int64_t address) override;
  void SetLoBound(int64_t address) override;
  Status SetValue(const std::string& name, const std::any& value) override;
  Status SetValueIndexed(const std::string& name, const Dims& indices,
                         const std::any& value) override;

  // Places the text in the string area.
  Result<StringPtr3b> allocStringMemory(const std::string& text);
  // A place for n words among the strings, or none.
  std::optional<int64_t> FindStringChunk(int64_t n);

  int64_t GetVector(int64_t address);
  void SetVector(int64_t address, int64_t value);

  memory::WordMemoryRef mm;
  int index = 0;
  int64_t VARTAB = 0, ARRTAB = 0, FRETOP = 0, STREND = 0, MEMSIZ = 0;
  VarUndefinedResponse UndefResponse = VUR_QUIET;
  bool UseCache = true;

 private:
  struct Pointers {
    int64_t vartab, arrtab, strend, fretop, memsiz;
  };
  // (found, address): the record's address, or where the walk ended.
  struct Found {
    bool found = false;
    int64_t address = 0;
  };
  // A string descriptor held at an address (a record's data or an array element).
  struct StringRef {
    int64_t holder;
    StringPtr3b desc;
  };

  uint8_t Byte(int64_t address);
  std::optional<Pointers> Layout();
  Found FindSimple(const ShortVarName& key, const Pointers& p);
  Found FindArray(const ShortVarName& key, const Pointers& p);
  // The header at the address, or none when it does not fit the table.
  std::optional<MSBINArrayRecord> ReadArray(int64_t address, const Pointers& p);
  Result<int64_t> ElementAddress(const MSBINArrayRecord& a, VariableType kind, const Dims& indices);
  std::vector<StringRef> GatherStrings(const Pointers& p);
  // Calls f(address, header) for each array record in order; a record that does not fit its
  // table gives none and ends the walk, as does one whose OffsetNext is below 5.
  template <class F>
  void ForEachArray(const Pointers& p, F f);
  // Room a string of n words takes below the string area, compacting it when no place is
  // found; none when even then it does not fit with extra words beside it.
  bool StringFits(int64_t n, int64_t extra);
  Result<int64_t> ArraySize(VariableType kind, const Dims& dims);
  Status WriteValue(int64_t address, VariableType kind, const std::any& value);
  std::any ReadValue(int64_t address, VariableType kind);
  void ClearCaches();

  std::mutex lock_;  // the caches
  std::unordered_map<uint16_t, int64_t> Cache;
  std::unordered_map<uint16_t, int64_t> CacheIndexed;
};

std::shared_ptr<VarManagerMSBIN> NewVarManagerMSBIN(memory::WordMemoryRef mem, int slot,
                                                    int64_t vartab, int64_t arrtab, int64_t fretop,
                                                    int64_t strend, int64_t memsiz,
                                                    VarUndefinedResponse undefined);

// Bytes per array element of a kind.
int64_t ElementSize(VariableType kind);

}  // namespace gq::types
