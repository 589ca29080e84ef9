// The zone file: YAML with the zone's box, name, creator, sectors and grid, each sector's values
// written field by field. Reading takes only the fields a value is made of; the references a
// token holds (resolved procedures, tables) are written as null and never read.

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <string>

#include "core/types/token_list.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/world/zones.h"
#include "encoding/yaml/loader.h"

namespace gq::types {
namespace {

// Highest type number ReadToken accepts before it casts to TokenType. It has to name the last
// enumerator: WriteToken would still write a type numbered above it, but reading would refuse the
// file.
constexpr int kLastTokenType = static_cast<int>(TokenType::VARPOINTER);
// Most values one file may describe: aliases can repeat a list many times over.
constexpr int64_t kMaxValues = 1'000'000;

Status WriteToken(YAML::Emitter& out, const TokenPtr& t, int depth);

// The depth passed in is that of the token owning the list; its items count one deeper. WriteList
// and WriteToken call each other until the nesting ends or the limit is passed. A failure returns
// with the sequence and mapping still open in the emitter, so the text must then be dropped, as
// EncodeZone does.
Status WriteList(YAML::Emitter& out, const TokenList& l, int depth) {
  out << YAML::BeginMap << YAML::Key << "content" << YAML::Value << YAML::BeginSeq;
  for (const auto& item : l.Content) {
    if (auto s = WriteToken(out, item, depth + 1); !s) return s;
  }
  out << YAML::EndSeq;
  out << YAML::Key << "open" << YAML::Value << l.Open;
  // ReadList does not take this key back, so a decoded list keeps the line offset NewTokenList
  // gave it.
  out << YAML::Key << "lineoffset" << YAML::Value << l.LineOffset;
  out << YAML::EndMap;
  return {};
}

Status WriteToken(YAML::Emitter& out, const TokenPtr& t, int depth) {
  // The limit is the one ReadToken applies, so nesting accepted here is not refused for its depth
  // on reading. A sector's value is at depth 0, the items of its list at 1.
  if (depth > kMaxStoredNesting) return Fail("zone: lists nested too deeply");
  if (!t) {
    out << YAML::Null;
    return {};
  }
  std::string floatval;
  if (t->Type == TokenType::INTEGER || t->Type == TokenType::NUMBER) {
    // Text may give nothing; floatval then stays empty, as it does for the other types.
    if (auto text = t->FloatVal.Text()) floatval = *text;
  }
  out << YAML::BeginMap;
  out << YAML::Key << "content" << YAML::Value << std::string(t->Content.view());
  out << YAML::Key << "type" << YAML::Value << static_cast<int>(t->Type);
  out << YAML::Key << "list" << YAML::Value;
  if (t->List) {
    // The depth goes on unchanged because WriteList adds the level; adding one here too would use
    // up the limit twice as fast.
    if (auto s = WriteList(out, *t->List, depth); !s) return s;
  } else {
    // Null means no list at all. An empty list is written as a mapping with empty content, and
    // ReadToken keeps the two apart.
    out << YAML::Null;
  }
  out << YAML::Key << "isproplist" << YAML::Value << t->IsPropList;
  out << YAML::Key << "hidden" << YAML::Value << t->Hidden;
  out << YAML::Key << "wsprefix" << YAML::Value << t->WSPrefix();
  out << YAML::Key << "wssuffix" << YAML::Value << t->WSSuffix();
  out << YAML::Key << "order" << YAML::Value << t->Order;
  out << YAML::Key << "noexec" << YAML::Value << t->NoExec;
  out << YAML::Key << "executable" << YAML::Value << t->Executable;
  out << YAML::Key << "floatval" << YAML::Value << floatval;
  for (const char* k : {"resolvedf", "resolvedp"})
    out << YAML::Key << k << YAML::Value << YAML::Null;
  out << YAML::Key << "offset" << YAML::Value << t->Offset();
  for (const char* k : {"tableref", "tabledata"})
    out << YAML::Key << k << YAML::Value << YAML::Null;
  out << YAML::EndMap;
  return {};
}

// Reads one field of a mapping; callers check first that n is one. A missing or null field gives
// the fallback, but a list, a mapping or text that does not convert is an error: "type: abc" fails
// with "zone: bad type".
template <class T>
Result<T> Scalar(const YAML::Node& n, const char* key, T fallback) {
  const YAML::Node v = n[key];
  // A missing key yields an invalid node, and asking its kind throws, so this test has to come
  // before IsNull and IsScalar.
  if (!v || v.IsNull()) return fallback;
  if (!v.IsScalar()) return Fail(std::string("zone: ") + key + " is not a value");
  T out{};
  if (!YAML::convert<T>::decode(v, out)) return Fail(std::string("zone: bad ") + key);
  return out;
}

Result<TokenPtr> ReadToken(const YAML::Node& n, int depth, int64_t& left);

// A missing or null content gives an empty list. The count in left is shared by reference through
// the whole recursion, and the first item that fails discards the list.
Result<TokenListPtr> ReadList(const YAML::Node& n, int depth, int64_t& left) {
  if (!n.IsMap()) return Fail("zone: list is not a mapping");
  auto l = NewTokenList();
  const YAML::Node content = n["content"];
  if (content && !content.IsNull()) {
    if (!content.IsSequence()) return Fail("zone: list content is not a sequence");
    for (const auto& item : content) {
      auto t = ReadToken(item, depth + 1, left);
      if (!t) return std::unexpected(t.error());
      l->Push(*t);
    }
  }
  auto open = Scalar<bool>(n, "open", false);
  if (!open) return std::unexpected(open.error());
  l->Open = *open;
  return l;
}

Result<TokenPtr> ReadToken(const YAML::Node& n, int depth, int64_t& left) {
  if (depth > kMaxStoredNesting) return Fail("zone: lists nested too deeply");
  // Counted at each visit, so a list reached through several aliases is charged every time.
  // Starting from 1,000,000, the millionth value brings left to 0 and passes; the next brings it
  // to -1 and fails.
  if (--left < 0) return Fail("zone: too many values");
  if (!n.IsMap()) return Fail("zone: value is not a mapping");
  auto content = Scalar<std::string>(n, "content", "");
  auto type = Scalar<int>(n, "type", 0);
  auto floatval = Scalar<std::string>(n, "floatval", "");
  if (!content) return std::unexpected(content.error());
  if (!type) return std::unexpected(type.error());
  if (!floatval) return std::unexpected(floatval.error());
  if (*type < 0 || *type > kLastTokenType) return Fail("zone: unknown value type");
  const auto kind = static_cast<TokenType>(*type);
  TokenPtr t;
  // A number whose content is empty is rebuilt from floatval: INTEGER with content "" and floatval
  // "42" becomes NewToken(INTEGER, "42"). When content has text, floatval is ignored.
  if ((kind == TokenType::INTEGER || kind == TokenType::NUMBER) && content->empty() &&
      !floatval->empty()) {
    t = NewToken(kind, *floatval);
  } else {
    t = NewToken(kind, *content);
  }
  const YAML::Node list = n["list"];
  if (list && !list.IsNull()) {
    auto l = ReadList(list, depth, left);
    if (!l) return std::unexpected(l.error());
    t->List = *l;
  }
  // A missing key sets the field to false, whatever NewToken put there.
  auto flag = [&](const char* key, bool& field) -> Status {
    auto v = Scalar<bool>(n, key, false);
    if (!v) return std::unexpected(v.error());
    field = *v;
    return {};
  };
  if (auto s = flag("isproplist", t->IsPropList); !s) return std::unexpected(s.error());
  if (auto s = flag("hidden", t->Hidden); !s) return std::unexpected(s.error());
  if (auto s = flag("noexec", t->NoExec); !s) return std::unexpected(s.error());
  if (auto s = flag("executable", t->Executable); !s) return std::unexpected(s.error());
  auto order = Scalar<int64_t>(n, "order", 0);
  if (!order) return std::unexpected(order.error());
  t->Order = *order;
  return t;
}

}  // namespace

// Fails if a value is nested too deeply or the emitter reports an error; no partial text is
// returned.
Result<std::string> EncodeZone(const TurtleZone& z) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "boundingcube" << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "x1" << YAML::Value << z.Box.X1 << YAML::Key << "y1" << YAML::Value
      << z.Box.Y1 << YAML::Key << "z1" << YAML::Value << z.Box.Z1;
  out << YAML::Key << "x2" << YAML::Value << z.Box.X2 << YAML::Key << "y2" << YAML::Value
      << z.Box.Y2 << YAML::Key << "z2" << YAML::Value << z.Box.Z2;
  out << YAML::EndMap;
  out << YAML::Key << "name" << YAML::Value << z.Name;
  out << YAML::Key << "creator" << YAML::Value << z.Creator;
  out << YAML::Key << "sectors" << YAML::Value << YAML::BeginMap;
  // Sectors and Snapshot return copies made under their own locks, so no zone lock is held while
  // the text is built. Sectors are copied one after another: a value set meanwhile appears only if
  // its sector had not been reached yet.
  for (const auto& [key, sector] : z.Sectors()) {
    out << YAML::Key << key.MarshalText() << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "values" << YAML::Value << YAML::BeginMap;
    for (const auto& [name, value] : sector->Snapshot()) {
      out << YAML::Key << name << YAML::Value;
      if (auto s = WriteToken(out, value, 0); !s) return std::unexpected(s.error());
    }
    out << YAML::EndMap;
    // DecodeZone passes over this key.
    out << YAML::Key << "rwmutex" << YAML::Value << YAML::BeginMap << YAML::EndMap;
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
  out << YAML::Key << "sw" << YAML::Value << z.Sw << YAML::Key << "sh" << YAML::Value << z.Sh
      << YAML::Key << "sd" << YAML::Value << z.Sd;
  out << YAML::Key << "w" << YAML::Value << z.W << YAML::Key << "h" << YAML::Value << z.H
      << YAML::Key << "d" << YAML::Value << z.D;
  out << YAML::EndMap;
  // The emitter records an error instead of throwing, so one check after the last write covers all
  // of them.
  if (!out.good()) return Fail("zone: " + out.GetLastError());
  return std::string(out.c_str()) + "\n";
}

// Only boundingcube is required: a file holding just "boundingcube: {}" gives a zone with all
// corners 0 and no sectors. The name key is not read; LoadZoneInSpace sets the name. Exceptions of
// yaml-cpp become failures here and do not reach the caller.
Result<TurtleZonePtr> DecodeZone(std::string_view yaml) {
  auto doc = gq::yaml::Parse(yaml);
  if (!doc) return std::unexpected(doc.error());
  try {
    // Kept const so that looking up a missing key does not add it to the document.
    const YAML::Node& root = *doc;
    if (!root.IsMap()) return Fail("zone: not a mapping");
    const YAML::Node box = root["boundingcube"];
    if (!box || !box.IsMap()) return Fail("zone: no boundingcube");
    auto z = std::make_shared<TurtleZone>();
    // The corners and names arrays run in parallel, so both must keep the same order. The box is
    // taken from the file, not worked out again from the counts and sizes.
    double* corners[] = {&z->Box.X1, &z->Box.Y1, &z->Box.Z1, &z->Box.X2, &z->Box.Y2, &z->Box.Z2};
    const char* names[] = {"x1", "y1", "z1", "x2", "y2", "z2"};
    for (int i = 0; i < 6; ++i) {
      auto v = Scalar<double>(box, names[i], 0.0);
      if (!v) return std::unexpected(v.error());
      *corners[i] = *v;
    }
    auto creator = Scalar<std::string>(root, "creator", "");
    if (!creator) return std::unexpected(creator.error());
    z->Creator = *creator;
    const char* sizes[] = {"sw", "sh", "sd"};
    double* sizeFields[] = {&z->Sw, &z->Sh, &z->Sd};
    for (int i = 0; i < 3; ++i) {
      auto v = Scalar<double>(root, sizes[i], 0.0);
      if (!v) return std::unexpected(v.error());
      *sizeFields[i] = *v;
    }
    const char* counts[] = {"w", "h", "d"};
    int64_t* countFields[] = {&z->W, &z->H, &z->D};
    for (int i = 0; i < 3; ++i) {
      auto v = Scalar<int64_t>(root, counts[i], 0);
      if (!v) return std::unexpected(v.error());
      *countFields[i] = *v;
    }
    // One allowance for the whole file, not one for each sector.
    int64_t left = kMaxValues;
    const YAML::Node sectors = root["sectors"];
    if (sectors && !sectors.IsNull()) {
      if (!sectors.IsMap()) return Fail("zone: sectors is not a mapping");
      for (const auto& entry : sectors) {
        if (!entry.first.IsScalar()) return Fail("zone: bad sector key");
        auto key = TurtleSectorKey::UnmarshalText(entry.first.Scalar());
        if (!key) return std::unexpected(key.error());
        auto sector = std::make_shared<TurtleSector>();
        const YAML::Node& body = entry.second;
        // A null sector body, or one without values, still puts an empty sector into the zone.
        if (body && !body.IsNull()) {
          if (!body.IsMap()) return Fail("zone: sector is not a mapping");
          const YAML::Node values = body["values"];
          if (values && !values.IsNull()) {
            if (!values.IsMap()) return Fail("zone: values is not a mapping");
            for (const auto& v : values) {
              if (!v.first.IsScalar()) return Fail("zone: bad value name");
              auto t = ReadToken(v.second, 0, left);
              if (!t) return std::unexpected(t.error());
              // Set lower-cases the name, so of two names differing only in case the later value
              // stays.
              sector->Set(v.first.Scalar(), *t);
            }
          }
        }
        // Keys that read as the same numbers, such as "1_0_0" and "0x1_0_0", share one place: the
        // later sector replaces the earlier one whole, without merging their values.
        z->PutSector(*key, std::move(sector));
      }
    }
    return z;
  } catch (const YAML::Exception& e) {
    return Fail(std::string("zone: ") + e.what());
  }
}

}  // namespace gq::types
