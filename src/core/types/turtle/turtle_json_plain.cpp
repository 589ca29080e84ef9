// A direct reader for the plainest model form: {"commands":[...]} whose commands carry only a
// kind, a float, an integer and a point. The built-in models are of this form, and reading them
// without a JSON tree keeps the first turtle cheap to make.

#include <cctype>
#include <charconv>
#include <limits>

#include "core/types/turtle/turtle_json.h"

namespace gq::types {
namespace {

class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : s_(text) {}

  std::optional<TurtleTrack> Model() {
    TurtleTrack out;
    if (!Take('{') || !Key("commands") || !Take(':') || !Take('[')) return std::nullopt;
    if (!Peek(']')) {
      do {
        auto c = Command();
        if (!c) return std::nullopt;
        out.push_back(std::move(c));
        if (out.size() > static_cast<size_t>(MaxStoredTrack.load())) return std::nullopt;
      } while (Take(','));
    }
    if (!Take(']') || !Take('}')) return std::nullopt;
    Blank();
    if (i_ != s_.size()) return std::nullopt;
    return out;
  }

 private:
  TurtleCommandPtr Command() {
    auto c = std::make_shared<TurtleCommand>();
    unsigned seen = 0;
    if (!Take('{')) return nullptr;
    if (Take('}')) return nullptr;  // a command without a kind: the full reader decides
    do {
      const std::string_view key = Name();
      if (!Take(':')) return nullptr;
      unsigned bit = 0;
      if (key == "commandType") {
        bit = 1;
        int64_t t = 0;
        if (!Integer(t) || !ValidCommandType(t)) return nullptr;
        c->Type = static_cast<TurtleCommandType>(t);
      } else if (key == "floatVal") {
        bit = 2;
        double d = 0;
        if (!Number(d)) return nullptr;
        c->FValue = static_cast<float>(d);
      } else if (key == "intVal") {
        bit = 4;
        int64_t v = 0;
        if (!Integer(v) || v < std::numeric_limits<int32_t>::min() ||
            v > std::numeric_limits<int32_t>::max()) {
          return nullptr;
        }
        c->IValue = static_cast<int32_t>(v);
      } else if (key == "vecVal") {
        bit = 8;
        Vec3 v{};
        if (!Take('[')) return nullptr;
        for (size_t k = 0; k < 3; ++k) {
          if ((k > 0 && !Take(',')) || !Number(v[k])) return nullptr;
        }
        if (!Take(']')) return nullptr;
        c->MutVValue() = v;
      } else {
        return nullptr;
      }
      if (seen & bit) return nullptr;  // a repeated key: the full reader decides
      seen |= bit;
    } while (Take(','));
    if (!Take('}') || !(seen & 1) || MinPoints(c->Type) > 0) return nullptr;
    return c;
  }

  void Blank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
      ++i_;
  }
  bool Peek(char ch) {
    Blank();
    return i_ < s_.size() && s_[i_] == ch;
  }
  bool Take(char ch) {
    if (!Peek(ch)) return false;
    ++i_;
    return true;
  }
  // A key without escapes; empty when there is none.
  std::string_view Name() {
    if (!Take('"')) return {};
    const size_t start = i_;
    while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\') ++i_;
    if (i_ >= s_.size() || s_[i_] != '"') return {};
    return s_.substr(start, i_++ - start);
  }
  bool Key(std::string_view want) { return Name() == want; }

  // The text of a JSON number at the cursor, checked against the JSON grammar; empty when none.
  std::string_view NumberText(bool& integral) {
    Blank();
    const size_t start = i_;
    auto digits = [&] {
      const size_t from = i_;
      while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
      return i_ - from;
    };
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    const size_t intStart = i_;
    const size_t n = digits();
    if (n == 0 || (n > 1 && s_[intStart] == '0')) return {};
    integral = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      integral = false;
      if (digits() == 0) return {};
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      integral = false;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (digits() == 0) return {};
    }
    return s_.substr(start, i_ - start);
  }
  bool Number(double& out) {
    bool integral = false;
    const auto t = NumberText(integral);
    if (t.empty()) return false;
    if (integral) {
      // An integer is read as one and then widened, as the full reader does ("-0" is 0); long
      // ones are left to it.
      int64_t v = 0;
      if (t.size() > 15) return false;
      const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
      out = static_cast<double>(v);
      return r.ec == std::errc() && r.ptr == t.data() + t.size();
    }
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  }
  bool Integer(int64_t& out) {
    bool integral = false;
    const auto t = NumberText(integral);
    if (t.empty() || !integral || t.size() > 15) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<TurtleTrack> PlainModelCommands(std::string_view text) {
  return PlainReader(text).Model();
}

}  // namespace gq::types
