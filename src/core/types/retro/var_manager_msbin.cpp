/*
 * Stores named scalars, arrays and strings in one slot of word memory, in tables bordered by five
 * two-byte pointers that live in the same memory. Scalar records run from VARTAB to ARRTAB, arrays
 * from there to one cell before STREND, and string text grows down from MEMSIZ to FRETOP. A call
 * turns the name into a two-byte key, reads the pointers with Layout, finds the record and then
 * reads or writes the value behind it. Creating a variable moves the pointers, so a Pointers
 * snapshot must be taken again afterwards. The lock covers the two address caches, not the tables.
 */
#include "core/types/retro/var_manager_msbin.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace gq::types {
namespace {

constexpr int64_t kRecord = 7;
// The highest value a two-byte pointer or array offset can hold, and so the limit for addresses
// and array sizes.
constexpr int64_t kTop = 65535;

uint16_t KeyOf(uint8_t b0, uint8_t b1) { return static_cast<uint16_t>(b0 << 8 | b1); }

// Kind bits over plain name bytes.
void SetKindBits(uint8_t& b0, uint8_t& b1, VariableType kind) {
  // Old kind bits go first, so a record can change its kind. For the name A the bytes become 41 00
  // as a float, 41 80 as a string, C1 80 as an integer and C1 00 as an expression. In the integer
  // line the comma puts both assignments under the if.
  b0 &= 0x7F;
  b1 &= 0x7F;
  if (kind == VT_STRING) b1 |= 0x80;
  if (kind == VT_INTEGER) b0 |= 0x80, b1 |= 0x80;
  if (kind == VT_EXPRESSION) b0 |= 0x80;
}

// Inverse of SetKindBits. Both bits have to be tested together before either one alone, or an
// integer would pass for an expression or a string.
VariableType KindOf(uint8_t b0, uint8_t b1) {
  const bool h0 = b0 & 0x80, h1 = b1 & 0x80;
  if (h0 && h1) return VT_INTEGER;
  if (h0) return VT_EXPRESSION;
  if (h1) return VT_STRING;
  return VT_FLOAT;
}

// The record type must match what CheckValue accepts for the kind, since these values are handed
// to Create and CreateIndexed as starting values.
std::any ZeroOf(VariableType kind) {
  switch (kind) {
    case VT_STRING:
      return StringPtr3b{};
    case VT_INTEGER:
      return Integer2b{};
    case VT_EXPRESSION:
      return FuncPtr5b{};
    default:
      return Float5b{};
  }
}

// The error for a value that is not the record of the kind; none when it is.
std::optional<Error> CheckValue(VariableType kind, const std::any& value) {
  // The type held in the any must be the exact record type: a plain int is refused even for
  // VT_INTEGER, and so is an empty any. WriteValue relies on this for its casts.
  bool ok = false;
  switch (kind) {
    case VT_FLOAT:
      ok = value.type() == typeid(Float5b);
      break;
    case VT_EXPRESSION:
      ok = value.type() == typeid(FuncPtr5b);
      break;
    case VT_STRING:
      ok = value.type() == typeid(StringPtr3b);
      break;
    case VT_INTEGER:
      ok = value.type() == typeid(Integer2b);
      break;
    default:
      return Error{"UNKNOWN TYPE"};
  }
  if (ok) return std::nullopt;
  return Error{"TYPE MISMATCH " + ValueTypeName(value)};
}

// Code points of UTF-8 text; a byte that starts no valid sequence counts as itself.
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    // The lead byte gives the length of the sequence, and 0 marks a byte that cannot start one.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t cp = c;
    if (len > 1 && i + static_cast<size_t>(len) <= text.size()) {
      // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2, so C3 & 1F =
      // 3, and adding the six bits of A9 gives 3 << 6 | 29 = E9, one code point.
      cp = c & (0x7F >> len);
      for (int k = 1; k < len; k++) {
        const auto cc = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
        if ((cc >> 6) != 2) {
          len = 0;
          break;
        }
        cp = cp << 6 | (cc & 0x3F);
      }
    } else if (len != 1) {
      len = 0;
    }
    // After a broken or cut-off sequence only the first byte is used up, so the bytes after it are
    // looked at again as possible starts.
    if (len == 0) {
      out.push_back(c);
      i++;
    } else {
      out.push_back(cp);
      i += static_cast<size_t>(len);
    }
  }
  return out;
}

}  // namespace

int64_t ElementSize(VariableType kind) {
  // Array elements are packed to their real size, unlike scalars, whose records have five data
  // bytes whatever the kind.
  return kind == VT_STRING ? 3 : kind == VT_INTEGER ? 2 : 5;
}

// Only the first two characters count, in upper case, so COUNT and COST share the key CO. The
// suffix is removed first: A$ has the single letter A and a second byte of 0. An empty name or a
// bare suffix gives nothing.
std::optional<ShortVarName> getShortVarName(const std::string& name) {
  std::string n;
  for (char c : name) n.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  VariableType kind = VT_FLOAT;
  if (!n.empty() && n.back() == '$') n.pop_back(), kind = VT_STRING;
  if (!n.empty() && n.back() == '%') n.pop_back(), kind = VT_INTEGER;
  if (n.empty()) return std::nullopt;
  ShortVarName s;
  s.b0 = static_cast<uint8_t>(n[0]);
  s.b1 = n.size() > 1 ? static_cast<uint8_t>(n[1]) : 0;
  s.kind = kind;
  SetKindBits(s.b0, s.b1, kind);
  return s;
}

// ---- records ----

VariableType MSBINRecord::GetType() const { return KindOf(Name[0], Name[1]); }
void MSBINRecord::SetType(VariableType kind) { SetKindBits(Name[0], Name[1], kind); }

std::string MSBINRecord::GetName() const {
  std::string s(1, static_cast<char>(Name[0] & 0x7F));
  // A zero second byte means a one-letter name and is left out.
  if ((Name[1] & 0x7F) != 0) s.push_back(static_cast<char>(Name[1] & 0x7F));
  const VariableType k = GetType();
  if (k == VT_STRING) s += "$";
  if (k == VT_INTEGER) s += "%";
  return s;
}

void MSBINRecord::SetName(const std::string& name) {
  // The kind bits are replaced too, by the kind the suffix asks for. A name that gives no key
  // leaves the record as it was.
  auto s = getShortVarName(name);
  if (!s) return;
  Name = {s->b0, s->b1};
}

Float5b MSBINRecord::GetFloat() const {
  Float5b f;
  f.SetBytes(Data[0], Data[1], Data[2], Data[3], Data[4]);
  return f;
}
// The exponent comes first, then the mantissa bytes from m4 down to m1.
void MSBINRecord::SetFloat(const Float5b& f) { Data = {f.exp, f.m4, f.m3, f.m2, f.m1}; }
Integer2b MSBINRecord::GetInteger() const { return Integer2b{Data[0], Data[1]}; }
// The high byte comes first here and in the string descriptor, the opposite of the pointers
// handled by GetVector. The other three data bytes keep what they held.
void MSBINRecord::SetInteger(const Integer2b& v) { Data[0] = v.hi, Data[1] = v.lo; }
StringPtr3b MSBINRecord::GetString() const { return StringPtr3b{Data[0], Data[1], Data[2]}; }
void MSBINRecord::SetString(const StringPtr3b& s) {
  Data[0] = s.length, Data[1] = s.hi, Data[2] = s.lo;
}
FuncPtr5b MSBINRecord::GetFunc() const {
  return FuncPtr5b{Data[0], Data[1], Data[2], Data[3], Data[4]};
}
void MSBINRecord::SetFunc(const FuncPtr5b& f) { Data = {f.hi, f.lo, f.vhi, f.vlo, f.fb}; }

// A record is seven cells, two of name and five of data, and WriteMemory must use the same layout.
// Only the low byte of each cell is kept.
void MSBINRecord::ReadMemory(memory::WordMemory& mem, int slot, int64_t address) {
  for (int i = 0; i < 2; i++)
    Name[static_cast<size_t>(i)] = static_cast<uint8_t>(mem.Read(slot, address + i));
  for (int i = 0; i < 5; i++)
    Data[static_cast<size_t>(i)] = static_cast<uint8_t>(mem.Read(slot, address + 2 + i));
}

void MSBINRecord::WriteMemory(memory::WordMemory& mem, int slot, int64_t address) const {
  for (int i = 0; i < 2; i++) mem.Write(slot, address + i, Name[static_cast<size_t>(i)]);
  for (int i = 0; i < 5; i++) mem.Write(slot, address + 2 + i, Data[static_cast<size_t>(i)]);
}

std::string MSBINRecord::String() const {
  switch (GetType()) {
    case VT_STRING:
      return fmt::format("[msbin] {} is STRING, length {} at {}\n", GetName(), GetString().length,
                         GetString().GetPointer());
    case VT_INTEGER:
      return fmt::format("[msbin] {} is INTEGER, value {}\n", GetName(), GetInteger().String());
    case VT_FLOAT:
      return fmt::format("[msbin] {} is REAL, value {}\n", GetName(), GetFloat().String());
    case VT_EXPRESSION:
      return fmt::format("[msbin] {} is DEF FN, function @{}, var @{}\n", GetName(),
                         GetFunc().GetPointer(), GetFunc().GetArgPointer());
    default:
      return "[msbin] Unknown (corrupt memory?)";
  }
}

// ---- the store ----

VarManagerMSBIN::VarManagerMSBIN(memory::WordMemoryRef mem, int slot, int64_t vartab,
                                 int64_t arrtab, int64_t fretop, int64_t strend, int64_t memsiz,
                                 VarUndefinedResponse undefined)
    : mm(std::move(mem)),
      index(slot),
      VARTAB(vartab),
      ARRTAB(arrtab),
      FRETOP(fretop),
      STREND(strend),
      MEMSIZ(memsiz),
      UndefResponse(undefined) {}

uint8_t VarManagerMSBIN::Byte(int64_t address) {
  // Without memory every byte reads as 0. Layout then sees ARRTAB equal to STREND and gives
  // nothing, which is how most lookups cope with a missing memory.
  return mm ? static_cast<uint8_t>(mm->Read(index, address)) : 0;
}

int64_t VarManagerMSBIN::GetVector(int64_t address) {
  // The low byte is at the lower address: 01 followed by 08 is 0x0801.
  return Byte(address) | static_cast<int64_t>(Byte(address + 1)) << 8;
}

void VarManagerMSBIN::SetVector(int64_t address, int64_t value) {
  if (!mm) return;
  mm->Write(index, address, static_cast<uint64_t>(value & 0xFF));
  mm->Write(index, address + 1, static_cast<uint64_t>((value >> 8) & 0xFF));
}

std::optional<VarManagerMSBIN::Pointers> VarManagerMSBIN::Layout() {
  Pointers p{GetVector(VARTAB), GetVector(ARRTAB), GetVector(STREND), GetVector(FRETOP),
             GetVector(MEMSIZ)};
  // ARRTAB must be strictly below STREND because STREND points one cell past the end of the
  // arrays; with no arrays it is ARRTAB + 1. Any other disorder means the tables cannot be walked,
  // and callers treat that as no variables or no memory.
  if (p.vartab <= p.arrtab && p.arrtab < p.strend && p.strend <= p.fretop && p.fretop <= p.memsiz)
    return p;
  return std::nullopt;
}

void VarManagerMSBIN::ClearCaches() {
  std::lock_guard lock(lock_);
  Cache.clear();
  CacheIndexed.clear();
}

// Tries the cached address first and then walks the seven-byte records up to ARRTAB. The key
// carries the kind bits, so A, A$ and A% are three separate variables.
VarManagerMSBIN::Found VarManagerMSBIN::FindSimple(const ShortVarName& key, const Pointers& p) {
  const uint16_t k = KeyOf(key.b0, key.b1);
  {
    std::lock_guard lock(lock_);
    if (auto it = Cache.find(k); it != Cache.end()) {
      const int64_t a = it->second;
      // Memory may have changed under the cache: the entry must still name the record.
      if (a >= p.vartab && a + kRecord <= p.arrtab && Byte(a) == key.b0 && Byte(a + 1) == key.b1)
        return {true, a};
      // A stale entry is dropped and the walk below looks again, so a wrong address costs time but
      // not correctness.
      Cache.erase(it);
    }
  }
  int64_t a = p.vartab;
  for (; a + kRecord <= p.arrtab; a += kRecord) {
    if (Byte(a) == key.b0 && Byte(a + 1) == key.b1) {
      if (UseCache) {
        std::lock_guard lock(lock_);
        Cache[k] = a;
      }
      return {true, a};
    }
  }
  return {false, a};
}

// Reads the header at a and checks it against the table, so that callers can compute element
// addresses from it. Nothing comes back when there are no dimensions, when the record would run
// past STREND - 1, or when its elements do not fit in its own length.
std::optional<MSBINArrayRecord> VarManagerMSBIN::ReadArray(int64_t a, const Pointers& p) {
  MSBINArrayRecord r;
  r.Record.Name = {Byte(a), Byte(a + 1)};
  r.OffsetNext = Byte(a + 2) | static_cast<int64_t>(Byte(a + 3)) << 8;
  r.DimCount = Byte(a + 4);
  r.DataStart = a + 5 + 2 * r.DimCount;
  if (r.DimCount == 0 || r.OffsetNext < 5 + 2 * r.DimCount || a + r.OffsetNext > p.strend - 1)
    return std::nullopt;
  int64_t count = 1;
  for (int64_t i = 0; i < r.DimCount; i++) {
    const int64_t d = Byte(a + 5 + 2 * i) | static_cast<int64_t>(Byte(a + 6 + 2 * i)) << 8;
    r.DimData.push_back(d);
    // A stored dimension is the highest subscript, so 10 means eleven elements. Testing the
    // product after each step keeps it far from overflow.
    count *= d + 1;
    if (count > kTop) return std::nullopt;
  }
  if (count * ElementSize(r.Record.GetType()) > r.OffsetNext - 5 - 2 * r.DimCount)
    return std::nullopt;
  return r;
}

template <class F>
void VarManagerMSBIN::ForEachArray(const Pointers& p, F f) {
  for (int64_t a = p.arrtab; a < p.strend - 1;) {
    auto r = ReadArray(a, p);
    // The callback sees a damaged record once, as an empty optional, and the walk then ends, since
    // the offset to the next record cannot be relied on.
    if (!f(a, r) || !r) return;
    if (r->OffsetNext < 5) return;
    a += r->OffsetNext;
  }
}

VarManagerMSBIN::Found VarManagerMSBIN::FindArray(const ShortVarName& key, const Pointers& p) {
  const uint16_t k = KeyOf(key.b0, key.b1);
  {
    std::lock_guard lock(lock_);
    if (auto it = CacheIndexed.find(k); it != CacheIndexed.end()) {
      const int64_t a = it->second;
      if (a >= p.arrtab && a < p.strend - 1 && Byte(a) == key.b0 && Byte(a + 1) == key.b1)
        return {true, a};
      CacheIndexed.erase(it);
    }
  }
  Found out{false, p.strend - 1};
  // Names are compared on every record the walk reads, a damaged last one included.
  for (int64_t a = p.arrtab; a < p.strend - 1;) {
    if (Byte(a) == key.b0 && Byte(a + 1) == key.b1) {
      if (UseCache) {
        std::lock_guard lock(lock_);
        CacheIndexed[k] = a;
      }
      return {true, a};
    }
    const int64_t next = Byte(a + 2) | static_cast<int64_t>(Byte(a + 3)) << 8;
    // An offset shorter than the five-byte header cannot be right, and an offset of 0 would keep
    // the walk on the same record forever.
    if (next < 5) break;
    a += next;
  }
  return out;
}

Result<int64_t> VarManagerMSBIN::ElementAddress(const MSBINArrayRecord& a, VariableType kind,
                                                const Dims& indices) {
  if (static_cast<int64_t>(indices.size()) != a.DimCount) return Fail("BAD SUBSCRIPT");
  int64_t flat = 0;
  for (size_t i = 0; i < indices.size(); i++) {
    if (indices[i] < 0 || indices[i] > a.DimData[i]) return Fail("BAD SUBSCRIPT");
    // The last subscript varies fastest. With dimensions {2, 3} and subscripts {1, 2} this gives
    // 1, then 1 × 4 + 2 = 6, so a float lies 30 bytes after DataStart.
    flat = flat * (a.DimData[i] + 1) + indices[i];
  }
  return a.DataStart + flat * ElementSize(kind);
}

Status VarManagerMSBIN::WriteValue(int64_t address, VariableType kind, const std::any& value) {
  // Comes before the memory test, so a value of the wrong type is reported even when there is no
  // memory to write to. It also keeps the casts below from throwing.
  if (auto e = CheckValue(kind, value)) return std::unexpected(*e);
  if (!mm) return {};
  switch (kind) {
    case VT_FLOAT:
      std::any_cast<const Float5b&>(value).WriteMemory(*mm, index, address);
      break;
    case VT_INTEGER:
      std::any_cast<const Integer2b&>(value).WriteMemory(*mm, index, address);
      break;
    case VT_STRING:
      std::any_cast<const StringPtr3b&>(value).WriteMemory(*mm, index, address);
      break;
    default:
      std::any_cast<const FuncPtr5b&>(value).WriteMemory(*mm, index, address);
      break;
  }
  return {};
}

std::any VarManagerMSBIN::ReadValue(int64_t address, VariableType kind) {
  if (!mm) return ZeroOf(kind);
  switch (kind) {
    case VT_FLOAT: {
      Float5b f;
      f.ReadMemory(*mm, index, address);
      return f;
    }
    case VT_INTEGER: {
      Integer2b v;
      v.ReadMemory(*mm, index, address);
      return v;
    }
    case VT_STRING: {
      StringPtr3b s;
      s.ReadMemory(*mm, index, address);
      return s;
    }
    default: {
      FuncPtr5b f;
      f.ReadMemory(*mm, index, address);
      return f;
    }
  }
}

// Only the pointers move, and the old records stay in memory as unused bytes. The caches have to
// go with them, because they still hold addresses in the old tables.
void VarManagerMSBIN::Clear() {
  const int64_t v = GetVector(VARTAB);
  SetVector(ARRTAB, v);
  SetVector(STREND, std::min(v + 1, kTop));
  SetVector(FRETOP, GetVector(MEMSIZ));
  ClearCaches();
}

void VarManagerMSBIN::SetHiBound(int64_t address) {
  if (address < 0 || address > kTop) return;
  SetVector(MEMSIZ, address);
  SetVector(FRETOP, address);
}

void VarManagerMSBIN::SetLoBound(int64_t address) {
  // The top address is refused here, though SetHiBound takes it, because STREND becomes address +
  // 1 and must still fit in two bytes.
  if (address < 0 || address >= kTop) return;
  SetVector(VARTAB, address);
  SetVector(ARRTAB, address);
  SetVector(STREND, address + 1);
  ClearCaches();
}

bool VarManagerMSBIN::Exists(const std::string& name) {
  auto key = getShortVarName(name);
  auto p = Layout();
  return key && p && FindSimple(*key, *p).found;
}

bool VarManagerMSBIN::ExistsIndexed(const std::string& name) {
  auto key = getShortVarName(name);
  auto p = Layout();
  return key && p && FindArray(*key, *p).found;
}

bool VarManagerMSBIN::Contains(const std::string& name) {
  return Exists(name) || ExistsIndexed(name);
}

Dims VarManagerMSBIN::Dimensions(const std::string& name) {
  auto key = getShortVarName(name);
  auto p = Layout();
  if (!key || !p) return {};
  // A scalar wins over an array of the same name and reports {1}. For an array the numbers are the
  // highest subscripts as stored, not element counts.
  if (FindSimple(*key, *p).found) return {1};
  auto f = FindArray(*key, *p);
  if (!f.found) return {};
  auto r = ReadArray(f.address, *p);
  return r ? r->DimData : Dims{};
}

std::shared_ptr<Variable> VarManagerMSBIN::Get(const std::string& name) {
  auto key = getShortVarName(name);
  auto p = Layout();
  if (!key || !p) return nullptr;
  auto v = std::make_shared<Variable>();
  v->Name = name;
  v->Driver = VD_MICROSOFT;
  // Gives an empty pointer when no shared_ptr owns the manager, where shared_from_this would
  // throw.
  v->Map = weak_from_this().lock();
  v->AssumeLowIndex = true;
  if (auto f = FindSimple(*key, *p); f.found) {
    v->Context = VDC_SCALAR;
    v->Kind = KindOf(Byte(f.address), Byte(f.address + 1));
    return v;
  }
  if (auto f = FindArray(*key, *p); f.found) {
    v->Context = VDC_ARRAY;
    v->Kind = KindOf(Byte(f.address), Byte(f.address + 1));
    return v;
  }
  return nullptr;
}

int64_t VarManagerMSBIN::GetFree() {
  // Counts only the gap between the tables and the strings. Space held by dropped strings is not
  // included until CleanStrings closes the gaps.
  return std::max<int64_t>(GetVector(FRETOP) - GetVector(STREND), 0);
}

std::vector<std::string> VarManagerMSBIN::GetVarNames() {
  std::vector<std::string> out;
  auto p = Layout();
  if (!p || !mm) return out;
  for (int64_t a = p->vartab; a + kRecord <= p->arrtab; a += kRecord) {
    MSBINRecord r;
    r.ReadMemory(*mm, index, a);
    out.push_back(r.GetName());
  }
  return out;
}

std::vector<std::string> VarManagerMSBIN::GetVarNamesIndexed() {
  std::vector<std::string> out;
  auto p = Layout();
  if (!p) return out;
  for (int64_t a = p->arrtab; a < p->strend - 1;) {
    MSBINRecord r;
    r.Name = {Byte(a), Byte(a + 1)};
    out.push_back(r.GetName());
    const int64_t next = Byte(a + 2) | static_cast<int64_t>(Byte(a + 3)) << 8;
    if (next < 5) break;
    a += next;
  }
  return out;
}

// Puts the new scalar where the array table began, after moving that table up by seven cells. The
// kind argument decides the kind bits, not the suffix of the name. All checks come before the
// first write, so a refused call leaves memory unchanged.
Status VarManagerMSBIN::Create(const std::string& name, VariableType kind, const std::any& value) {
  auto key = getShortVarName(name);
  if (!key) return Fail("SYNTAX ERROR");
  ShortVarName k = *key;
  SetKindBits(k.b0, k.b1, kind);
  k.kind = kind;
  auto p = Layout();
  if (p && FindSimple(k, *p).found) return Fail("VAR EXISTS");
  if (auto e = CheckValue(kind, value)) return std::unexpected(*e);
  if (!p || kRecord > p->fretop - p->strend || !mm) return Fail("OUT OF MEMORY");

  // The array table moves up a record, last word first.
  for (int64_t a = p->strend - 2; a >= p->arrtab; a--)
    mm->Write(index, a + kRecord, mm->Read(index, a));
  SetVector(ARRTAB, p->arrtab + kRecord);
  SetVector(STREND, p->strend + kRecord);
  // The arrays now lie seven cells higher, so their cached addresses are out of date.
  ClearCaches();
  mm->Write(index, p->arrtab, k.b0);
  mm->Write(index, p->arrtab + 1, k.b1);
  // The array table lay here before. A string fills three of the five data bytes and an integer
  // two, so without this the rest would keep old array bytes.
  for (int i = 0; i < 5; i++) mm->Write(index, p->arrtab + 2 + i, 0);
  return WriteValue(p->arrtab + 2, kind, value);
}

// Size of the whole record, header included: one dimension of 10 for integers is 5 + 2 + 11 × 2 =
// 29. The dimension count is stored in one byte, hence at most 255, and the size must fit the
// two-byte offset to the next record.
Result<int64_t> VarManagerMSBIN::ArraySize(VariableType kind, const Dims& dims) {
  if (dims.empty() || dims.size() > 255) return Fail("BAD SUBSCRIPT");
  int64_t count = 1;
  for (int64_t d : dims) {
    if (d < 0 || d > kTop) return Fail("BAD SUBSCRIPT");
    count *= d + 1;
    if (count > kTop) return Fail("BAD SUBSCRIPT");
  }
  const int64_t size = 5 + 2 * static_cast<int64_t>(dims.size()) + count * ElementSize(kind);
  if (size > kTop) return Fail("BAD SUBSCRIPT");
  return size;
}

Status VarManagerMSBIN::CreateIndexed(const std::string& name, VariableType kind, const Dims& dims,
                                      const std::any& value) {
  auto key = getShortVarName(name);
  if (!key) return Fail("SYNTAX ERROR");
  ShortVarName k = *key;
  SetKindBits(k.b0, k.b1, kind);
  auto p = Layout();
  if (p && FindArray(k, *p).found) return Fail("REDIM'D ARRAY");
  if (auto e = CheckValue(kind, value)) return std::unexpected(*e);
  auto size = ArraySize(kind, dims);
  if (!size) return std::unexpected(size.error());
  if (!p || *size > p->fretop - p->strend || !mm) return Fail("OUT OF MEMORY");

  // STREND is one past the end, so the new array begins one cell before it, right behind the last
  // one. Nothing moves, so the caches stay valid.
  const int64_t a = p->strend - 1;
  mm->Write(index, a, k.b0);
  mm->Write(index, a + 1, k.b1);
  mm->Write(index, a + 2, static_cast<uint64_t>(*size & 0xFF));
  mm->Write(index, a + 3, static_cast<uint64_t>(*size >> 8));
  mm->Write(index, a + 4, dims.size());
  for (size_t i = 0; i < dims.size(); i++) {
    const auto at = a + 5 + 2 * static_cast<int64_t>(i);
    mm->Write(index, at, static_cast<uint64_t>(dims[i] & 0xFF));
    mm->Write(index, at + 1, static_cast<uint64_t>(dims[i] >> 8));
  }
  const int64_t data = a + 5 + 2 * static_cast<int64_t>(dims.size());
  const int64_t esize = ElementSize(kind);
  // Every element gets the same value. In a string array all descriptors therefore point to one
  // shared text, which CleanStrings later moves as a unit.
  for (int64_t e = data; e + esize <= a + *size; e += esize) (void)WriteValue(e, kind, value);
  // Done last, so the array joins the table only once its header and elements are written.
  SetVector(STREND, p->strend + *size);
  return {};
}

// Tells whether a text of n cells and a record of extra cells fit together. With STREND 900,
// FRETOP 1000 and a place at 990, the text takes 10 of the 100 free cells and 90 are left. A place
// in a gap above FRETOP takes none. If no place is found the strings are packed first, so this
// test can move them.
bool VarManagerMSBIN::StringFits(int64_t n, int64_t extra) {
  auto p = Layout();
  if (!p) return false;
  if (auto place = FindStringChunk(n)) {
    const int64_t taken = std::max<int64_t>(p->fretop - *place, 0);
    return p->fretop - p->strend - taken >= extra;
  }
  CleanStrings();
  p = Layout();
  return p && p->fretop - p->strend >= n + extra;
}

Status VarManagerMSBIN::CreateString(const std::string& name, const std::string& text) {
  auto key = getShortVarName(name);
  if (!key) return Fail("SYNTAX ERROR");
  ShortVarName k = *key;
  SetKindBits(k.b0, k.b1, VT_STRING);
  auto p = Layout();
  if (p && FindSimple(k, *p).found) return Fail("VAR EXISTS");
  // Lengths count code points, not bytes of UTF-8, because each code point gets one cell. The
  // limit of 255 comes from the one-byte length in the descriptor.
  const auto n = static_cast<int64_t>(CodePoints(text).size());
  if (n > 255) return Fail("STRING TOO LONG");
  // Checked first, so that a refused variable leaves no string behind.
  if (!StringFits(n, kRecord)) return Fail("OUT OF MEMORY");
  auto s = allocStringMemory(text);
  if (!s) return std::unexpected(s.error());
  // Nothing may be allocated between these two steps. The text is not yet held by a variable, and
  // FindStringChunk takes text without a holder for free space.
  return Create(name, VT_STRING, *s);
}

Status VarManagerMSBIN::CreateStringIndexed(const std::string& name, const Dims& dims,
                                            const std::string& text) {
  auto key = getShortVarName(name);
  if (!key) return Fail("SYNTAX ERROR");
  ShortVarName k = *key;
  SetKindBits(k.b0, k.b1, VT_STRING);
  auto p = Layout();
  if (p && FindArray(k, *p).found) return Fail("REDIM'D ARRAY");
  auto size = ArraySize(VT_STRING, dims);
  if (!size) return std::unexpected(size.error());
  const auto n = static_cast<int64_t>(CodePoints(text).size());
  if (n > 255) return Fail("STRING TOO LONG");
  if (!StringFits(n, *size)) return Fail("OUT OF MEMORY");
  auto s = allocStringMemory(text);
  if (!s) return std::unexpected(s.error());
  return CreateIndexed(name, VT_STRING, dims, *s);
}

// Reads a scalar, and under VUR_CREATE also makes a missing one, so a read can write to memory and
// fail for lack of it. Other settings give an error or a zero value and store nothing.
Result<std::any> VarManagerMSBIN::GetValue(const std::string& name) {
  auto key = getShortVarName(name);
  if (!key) return Fail("SYNTAX ERROR");
  auto p = Layout();
  if (p) {
    if (auto f = FindSimple(*key, *p); f.found) return ReadValue(f.address + 2, key->kind);
  }
  switch (UndefResponse) {
    case VUR_ERROR:
      return Fail("no such container");
    case VUR_CREATE: {
      Status st = key->kind == VT_STRING ? CreateString(name, "")
                                         : Create(name, key->kind, ZeroOf(key->kind));
      if (!st) return std::unexpected(st.error());
      // Creating the variable moved ARRTAB and STREND, so the earlier snapshot would miss the new
      // record.
      p = Layout();
      if (auto f = p ? FindSimple(*key, *p) : Found{}; f.found)
        return ReadValue(f.address + 2, key->kind);
      return ZeroOf(key->kind);
    }
    default:
      return ZeroOf(key->kind);
  }
}

Result<std::any> VarManagerMSBIN::GetValueIndexed(const std::string& name, const Dims& indices) {
  auto key = getShortVarName(name);
  if (!key) return Fail("SYNTAX ERROR");
  auto p = Layout();
  auto f = p ? FindArray(*key, *p) : Found{};
  if (!f.found) {
    if (UndefResponse == VUR_ERROR) return Fail("no such container");
    if (UndefResponse != VUR_CREATE) return ZeroOf(key->kind);
    // A missing array is made with highest subscript 10, so eleven elements. The subscripts asked
    // for are checked after that, and 11 or a second dimension fails.
    Status st = key->kind == VT_STRING ? CreateStringIndexed(name, {10}, "")
                                       : CreateIndexed(name, key->kind, {10}, ZeroOf(key->kind));
    if (!st) return std::unexpected(st.error());
    p = Layout();
    f = p ? FindArray(*key, *p) : Found{};
    if (!f.found) return ZeroOf(key->kind);
  }
  auto r = ReadArray(f.address, *p);
  if (!r) return Fail("BAD SUBSCRIPT");
  auto at = ElementAddress(*r, key->kind, indices);
  if (!at) return std::unexpected(at.error());
  return ReadValue(*at, key->kind);
}

Status VarManagerMSBIN::SetValue(const std::string& name, const std::any& value) {
  auto key = getShortVarName(name);
  if (!key) return Fail("SYNTAX ERROR");
  auto p = Layout();
  auto f = p ? FindSimple(*key, *p) : Found{};
  // Assignment does not create a missing variable, whatever UndefResponse says. For a string the
  // value is a descriptor, so its text has to be in memory already.
  if (!f.found || key->kind == VT_EXPRESSION) return Fail("SYNTAX ERROR");
  return WriteValue(f.address + 2, key->kind, value);
}

Status VarManagerMSBIN::SetValueIndexed(const std::string& name, const Dims& indices,
                                        const std::any& value) {
  auto key = getShortVarName(name);
  if (!key) return Fail("SYNTAX ERROR");
  auto p = Layout();
  auto f = p ? FindArray(*key, *p) : Found{};
  if (!f.found) return Fail("BAD SUBSCRIPT");
  // FindArray matches by name even on a damaged record, so the header is checked here before an
  // address is worked out from it.
  auto r = ReadArray(f.address, *p);
  if (!r) return Fail("BAD SUBSCRIPT");
  auto at = ElementAddress(*r, key->kind, indices);
  if (!at) return std::unexpected(at.error());
  return WriteValue(*at, key->kind, value);
}

std::vector<VarManagerMSBIN::StringRef> VarManagerMSBIN::GatherStrings(const Pointers& p) {
  std::vector<StringRef> out;
  auto keep = [&](int64_t holder) {
    // The holder is the address of the length byte, with the pointer in the two cells after it.
    // CleanStrings depends on this when it writes new pointers back.
    StringPtr3b s{Byte(holder), Byte(holder + 1), Byte(holder + 2)};
    // Only strings inside the string area are ours to move; others (empty, or in program
    // text) stay where they are.
    if (s.length > 0 && s.GetPointer() >= p.strend && s.Top() <= p.memsiz)
      out.push_back({holder, s});
  };
  for (int64_t a = p.vartab; a + kRecord <= p.arrtab; a += kRecord)
    if (KindOf(Byte(a), Byte(a + 1)) == VT_STRING) keep(a + 2);
  ForEachArray(p, [&](int64_t, const std::optional<MSBINArrayRecord>& r) {
    // Returning true for other kinds keeps the walk going, as false would end it and miss later
    // string arrays.
    if (!r || r->Record.GetType() != VT_STRING) return true;
    int64_t count = 1;
    for (int64_t d : r->DimData) count *= d + 1;
    for (int64_t e = 0; e < count; e++) keep(r->DataStart + 3 * e);
    return true;
  });
  return out;
}

// Looks for the highest free place for n cells without moving anything. Cells that no descriptor
// covers count as free, so dropped strings are reused. With MEMSIZ 1000 and strings at 990 to 1000
// and 970 to 980, a text of 5 fits the gap and goes to 985; one of 20 goes below both, to 950, if
// STREND allows it.
std::optional<int64_t> VarManagerMSBIN::FindStringChunk(int64_t n) {
  auto p = Layout();
  if (!p) return std::nullopt;
  auto strings = GatherStrings(*p);
  std::sort(strings.begin(), strings.end(), [](const StringRef& a, const StringRef& b) {
    return a.desc.GetPointer() > b.desc.GetPointer();
  });
  // An empty text still asks for one cell, so its descriptor gets a real address.
  n = std::max<int64_t>(n, 1);
  int64_t limit = p->memsiz;
  for (const auto& s : strings) {
    if (s.desc.Top() <= limit && limit - s.desc.Top() >= n) return limit - n;
    // The minimum matters when strings overlap or share text: the limit must not rise again, or
    // used cells would look free.
    limit = std::min(limit, s.desc.GetPointer());
  }
  if (limit - n >= p->strend) return limit - n;
  return std::nullopt;
}

// Packs the strings in use against MEMSIZ, highest first. With MEMSIZ 1000, a string of 10 at 980
// moves to 990, then one of 5 at 960 moves to 985, and FRETOP becomes 985. Strings with the same
// start are moved once and all their holders updated, so they go on sharing. The result is 0 on
// every path.
int64_t VarManagerMSBIN::CleanStrings() {
  auto p = Layout();
  if (!p || !mm) return 0;
  // Start address → (longest length, every holder).
  std::map<int64_t, std::pair<int64_t, std::vector<int64_t>>, std::greater<>> byStart;
  for (const auto& s : GatherStrings(*p)) {
    auto& e = byStart[s.desc.GetPointer()];
    e.first = std::max<int64_t>(e.first, s.desc.length);
    e.second.push_back(s.holder);
  }
  int64_t limit = p->memsiz;
  bool moved = false;
  for (const auto& [start, entry] : byStart) {
    const auto& [len, holders] = entry;
    if (start + len < limit) {
      const int64_t to = limit - len;
      // The target lies higher and may overlap the source, so the copy runs from the last cell
      // down; going upwards would overwrite cells not yet copied.
      for (int64_t i = len - 1; i >= 0; i--) mm->Write(index, to + i, mm->Read(index, start + i));
      for (int64_t h : holders) {
        // Descriptors keep the high byte first, so SetVector, which writes the low byte first,
        // cannot be used here.
        mm->Write(index, h + 1, static_cast<uint64_t>(to >> 8));
        mm->Write(index, h + 2, static_cast<uint64_t>(to & 0xFF));
      }
      moved = true;
      limit = to;
    } else {
      limit = std::min(limit, start);
    }
  }
  if (moved) SetVector(FRETOP, limit);
  return 0;
}

// Writes the text and returns its descriptor without linking it to a variable. The caller must
// store the descriptor before the next allocation or clean-up, as both see only strings that a
// record holds.
Result<StringPtr3b> VarManagerMSBIN::allocStringMemory(const std::string& text) {
  const std::vector<uint32_t> cps = CodePoints(text);
  if (cps.size() > 255) return Fail("STRING TOO LONG");
  const auto n = static_cast<int64_t>(cps.size());
  auto p = Layout();
  if (!p || !mm) return Fail("OUT OF MEMORY");
  auto place = FindStringChunk(n);
  if (!place) {
    CleanStrings();
    // Packing may have raised FRETOP, so the pointers are read again before the room is measured.
    p = Layout();
    if (!p || p->fretop - p->strend < n) return Fail("OUT OF MEMORY");
    place = p->fretop - n;
  }
  for (int64_t i = 0; i < n; i++) mm->Write(index, *place + i, cps[static_cast<size_t>(i)]);
  // A text placed in a gap between other strings lies above FRETOP, and the pointer then stays
  // where it is.
  if (*place < p->fretop) SetVector(FRETOP, *place);
  StringPtr3b s;
  s.SetLength(static_cast<uint8_t>(n));
  s.SetPointer(*place);
  return s;
}

// The manager should be made this way, since Get links a variable to its manager only when a
// shared_ptr owns it.
std::shared_ptr<VarManagerMSBIN> NewVarManagerMSBIN(memory::WordMemoryRef mem, int slot,
                                                    int64_t vartab, int64_t arrtab, int64_t fretop,
                                                    int64_t strend, int64_t memsiz,
                                                    VarUndefinedResponse undefined) {
  return std::make_shared<VarManagerMSBIN>(std::move(mem), slot, vartab, arrtab, fretop, strend,
                                           memsiz, undefined);
}

}  // namespace gq::types
