#include "core/types/retro/variable.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "core/types/retro/msbin_values.h"
#include "core/types/retro/var_manager_msbin.h"
#include "utils/numbers.h"

namespace gq::types {
namespace {

constexpr const char* kNoStore = "no variable store";

}  // namespace

int32_t ParseInteger32(const std::string& text) {
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end != text.c_str() + text.size()) return 0;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(v);
}

Dims Variable::Dimensions() const { return Map ? Map->Dimensions(Name) : Dims{}; }

Result<std::any> Variable::DeflectValue(const std::string& text) const {
  if (Kind == VT_INTEGER && (Driver == VD_MICROSOFT || Driver == VD_WOZ)) {
    Integer2b v;
    v.SetValue(static_cast<int16_t>(static_cast<uint16_t>(ParseInteger32(text) & 0xFFFF)));
    return std::any(v);
  }
  if (Driver == VD_MICROSOFT && Kind == VT_FLOAT)
    return std::any(Float5b::Of(utils::StrToFloat64(text)));
  if (Driver == VD_WOZ && Kind == VT_STRING) return std::any(text);
  if (Driver == VD_MICROSOFT && Kind == VT_STRING) {
    if (!Map) return Fail(kNoStore);
    auto* store = dynamic_cast<VarManagerMSBIN*>(Map.get());
    if (!store) return Fail("TYPE ERR");
    auto s = store->allocStringMemory(text);
    if (!s) return std::unexpected(s.error());
    return std::any(*s);
  }
  return Fail("TYPE ERR");
}

Result<std::string> Variable::ReflectValue(const std::any& value) const {
  if (const auto* s = std::any_cast<std::string>(&value)) return *s;
  if (const auto* f = std::any_cast<Float5b>(&value)) return f->String();
  if (const auto* i = std::any_cast<Integer2b>(&value)) return i->String();
  if (const auto* p = std::any_cast<StringPtr3b>(&value)) {
    if (!Map || !Map->GetMM()) return Fail(kNoStore);
    return p->FetchString(*Map->GetMM(), Map->GetIndex());
  }
  return Fail("Unknown type: " + ValueTypeName(value));
}

Result<std::string> Variable::GetContentScalar() const {
  if (!Map) return Fail(kNoStore);
  auto v = Map->GetValue(Name);
  if (!v) return std::unexpected(v.error());
  return ReflectValue(*v);
}

Result<std::string> Variable::GetContentByIndex(int64_t, int64_t, const Dims& indices) const {
  if (!Map) return Fail(kNoStore);
  auto v = Map->GetValueIndexed(Name, indices);
  if (!v) return std::unexpected(v.error());
  return ReflectValue(*v);
}

Status Variable::SetContentScalar(const std::string& text) const {
  if (!Map) return Fail(kNoStore);
  auto v = DeflectValue(text);
  if (!v) return std::unexpected(v.error());
  Status set = Map->SetValue(Name, *v);
  if (set) return {};
  if (Map->Create(Name, Kind, *v)) return {};
  return set;
}

Status Variable::SetContentByIndex(int64_t, int64_t, const Dims& indices,
                                   const std::string& text) const {
  if (!Map) return Fail(kNoStore);
  auto v = DeflectValue(text);
  if (!v) return std::unexpected(v.error());
  if (Map->SetValueIndexed(Name, indices, *v)) return {};
  const Dims ten{10};
  switch (Kind) {
    case VT_STRING:
      (void)Map->CreateStringIndexed(Name, ten, "");
      break;
    case VT_INTEGER:
      (void)Map->CreateIndexed(Name, Kind, ten, Integer2b{});
      break;
    case VT_FLOAT:
      (void)Map->CreateIndexed(Name, Kind, ten, Float5b{});
      break;
    default:
      break;
  }
  return Map->SetValueIndexed(Name, indices, *v);
}

}  // namespace gq::types
