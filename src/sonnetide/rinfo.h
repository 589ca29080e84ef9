#pragma once
// The object tree: every configurable object of the synthesiser describes itself by an RInfo (its
// label, kind, typed attributes and sub-objects), so that a dotted path such as
// mixer.voices.tone.oscillators.osc0.frequency names one of its parameters.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "sonnetide/waveform.h"

namespace gq::sonnetide {

class RQueryable;

// A value of an attribute's kind: "int", "float32", "float64", "bool", "string" or "WAVEFORM".
using RValue = std::variant<std::monostate, int64_t, float, double, bool, std::string, WAVEFORM>;

// The plain text form of a value: a number in its shortest form, true/false, the text, or "<nil>".
std::string ValueText(const RValue& v);

struct RAttribute {
  std::string label;
  std::string kind;
  bool indexed = false;
  std::function<RValue(int64_t)> get;
  std::function<void(int64_t, const RValue&)> set;
  std::function<int64_t()> length;

  RValue Get(int64_t index) const { return get ? get(index) : RValue{}; }
  void Set(int64_t index, const RValue& v) const {
    if (set) set(index, v);
  }
};

struct RObject {
  std::string label;
  std::string kind;
  bool indexed = false;
  // An entry may be null (an empty slot of an indexed collection).
  std::function<RQueryable*(int64_t)> get;
  std::function<void(int64_t, RQueryable*)> set;
  std::function<int64_t()> length;
};

using AttributeMap = std::map<std::string, RAttribute>;
using ObjectMap = std::map<std::string, RObject>;

class RQueryable {
 public:
  virtual ~RQueryable() = default;
  virtual const AttributeMap& GetAttributes() const = 0;
  virtual std::string GetKind() const = 0;
  virtual std::string GetLabel() const = 0;
  virtual const ObjectMap& GetObjects() const = 0;
  virtual void SetKind(const std::string& kind) = 0;
  virtual void SetLabel(const std::string& label) = 0;
};

class RInfo : public RQueryable {
 public:
  RInfo() = default;
  RInfo(std::string label, std::string kind) : label_(std::move(label)), kind_(std::move(kind)) {}

  const AttributeMap& GetAttributes() const override { return attributes_; }
  std::string GetKind() const override { return kind_; }
  std::string GetLabel() const override { return label_; }
  const ObjectMap& GetObjects() const override { return objects_; }
  void SetKind(const std::string& kind) override { kind_ = kind; }
  void SetLabel(const std::string& label) override { label_ = label; }
  // The label without a copy, for the hot paths.
  const std::string& Label() const { return label_; }

  void AddAttribute(std::string label, std::string kind, bool indexed,
                    std::function<RValue(int64_t)> getter,
                    std::function<void(int64_t, const RValue&)> setter,
                    std::function<int64_t()> length = nullptr);
  void AddObject(std::string label, std::string kind, bool indexed,
                 std::function<RQueryable*(int64_t)> getter,
                 std::function<void(int64_t, RQueryable*)> setter,
                 std::function<int64_t()> length = nullptr);
  void ClearMembers() {
    attributes_.clear();
    objects_.clear();
  }

 private:
  std::string label_;
  std::string kind_;
  AttributeMap attributes_;
  ObjectMap objects_;
};

struct ResolvedField {
  RValue value;                  // the attribute's value (monostate for an object)
  RQueryable* object = nullptr;  // the entry when the path ends at an indexed entry
  std::string kind;
  const RAttribute* attribute = nullptr;
  bool ok = false;
};

// Walks the dotted path from o: it ends at an attribute or at an entry of an indexed collection.
ResolvedField ResolveField(const std::string& path, RQueryable* o);

// Every path below o, prefixed by base; attribute keys carry no object, object keys their object.
std::map<std::string, RQueryable*> QueryObjectTree(const std::string& base, RQueryable* o);

// Converters used by setters: the value as the type the attribute holds (0 / false / "" when the
// value is of another kind).
int64_t AsInt(const RValue& v);
double AsFloat(const RValue& v);
bool AsBool(const RValue& v);
std::string AsString(const RValue& v);
WAVEFORM AsWaveform(const RValue& v);

}  // namespace gq::sonnetide
