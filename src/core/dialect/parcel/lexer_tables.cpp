/*
 * Turns a loaded lexer into C++ source text that defines its tables as constants. The helpers
 * share one growing string: each array is appended to it as a definition, and the caller gets back
 * the array's name, or "{}" when there is nothing to define. Definitions must therefore come
 * before whatever names them: token tables first, then the arrays of tokens, rules and first-byte
 * lists, and last the one LexerTables object that refers to them all.
 */
#include "core/dialect/parcel/lexer_tables.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>
#include <vector>

#include "core/dialect/parcel/lexer.h"

namespace gq::parcel {
namespace {

// A literal of the bytes, exact whatever they hold: octal escapes take at most three digits, so
// no escape runs on into the next character.
std::string Literal(std::string_view bytes) {
  std::string out = "std::string_view(\"";
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xC3 would be negative; as unsigned it is 195 and is
    // written \303.
    const auto u = static_cast<unsigned char>(c);
    // '?' is escaped too, so that two in a row cannot begin a trigraph.
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else if (c == '\n') {
      // Closes the literal after the escape and opens another on the next line; the compiler joins
      // adjacent literals, so the value gains no extra bytes.
      out += "\\n\"\n    \"";
    } else {
      // Zero padding to three digits matters: a quote followed by 7 becomes \0427, which reads
      // back as \042 and then 7.
      out += fmt::format("\\{:03o}", u);
    }
  }
  // The explicit size keeps zero bytes, at which a string_view made from the pointer alone would
  // end.
  out += fmt::format("\", {})", bytes.size());
  return out;
}

std::string Row(const std::array<int32_t, 128>& next) {
  std::string out = "{";
  for (size_t b = 0; b < next.size(); ++b) {
    // No comma before the first entry; a line break before entries 32, 64 and 96 gives four lines
    // of 32.
    if (b != 0) out += b % 32 == 0 ? ",\n     " : ",";
    out += fmt::format("{}", next[b]);
  }
  return out + "}";
}

// A constant array's definition, or nothing for an empty one (which C++ has no literal for); the
// returned text is what a span of it is written as.
template <class T, class F>
std::string Array(std::string& out, std::string_view type, std::string_view name,
                  std::span<const T> items, F&& item) {
  if (items.empty()) return "{}";
  out += fmt::format("constexpr {} {}[] = {{\n", type, name);
  for (const T& it : items) out += "    " + item(it) + ",\n";
  out += "};\n";
  return std::string(name);
}

std::string Indices(std::string& out, std::string_view name, std::span<const uint32_t> items) {
  return Array(out, "uint32_t", name, items, [](uint32_t i) { return fmt::format("{}", i); });
}

// The per-byte lists laid end to end, as LexerTables::ByFirst holds them.
template <class Lists>
std::string FirstLists(std::string& out, std::string_view name, const Lists& lists) {
  // The leading 0 is where byte 0's run starts. Lists of lengths 2, 0 and 1 give 0, 2, 2, 3: an
  // empty list repeats an offset, and 256 lists make 257 entries.
  std::vector<uint32_t> at{0}, tokens;
  for (unsigned b = 0; b < 256; ++b) {
    const std::span<const uint32_t> list = lists[static_cast<unsigned char>(b)];
    tokens.insert(tokens.end(), list.begin(), list.end());
    at.push_back(static_cast<uint32_t>(tokens.size()));
  }
  const std::string atName = Indices(out, fmt::format("{}At", name), at);
  const std::string tokensName = Indices(out, name, tokens);
  return fmt::format("{{{}, {}}}", atName, tokensName);
}

}  // namespace

std::string WriteLexerTables(const Lexer& lexer, const TablesSource& names, std::string_view text) {
  // The code below reads the lexer's members directly, so a load still running on another thread
  // has to end first.
  lexer.AwaitLoad();
  std::string out = fmt::format(
      "// Made by the lexer tables tool from grammar text when the program is built.\n"
      "{}"
      "#include <cstdint>\n#include <string_view>\n\n"
      "#include \"core/dialect/parcel/lexer_tables.h\"\n\n"
      "namespace {} {{\nnamespace {{\n\n"
      "using AutomatonState = ::gq::parcel::TokenAutomaton::State;\n"
      "using SetState = ::gq::parcel::TokenAutomatonSet::State;\n"
      "using Named = ::gq::parcel::LexerTables::Named;\n"
      "using TokenTable = ::gq::parcel::LexerTables::TokenTable;\n\n",
      names.Header.empty() ? "" : fmt::format("#include \"{}\"\n\n", names.Header),
      names.Namespace);
  const auto named = [](std::string_view label, std::string_view content) {
    return fmt::format("{{{}, {}}}", Literal(label), Literal(content));
  };

  // These tables are written before kTokens is begun, since a definition appended while its rows
  // are being written would land inside its braces.
  std::vector<std::string> tableNames;
  for (size_t i = 0; i < lexer.Tokens_.size(); ++i) {
    const TokenAutomaton* automaton = lexer.automata_[i].get();
    tableNames.push_back(automaton == nullptr
                             ? "{}"
                             : Array(out, "AutomatonState", fmt::format("kToken{}", i),
                                     automaton->States(), [](const TokenAutomaton::State& s) {
                                       return fmt::format("{{{}, {}, {}}}", Row(s.next), s.match,
                                                          s.wide);
                                     }));
  }
  const std::string patterns =
      Array(out, "Named", "kPatterns", std::span<const Pattern>(lexer.Patterns_),
            [&](const Pattern& p) { return named(p.Label, p.Content); });
  // Array hands over only the item, so this counter recovers its position; it relies on one call
  // per token, in order.
  size_t index = 0;
  const std::string tokens =
      Array(out, "TokenTable", "kTokens", std::span<const std::unique_ptr<Token>>(lexer.Tokens_),
            [&](const std::unique_ptr<Token>& t) {
              const size_t i = index++;
              return fmt::format("{{{}, {}, {}, {}}}", Literal(t->Label), Literal(t->p.Content),
                                 lexer.automata_[i] != nullptr, tableNames[i]);
            });
  const std::string rules =
      Array(out, "Named", "kRules", std::span<const Rule>(lexer.Rules_), [&](const Rule& r) {
        // RE2 keeps the definition as it was given.
        return named(r.Label, r.r->pattern());
      });
  const std::string first = FirstLists(out, "kFirst", lexer.byFirst_);
  const std::string firstUntabled = FirstLists(out, "kFirstUntabled", lexer.byFirstUntabled_);
  std::string combined = "{}";
  // Without a combined automaton the flag below is false and its span stays "{}".
  if (lexer.combined_) {
    combined = Array(out, "SetState", "kCombined", lexer.combined_->States(),
                     [](const TokenAutomatonSet::State& s) {
                       return fmt::format("{{{}, {}, {}}}", Row(s.next), s.token, s.wide);
                     });
  }
  out += "\n}  // namespace\n\n";
  if (!names.TextName.empty()) {
    out += fmt::format("extern const std::string_view {} =\n    {};\n\n", names.TextName,
                       Literal(text));
  }
  // A const at namespace scope has internal linkage unless declared extern; constinit makes the
  // build fail if the object would need initialization at run time.
  out += fmt::format(
      "extern constinit const ::gq::parcel::LexerTables {} = {{\n    {}, {}, {},\n    {}, {},\n    "
      "{}, "
      "{}}};\n\n}}  // namespace {}\n",
      names.TablesName, patterns, tokens, rules, first, firstUntabled, lexer.combined_ != nullptr,
      combined, names.Namespace);
  return out;
}

}  // namespace gq::parcel
