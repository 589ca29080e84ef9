/*
 * Gives access to object properties by name: an RInfo holds labelled attributes and child objects
 * that are reached through stored callbacks. ResolveField walks a dotted path from a root object
 * to one attribute or list element, and QueryObjectTree lists the names found below an object.
 * Getters run during the lookup, so a result shows the state at that moment. The As functions
 * unpack a value and fall back to a default when the stored type does not fit.
 */
#include "sonnetide/rinfo.h"

#include <fmt/format.h>

#include <vector>

#include "log/log.h"

namespace gq::sonnetide {

std::string ValueText(const RValue& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "<nil>"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    // Formatted as a float for the shortest text that reads back the same: 0.1f gives 0.1, where
    // widening to double first would give 0.10000000149011612.
    std::string operator()(float f) const { return fmt::format("{}", f); }
    std::string operator()(double d) const { return fmt::format("{}", d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(WAVEFORM w) const { return std::to_string(static_cast<int64_t>(w)); }
  };
  return std::visit(Visitor{}, v);
}

// Without a length callback the length is 1. Adding a label that already exists replaces the
// earlier entry.
void RInfo::AddAttribute(std::string label, std::string kind, bool indexed,
                         std::function<RValue(int64_t)> getter,
                         std::function<void(int64_t, const RValue&)> setter,
                         std::function<int64_t()> length) {
  if (!length) length = [] { return int64_t{1}; };
  // label is copied here and not moved, because it is still needed as the map key below.
  RAttribute a{
      label, std::move(kind), indexed, std::move(getter), std::move(setter), std::move(length)};
  attributes_[label] = std::move(a);
}

void RInfo::AddObject(std::string label, std::string kind, bool indexed,
                      std::function<RQueryable*(int64_t)> getter,
                      std::function<void(int64_t, RQueryable*)> setter,
                      std::function<int64_t()> length) {
  if (!length) length = [] { return int64_t{1}; };
  RObject o{
      label, std::move(kind), indexed, std::move(getter), std::move(setter), std::move(length)};
  objects_[label] = std::move(o);
}

namespace {

// Gives at least one piece: an empty path yields one empty string, and "a..b" yields "a", an empty
// piece and "b".
std::vector<std::string> SplitDots(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    out.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

// The first segment must be the label of o itself. In a.b.c, if b is a plain child, c must be an
// attribute of b; if b is indexed, c is the label of one of its elements and the result is that
// object. Failures return an empty result, as does a path that holds only the root's label.
ResolvedField ResolveField(const std::string& path, RQueryable* o) {
  if (!o) return {};
  std::vector<std::string> segs = SplitDots(path);
  if (segs.empty() || segs[0] != o->GetLabel()) return {};
  size_t i = 1;
  while (i < segs.size()) {
    const std::string& s = segs[i];
    // The last segment is looked up among attributes only, so a path that ends in the name of a
    // child is not found.
    if (i + 1 == segs.size()) {
      const auto& attrs = o->GetAttributes();
      auto it = attrs.find(s);
      if (it == attrs.end()) {
        log::Verbosef("attr not found: %s\n", s.c_str());
        return {};
      }
      log::Verbosef("attr ok: %s\n", s.c_str());
      ResolvedField r;
      r.value = it->second.Get(0);
      r.kind = it->second.kind;
      // A pointer to the map entry and not a copy, so it must not be used once the object is gone.
      r.attribute = &it->second;
      r.ok = true;
      return r;
    }
    const auto& objs = o->GetObjects();
    auto it = objs.find(s);
    if (it == objs.end() || !it->second.get) {
      log::Verbosef("object not found: %s\n", s.c_str());
      return {};
    }
    log::Verbosef("object ok: %s\n", s.c_str());
    const RObject& ob = it->second;
    if (!ob.indexed) {
      RQueryable* next = ob.get(0);
      if (!next) return {};
      o = next;
      i += 1;
      continue;
    }
    // In range, because the last segment was already handled above.
    const std::string& t = segs[i + 1];
    RQueryable* found = nullptr;
    const int64_t n = ob.length ? ob.length() : 0;
    // Elements are matched by label and not by number; null elements are skipped and the first
    // match wins.
    for (int64_t k = 0; k < n; ++k) {
      RQueryable* e = ob.get(k);
      if (e && e->GetLabel() == t) {
        found = e;
        break;
      }
    }
    if (!found) {
      log::Verbosef("subobject not found: %s.%s\n", s.c_str(), t.c_str());
      return {};
    }
    log::Verbosef("subobject ok: %s.%s\n", s.c_str(), t.c_str());
    o = found;
    if (i + 2 == segs.size()) {
      ResolvedField r;
      r.object = o;
      r.kind = o->GetKind();
      r.ok = true;
      return r;
    }
    // Two segments were used up: the name of the list and the label of the element.
    i += 2;
  }
  return {};
}

namespace {

// Depth of the tree is fixed by the object kinds (mixer, voice, oscillator/LFO), so the recursion
// is bounded; the guard only protects against a malformed tree.
void Query(const std::string& base, RQueryable* o, std::map<std::string, RQueryable*>& out,
           int depth) {
  if (!o || depth > 16) return;
  // An empty base must not leave a leading dot on the names.
  const std::string prefix = base.empty() ? std::string() : base + ".";
  for (const auto& [label, a] : o->GetAttributes()) {
    if (!a.indexed) {
      // Attributes are listed with a null pointer. A plain child whose getter returns null looks
      // the same, so null alone does not prove that a name is an attribute.
      out[prefix + label] = nullptr;
    } else {
      const int64_t n = a.length ? a.length() : 0;
      // A length of 3 gives label[0], label[1] and label[2].
      for (int64_t i = 0; i < n; ++i) out[fmt::format("{}{}[{}]", prefix, label, i)] = nullptr;
    }
  }
  for (const auto& [label, ob] : o->GetObjects()) {
    if (!ob.get) continue;
    if (!ob.indexed) {
      RQueryable* e = ob.get(0);
      out[prefix + label] = e;
      Query(prefix + label, e, out, depth + 1);
    } else {
      const int64_t n = ob.length ? ob.length() : 0;
      for (int64_t i = 0; i < n; ++i) {
        RQueryable* e = ob.get(i);
        if (!e) continue;
        out[prefix + label] = e;
        // The element's label becomes part of the name, in the order in which ResolveField reads
        // an indexed child: list name, then label.
        Query(prefix + label + "." + e->GetLabel(), e, out, depth + 1);
      }
    }
  }
}

}  // namespace

// base is only a text prefix and is not compared with the label of o. A null o gives an empty map.
std::map<std::string, RQueryable*> QueryObjectTree(const std::string& base, RQueryable* o) {
  std::map<std::string, RQueryable*> out;
  Query(base, o, out, 0);
  return out;
}

// Nothing is converted: a double, a bool or a waveform gives 0.
int64_t AsInt(const RValue& v) {
  if (auto* p = std::get_if<int64_t>(&v)) return *p;
  return 0;
}
// A float is widened, but an integer is not accepted: an int64_t 440 written to the oscillator's
// frequency attribute arrives as 0.
double AsFloat(const RValue& v) {
  if (auto* p = std::get_if<double>(&v)) return *p;
  if (auto* p = std::get_if<float>(&v)) return *p;
  return 0;
}
bool AsBool(const RValue& v) {
  if (auto* p = std::get_if<bool>(&v)) return *p;
  return false;
}
std::string AsString(const RValue& v) {
  if (auto* p = std::get_if<std::string>(&v)) return *p;
  return {};
}
// A plain integer is not taken as a waveform number; it gives SINE like every other type.
WAVEFORM AsWaveform(const RValue& v) {
  if (auto* p = std::get_if<WAVEFORM>(&v)) return *p;
  return SINE;
}

}  // namespace gq::sonnetide
