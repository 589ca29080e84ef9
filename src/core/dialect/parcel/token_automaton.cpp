/*
 * Compiles a token expression into a table of states over the 128 ASCII bytes, and merges several
 * such tables into one. ExpressionReader parses the text into a Node tree, ProgramBuilder turns
 * the tree into a small program of instructions, and Build explores with ThreadLists which sets of
 * instructions can be alive together, giving each such set a state. Both Run methods then walk the
 * finished table a byte at a time from state 0, so a table must hold at least that state. AddAll
 * applies the same worklist idea to tuples of states from existing tables. Refusal is reported by
 * nullptr or false, and the caller falls back to another way of matching.
 */
#include "core/dialect/parcel/token_automaton.h"

#include <algorithm>
#include <bit>
#include <map>
#include <unordered_map>
#include <utility>

namespace gq::parcel {
namespace {

// Bounds that keep building cheap; an expression beyond them is left to RE2.
constexpr int kMaxDepth = 64;
// Applies to the numbers inside braces: x{64} is read, x{65} is refused. Counted repeats are
// expanded into copies of their body, so this limits one level of copying.
constexpr int kMaxCount = 64;
// Nested counts multiply, so the count limit alone is not enough: (x{64}){64} needs 4096 Set
// instructions beside the Match already in slot 0, and is refused.
constexpr size_t kMaxInstructions = 4096;
constexpr size_t kMaxStates = 1024;
constexpr size_t kMaxSetStates = 4096;
constexpr uint32_t kMaxRune = 0x10FFFF;

// The ASCII members of a character set, and whether it holds any character above U+007F.
struct ByteSet {
  // Bit c of low stands for characters 0 to 63, bit c - 64 of high for 64 to 127.
  uint64_t low = 0, high = 0;
  bool wide = false;
  // Expects c below 128. 'A' is 65, so it sets bit 1 of high.
  void Add(unsigned c) { (c < 64 ? low : high) |= uint64_t{1} << (c & 63); }
  bool Has(unsigned c) const { return ((c < 64 ? low : high) >> (c & 63)) & 1; }
};

using RuneRanges = std::vector<std::pair<uint32_t, uint32_t>>;

// RE2 folds case over whole orbits; the only characters above U+007F whose orbit reaches ASCII
// are KELVIN SIGN (k) and LONG S (s). A negated set is the complement of the folded one.
ByteSet MakeSet(const RuneRanges& ranges, bool fold, bool negate) {
  // The steps run in a fixed order: collect, fold, then negate. Negating before folding would turn
  // [^k] under "i" back into a set that holds k, because K would still be in the complement and
  // would fold to it.
  ByteSet set;
  bool wide = false;
  const auto holds = [&ranges](uint32_t c) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [c](const auto& r) { return r.first <= c && c <= r.second; });
  };
  for (const auto& [lo, hi] : ranges) {
    // The cap at 127 keeps Add within its two words; a range wholly above ASCII runs zero rounds
    // and just sets wide.
    for (uint32_t c = lo; c <= std::min<uint32_t>(hi, 127); ++c) set.Add(c);
    if (hi > 127) wide = true;
  }
  if (fold) {
    for (unsigned c = 'a'; c <= 'z'; ++c) {
      if (set.Has(c) || set.Has(c - 32)) set.Add(c), set.Add(c - 32);
    }
    if (holds(0x212A)) set.Add('k'), set.Add('K');
    if (holds(0x017F)) set.Add('s'), set.Add('S');
    // Runs after the additions above, so a plain k or s under folding also marks the set wide:
    // KELVIN SIGN or LONG S could then match it.
    if (set.Has('k') || set.Has('s')) wide = true;
  }
  // The complement is taken to reach above U+007F without checking. Where it does not, the cost is
  // an undecided match, not a wrong one.
  if (negate) {
    set.low = ~set.low;
    set.high = ~set.high;
    wide = true;
  }
  set.wide = wide;
  return set;
}

// One piece of the parsed expression. Set uses set, Cat and Alt use kids in order, and Repeat has
// its body in kids[0] and uses min, max and greedy. The order of the first two fields matters,
// since nodes are built as Node{kind, set}.
struct Node {
  enum Kind { Empty, Set, Cat, Alt, Repeat } kind = Empty;
  ByteSet set;
  std::vector<Node> kids;
  int min = 0, max = -1;  // -1: no upper bound
  bool greedy = true;
};

// Tells whether the piece can match the empty text. A Set takes one character, so it cannot; a
// Repeat can when zero rounds are allowed or its body can. Quantify uses this to refuse loops that
// might go round without advancing.
bool Nullable(const Node& n) {
  switch (n.kind) {
    case Node::Empty:
      return true;
    case Node::Set:
      return false;
    case Node::Cat:
      return std::all_of(n.kids.begin(), n.kids.end(), Nullable);
    case Node::Alt:
      return std::any_of(n.kids.begin(), n.kids.end(), Nullable);
    case Node::Repeat:
      return n.min == 0 || Nullable(n.kids[0]);
  }
  return true;
}

// Passed by reference through Alternation, Sequence and Atom, so a setting made midway also covers
// later branches of the same group: in a(?i)b|c both b and c are folded.
struct Flags {
  bool fold = false;
  bool dotNewline = false;
};

// A recursive-descent reader of the modelled syntax; ok_ turns false at anything else.
class ExpressionReader {
 public:
  explicit ExpressionReader(std::string_view text) : s_(text) {}

  // The final position check catches text left over, such as a stray ")", at which Alternation
  // stops without failing.
  bool Read(Node& out) {
    Flags flags;
    out = Alternation(flags);
    return ok_ && i_ == s_.size();
  }

 private:
  // Includes ok_, so after a failure the parsing loops stop and the recursion unwinds; the
  // half-built tree is dropped because Read returns false.
  bool More() const { return ok_ && i_ < s_.size(); }
  // Does no bounds check; callers make sure first that a character is left.
  char Peek() const { return s_[i_]; }
  void Fail() { ok_ = false; }

  // The order of kids is the order of preference, which Compile turns into Split priorities. A
  // single branch is returned without a wrapper.
  Node Alternation(Flags& flags) {
    Node alt{Node::Alt};
    alt.kids.push_back(Sequence(flags));
    while (More() && Peek() == '|') {
      ++i_;
      alt.kids.push_back(Sequence(flags));
    }
    if (alt.kids.size() == 1) return std::move(alt.kids[0]);
    return alt;
  }

  // Leaves "|" and ")" unread for Alternation and Group. No atoms at all, as in "()" or after the
  // bar in "a|", gives an Empty node.
  Node Sequence(Flags& flags) {
    Node cat{Node::Cat};
    while (More() && Peek() != '|' && Peek() != ')') {
      Node atom;
      if (!Atom(flags, atom)) continue;  // a flag setting, no atom
      Quantify(atom);
      cat.kids.push_back(std::move(atom));
    }
    if (cat.kids.size() == 1) return std::move(cat.kids[0]);
    if (cat.kids.empty()) return Node{Node::Empty};
    return cat;
  }

  // Wraps atom in a Repeat when a quantifier follows and leaves it alone otherwise. The bounds
  // come out as 0 and -1 for "*", 1 and -1 for "+", 0 and 1 for "?", 3 and 3 for "{3}", 2 and -1
  // for "{2,}".
  void Quantify(Node& atom) {
    if (!More()) return;
    int min = 0, max = -1;
    const char c = Peek();
    if (c == '*') {
      ++i_;
    } else if (c == '+') {
      min = 1, ++i_;
    } else if (c == '?') {
      max = 1, ++i_;
    } else if (c == '{') {
      ++i_;
      if (!Count(min)) return Fail();
      max = min;
      if (More() && Peek() == ',') {
        ++i_;
        max = -1;
        if (More() && Peek() != '}' && !Count(max)) return Fail();
      }
      // Refuses an unclosed "a{2" and a reversed "a{3,2}"; the test max >= 0 keeps the open bound
      // -1 from looking smaller than min.
      if (!More() || Peek() != '}' || (max >= 0 && max < min)) return Fail();
      ++i_;
    } else {
      return;
    }
    bool greedy = true;
    if (More() && Peek() == '?') greedy = false, ++i_;
    // A quantifier straight after another, as in "a**" or "a+?*", is refused; a single "?" was
    // already taken above as the lazy mark.
    if (More() && (Peek() == '*' || Peek() == '+' || Peek() == '?' || Peek() == '{')) return Fail();
    // Loops over what can match nothing follow rules of their own; RE2 keeps those.
    if (Nullable(atom) && !(min == 0 && max == 1)) return Fail();
    Node rep{Node::Repeat};
    rep.min = min, rep.max = max, rep.greedy = greedy;
    rep.kids.push_back(std::move(atom));
    atom = std::move(rep);
  }

  // The limit is tested after every digit, so out can reach at most 64 * 10 + 9 = 649 and cannot
  // overflow. False also when there is no digit, which refuses "{,3}".
  bool Count(int& out) {
    const size_t start = i_;
    out = 0;
    while (More() && Peek() >= '0' && Peek() <= '9') {
      out = out * 10 + (Peek() - '0');
      if (out > kMaxCount) return false;
      ++i_;
    }
    return i_ > start;
  }

  // False when the text was a flag setting such as "(?i)".
  bool Atom(Flags& flags, Node& out) {
    // A false result can also come from a failure. Sequence handles both alike: it goes on, and
    // its loop ends by itself when ok_ is off.
    const char c = Peek();
    switch (c) {
      case '(':
        return Group(flags, out);
      case '[':
        out = Class(flags);
        return true;
      case '.': {
        ++i_;
        RuneRanges all{{0, kMaxRune}};
        // Leaves out 10, the newline. Folding is passed as false since the set holds both cases of
        // each letter already.
        if (!flags.dotNewline) all = {{0, 9}, {11, kMaxRune}};
        out = Node{Node::Set, MakeSet(all, false, false)};
        return true;
      }
      case '\\': {
        RuneRanges ranges;
        bool negated = false;
        if (!Escape(ranges, negated)) Fail();
        out = Node{Node::Set, MakeSet(ranges, flags.fold, negated)};
        return true;
      }
      // Anchors are not modelled, and a quantifier here has no atom before it to repeat.
      case '^':
      case '$':
      case '*':
      case '+':
      case '?':
      case '{':
        Fail();
        return false;
      // Any other character is a literal, including "]" and "}" outside a class or count. "|" and
      // ")" do not get here because Sequence stops at them.
      default: {
        uint32_t rune = 0;
        if (!Rune(rune)) Fail();
        out = Node{Node::Set, MakeSet({{rune, rune}}, flags.fold, false)};
        return true;
      }
    }
  }

  bool Group(Flags& flags, Node& out) {
    ++i_;
    // Bounds the recursion of this reader, and with it the depth of the tree that Nullable and
    // Compile walk: 64 open groups pass, a 65th fails.
    if (++depth_ > kMaxDepth) {
      Fail();
      return false;
    }
    // A copy, so that settings made inside the group end at its closing parenthesis.
    Flags inner = flags;
    if (More() && Peek() == '?') {
      ++i_;
      if (More() && Peek() == 'P') {
        // (?P<name>...): a capture, which matching ignores.
        const size_t close = s_.find('>', i_);
        // i_ stands on "P" here; the next character must be "<" and a ">" must follow somewhere.
        // Reading goes on behind that ">".
        if (i_ + 1 >= s_.size() || s_[i_ + 1] != '<' || close == std::string_view::npos) {
          Fail();
          return false;
        }
        i_ = close + 1;
      } else {
        bool on = true;
        Flags set = flags;
        while (More() && Peek() != ')' && Peek() != ':') {
          const char f = Peek();
          // Letters after the minus switch flags off: (?i-s) sets fold and clears dotNewline. A
          // second minus finds on already false and ends in the failure branch.
          if (f == '-' && on) {
            on = false;
          } else if (f == 'i') {
            set.fold = on;
          } else if (f == 's') {
            set.dotNewline = on;
          } else {
            Fail();
            return false;
          }
          ++i_;
        }
        if (!More()) {
          Fail();
          return false;
        }
        if (Peek() == ')') {
          ++i_;
          // The setting closes its own parenthesis, so the depth is given back here and not at the
          // end of the function.
          --depth_;
          flags = set;  // holds to the end of the enclosing group
          return false;
        }
        ++i_;
        // The caller's flags stay untouched: in (?i:a)b the b keeps its case.
        inner = set;
      }
    }
    out = Alternation(inner);
    // Alternation stops at ")", at the end of the text or on failure; in the last two cases the
    // group is not closed.
    if (!More() || Peek() != ')') {
      Fail();
      return false;
    }
    ++i_;
    --depth_;
    return true;
  }

  // Collects ranges up to the closing bracket and leaves folding and negation to MakeSet, which
  // sees the class as a whole.
  Node Class(const Flags& flags) {
    ++i_;
    bool negated = false;
    if (More() && Peek() == '^') negated = true, ++i_;
    RuneRanges ranges;
    bool first = true;
    while (true) {
      if (!More()) {
        Fail();
        break;
      }
      const char c = Peek();
      // A "]" in first place is a member, also after "^": []a] holds "]" and "a". That is why
      // first stays true past the negation sign.
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      // Named classes such as [:alpha:] are not modelled.
      if (c == '[' && i_ + 1 < s_.size() && s_[i_ + 1] == ':') {
        Fail();
        break;
      }
      // A bare "-" is plain only first or last; elsewhere leave it to RE2.
      if (c == '-' && !first && !(i_ + 1 < s_.size() && s_[i_ + 1] == ']')) {
        Fail();
        break;
      }
      uint32_t lo = 0;
      if (!ClassRune(ranges, lo)) {
        // ClassRune returns false both on failure and after adding a whole class; ok_ tells the
        // two apart.
        if (!ok_) break;
        first = false;
        continue;  // a class such as \d was added
      }
      uint32_t hi = lo;
      // A minus followed by "]" is not a range but a literal, read in the next round, so [a-]
      // holds "a" and "-".
      if (More() && Peek() == '-' && i_ + 1 < s_.size() && s_[i_ + 1] != ']') {
        ++i_;
        // Refuses a class as upper end, as in [a-\d], and a reversed range such as [z-a].
        if (!ClassRune(ranges, hi) || hi < lo) {
          Fail();
          break;
        }
      }
      ranges.emplace_back(lo, hi);
      first = false;
    }
    return Node{Node::Set, MakeSet(ranges, flags.fold, negated)};
  }

  // One character of a class into rune; false (with ok_ kept) when an escape added a class.
  bool ClassRune(RuneRanges& ranges, uint32_t& rune) {
    if (Peek() != '\\') {
      if (!Rune(rune)) Fail();
      return ok_;
    }
    RuneRanges escaped;
    bool negated = false;
    // Ranges can only be added to the class here, and MakeSet complements the whole of it, so a
    // negated escape such as [\D] has no place to go.
    if (!Escape(escaped, negated) || negated) {
      Fail();
      return false;
    }
    // An escape like \t is one character and may start or end a range; \d, \s and \w are added
    // whole below.
    if (escaped.size() == 1 && escaped[0].first == escaped[0].second && !perlClass_) {
      rune = escaped[0].first;
      return true;
    }
    ranges.insert(ranges.end(), escaped.begin(), escaped.end());
    return false;
  }

  // A backslash escape: one character, or one of \d \s \w and their negations.
  bool Escape(RuneRanges& out, bool& negated) {
    // i_ stands on the backslash at entry. A false result means refusal, and the callers turn it
    // into Fail.
    perlClass_ = false;
    ++i_;
    if (!More()) return false;
    const char c = Peek();
    ++i_;
    const auto one = [&out](uint32_t r) {
      out = {{r, r}};
      return true;
    };
    switch (c) {
      case 'a':
        return one(7);
      case 'f':
        return one(12);
      case 't':
        return one(9);
      case 'n':
        return one(10);
      case 'r':
        return one(13);
      case 'v':
        return one(11);
      case 'd':
      case 'D':
        out = {{'0', '9'}};
        break;
      case 's':
      case 'S':
        // Characters 9, 10, 12, 13 and 32. Vertical tab, 11, is left out, as RE2 does for \s.
        out = {{'\t', '\n'}, {'\f', '\r'}, {' ', ' '}};
        break;
      case 'w':
      case 'W':
        out = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
        break;
      case 'x': {
        uint32_t value = 0;
        size_t digits = 0;
        const bool braced = More() && Peek() == '{';
        if (braced) ++i_;
        // Without braces exactly two digits are read, as in \x60; with braces reading goes on to
        // the first character that is no hex digit, which must be "}".
        while (More() && (braced || digits < 2)) {
          const char h = Peek();
          int v = -1;
          if (h >= '0' && h <= '9') v = h - '0';
          if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
          if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
          if (v < 0) break;
          value = value * 16 + static_cast<uint32_t>(v);
          // value is at most 0x10FFFF before each multiplication by 16, so the 32-bit arithmetic
          // cannot overflow.
          if (++digits > 8 || value > kMaxRune) return false;
          ++i_;
        }
        if (braced) {
          if (!More() || Peek() != '}' || digits == 0) return false;
          ++i_;
        } else if (digits != 2) {
          return false;
        }
        return one(value);
      }
      default: {
        const auto u = static_cast<unsigned char>(c);
        const bool word =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        // Escaped ASCII punctuation stands for itself. Letters, digits and "_" not handled above,
        // as in \b, \pL or \1, are refused because they could carry a special meaning.
        if (u >= 0x80 || word) return false;
        return one(u);
      }
    }
    // Reached by \d, \s, \w and their negations alone; the other cases have returned. out holds
    // the plain class, and the caller applies negated.
    perlClass_ = true;
    negated = c == 'D' || c == 'S' || c == 'W';
    return true;
  }

  // Decodes one UTF-8 character and advances i_ only once all its bytes are checked. For C3 A9 the
  // lead byte gives 3, and 3 << 6 | 0x29 is U+00E9.
  bool Rune(uint32_t& rune) {
    const auto b = static_cast<unsigned char>(s_[i_]);
    size_t n = 1;
    if (b < 0x80) {
      rune = b;
    } else if ((b & 0xE0) == 0xC0) {
      rune = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      rune = b & 0x0F, n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      rune = b & 0x07, n = 4;
    } else {
      return false;
    }
    if (i_ + n > s_.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s_[i_ + k]);
      if ((t & 0xC0) != 0x80) return false;
      rune = rune << 6 | (t & 0x3F);
    }
    i_ += n;
    return rune <= kMaxRune;
  }

  std::string_view s_;
  size_t i_ = 0;
  int depth_ = 0;
  bool ok_ = true;
  bool perlClass_ = false;
};

// Set takes a byte in its set and continues at x; Split and Jump take no byte. Match ends a thread
// and uses neither target.
struct Inst {
  enum Op { Match, Set, Split, Jump } op = Match;
  ByteSet set;
  int32_t x = -1, y = -1;  // Split prefers x
};

// Thompson construction, built back to front so that each piece knows where it continues.
class ProgramBuilder {
 public:
  std::vector<Inst> prog{Inst{}};  // 0: Match
  bool ok = true;

  // Returns the index at which the piece starts when next is what follows it. For "ab" after Match
  // at 0, b becomes 1 and leads to 0, a becomes 2 and leads to 1, and the entry is 2.
  int32_t Compile(const Node& n, int32_t next) {
    if (!ok) return 0;
    switch (n.kind) {
      case Node::Empty:
        return next;
      case Node::Set:
        return Emit(Inst{Inst::Set, n.set, next});
      case Node::Cat:
        for (auto it = n.kids.rbegin(); it != n.kids.rend(); ++it) next = Compile(*it, next);
        return next;
      case Node::Alt: {
        // Starts with the last branch and puts a Split before it for each earlier one, so a|b|c
        // tries a, then b, then c.
        int32_t entry = Compile(n.kids.back(), next);
        for (size_t k = n.kids.size() - 1; k-- > 0;)
          entry = Split(Compile(n.kids[k], next), entry, true);
        return entry;
      }
      case Node::Repeat: {
        const Node& body = n.kids[0];
        int32_t tail = next;
        if (n.max < 0) {
          // The Split is emitted before its body because the body must lead back to it; its
          // targets are filled in once the body's entry is known.
          const int32_t loop = Emit(Inst{Inst::Split});
          const int32_t entry = Compile(body, loop);
          // After a refused Emit, loop may be 0, and writing its targets would change the Match
          // instruction.
          if (!ok) return 0;
          prog[loop].x = n.greedy ? entry : next;
          prog[loop].y = n.greedy ? next : entry;
          tail = loop;
        } else {
          // x{0,3} is (x(x(x)?)?)?: each level skips straight to what follows.
          for (int k = 0; k < n.max - n.min; ++k) tail = Split(Compile(body, tail), next, n.greedy);
        }
        // Puts the required copies in front of the optional part: x{2,} becomes x, x and then the
        // loop.
        for (int k = 0; k < n.min; ++k) tail = Compile(body, tail);
        return tail;
      }
    }
    return next;
  }

 private:
  // Returns 0 when the program is full. That is a valid index, so callers can carry on until they
  // see ok.
  int32_t Emit(Inst inst) {
    if (prog.size() >= kMaxInstructions) {
      ok = false;
      return 0;
    }
    prog.push_back(inst);
    return static_cast<int32_t>(prog.size() - 1);
  }
  int32_t Split(int32_t enter, int32_t skip, bool greedy) {
    Inst s{Inst::Split};
    s.x = greedy ? enter : skip;
    s.y = greedy ? skip : enter;
    return Emit(s);
  }
};

// The threads of one position in priority order, as RE2's leftmost-first search keeps them:
// threads below one that reached Match are dropped.
class ThreadLists {
 public:
  // seen_ stores the mark of the last round that visited an instruction, so Begin forgets all
  // visits by raising one number. Both start at 0, so Begin must run before the first Follow.
  explicit ThreadLists(const std::vector<Inst>& prog) : prog_(prog), seen_(prog.size(), 0) {}

  void Begin() { ++mark_; }

  // Adds the Set instructions reachable from pc without taking a byte; true once Match is met.
  bool Follow(int32_t pc, std::vector<int32_t>& list) {
    stack_.assign(1, pc);
    while (!stack_.empty()) {
      const int32_t p = stack_.back();
      stack_.pop_back();
      // An instruction reached twice in a round keeps its first, higher place in the list; this
      // also ends cycles.
      if (seen_[static_cast<size_t>(p)] == mark_) continue;
      seen_[static_cast<size_t>(p)] = mark_;
      const Inst& inst = prog_[static_cast<size_t>(p)];
      switch (inst.op) {
        case Inst::Match:
          // Leaves the rest of the stack unexplored, since those threads rank below the match.
          return true;
        case Inst::Set:
          list.push_back(p);
          break;
        case Inst::Split:
          // x is pushed last so that it is popped first; its whole subtree is listed before that
          // of y.
          stack_.push_back(inst.y), stack_.push_back(inst.x);
          break;
        case Inst::Jump:
          stack_.push_back(inst.x);
          break;
      }
    }
    return false;
  }

 private:
  const std::vector<Inst>& prog_;
  std::vector<uint32_t> seen_;
  std::vector<int32_t> stack_;
  uint32_t mark_ = 0;
};

}  // namespace

// Builds states by a worklist: state 0 is what the entry reaches without a byte, and each pending
// state is then tried on the 128 ASCII bytes, which may append further states.
std::unique_ptr<TokenAutomaton> TokenAutomaton::Build(std::string_view expression) {
  Node root;
  if (!ExpressionReader(expression).Read(root)) return nullptr;
  ProgramBuilder builder;
  const int32_t entry = builder.Compile(root, 0);
  if (!builder.ok) return nullptr;
  const std::vector<Inst>& prog = builder.prog;

  using Key = std::pair<std::vector<int32_t>, bool>;
  // The list is compared in order, because the same threads in another priority order can prefer
  // another match.
  std::map<Key, int32_t> ids;
  std::vector<const Key*> pending;  // by state; map keys stay put
  auto result = std::unique_ptr<TokenAutomaton>(new TokenAutomaton());
  auto& states = result->owned_;
  const auto intern = [&](Key key) -> int32_t {
    // No thread and no match is the dead end -1. No thread but a match is a real state, from which
    // every byte leads to -1.
    if (key.first.empty() && !key.second) return -1;
    const auto found = ids.find(key);
    if (found != ids.end()) return found->second;
    const auto id = static_cast<int32_t>(states.size());
    State& state = states.emplace_back();
    state.next.fill(-1);
    state.match = key.second;
    for (const int32_t p : key.first)
      state.wide = state.wide || prog[static_cast<size_t>(p)].set.wide;
    // Pushed in step with states, so pending[id] describes states[id].
    pending.push_back(&ids.emplace(std::move(key), id).first->first);
    return id;
  };

  ThreadLists threads(prog);
  Key start;
  threads.Begin();
  start.second = threads.Follow(entry, start.first);
  // Run reads state 0 without a check, so the table must have one in either case.
  if (intern(start) != 0) {
    // The expression matches nothing at all.
    State none;
    none.next.fill(-1);
    states.push_back(none);
  }
  for (size_t done = 0; done < pending.size(); ++done) {
    // One round can add up to 128 states, so the count may pass the limit briefly; each added
    // state gets a round of its own, and the check there catches it.
    if (states.size() > kMaxStates) return nullptr;
    const std::vector<int32_t>& list = pending[done]->first;
    // Bytes that the same threads take lead to the same state; most bytes are taken by none.
    // The threads taking each byte, gathered from each thread's set of bytes.
    const bool memo = list.size() <= 64;
    // Bit k of takersOf[b] is set when the k-th thread takes byte b, which is why this shortcut
    // needs at most 64 threads.
    std::array<uint64_t, 128> takersOf{};
    for (size_t k = 0; memo && k < list.size(); ++k) {
      const ByteSet& set = prog[static_cast<size_t>(list[k])].set;
      // bits & (bits - 1) clears the lowest set bit, so the loop visits the members of the set and
      // skips the gaps.
      for (uint64_t bits = set.low; bits != 0; bits &= bits - 1) {
        takersOf[std::countr_zero(bits)] |= uint64_t{1} << k;
      }
      for (uint64_t bits = set.high; bits != 0; bits &= bits - 1) {
        takersOf[64 + std::countr_zero(bits)] |= uint64_t{1} << k;
      }
    }
    std::vector<std::pair<uint64_t, int32_t>> byTakers;
    for (unsigned b = 0; b < 128; ++b) {
      const uint64_t takers = takersOf[b];
      const auto known = std::find_if(byTakers.begin(), byTakers.end(),
                                      [takers](const auto& e) { return e.first == takers; });
      // With more than 64 threads takersOf stays zero and says nothing, so each byte is worked out
      // separately.
      if (memo && known != byTakers.end()) {
        states[done].next[b] = known->second;
        continue;
      }
      Key next;
      threads.Begin();
      // Goes from the highest priority down and stops at the first match. For a|ab, byte a meets
      // Match in the first thread and drops the second, so "ab" matches with length 1; for ab|a
      // the thread waiting for b ranks first and survives, giving 2.
      for (const int32_t p : list) {
        const Inst& inst = prog[static_cast<size_t>(p)];
        if (inst.set.Has(b) && threads.Follow(inst.x, next.first)) {
          next.second = true;
          break;
        }
      }
      const int32_t id = intern(std::move(next));
      // Indexed afresh after intern, which may have moved the states while growing the vector.
      states[done].next[b] = id;
      if (memo) byTakers.emplace_back(takers, id);
    }
  }
  // The view is taken after the last growth of owned_, which could otherwise leave it pointing at
  // old storage.
  result->states_ = states;
  return result;
}

std::unique_ptr<TokenAutomaton> TokenAutomaton::FromStates(std::span<const State> states) {
  auto result = std::unique_ptr<TokenAutomaton>(new TokenAutomaton());
  result->states_ = states;
  return result;
}

// Leaves length untouched unless the outcome is Match. last is -1 for no match so far and 0 for an
// empty one.
TokenAutomaton::Outcome TokenAutomaton::Run(std::string_view rest, size_t& length) const {
  int32_t s = 0;
  ptrdiff_t last = states_[0].match ? 0 : -1;
  for (size_t i = 0; i < rest.size(); ++i) {
    const auto b = static_cast<unsigned char>(rest[i]);
    const State& state = states_[static_cast<size_t>(s)];
    if (b >= 0x80) {
      // Undecided even if a match was already seen, because the wide character might extend it. In
      // a state that is not wide no thread can take the byte, so the match so far stands.
      if (state.wide) return Outcome::Undecided;
      break;
    }
    s = state.next[b];
    if (s < 0) break;
    // A later match replaces an earlier one: Build dropped the threads below each match, so
    // whatever goes on is preferred to it.
    if (states_[static_cast<size_t>(s)].match) last = static_cast<ptrdiff_t>(i + 1);
  }
  if (last < 0) return Outcome::None;
  length = static_cast<size_t>(last);
  return Outcome::Match;
}

// Says nothing about an empty match: for a* the byte b gives false although a* matches the empty
// text before it.
bool TokenAutomaton::MayStartWith(unsigned char byte) const {
  return byte < 0x80 ? states_[0].next[byte] >= 0 : states_[0].wide;
}

// An empty set still has a state 0, without token or transitions, so Run gives None and AddAll can
// treat the set as an ordinary component.
TokenAutomatonSet::TokenAutomatonSet() {
  State none;
  none.next.fill(-1);
  owned_.push_back(none);
  states_ = owned_;
}

TokenAutomatonSet::TokenAutomatonSet(std::span<const State> states) : states_(states) {}

// member may live on the stack, since AddAll copies numbers into the new states and keeps no
// pointer to the member or its table.
bool TokenAutomatonSet::Add(const TokenAutomaton& automaton, uint32_t index) {
  const Member member{&automaton, index};
  return AddAll(std::span(&member, 1));
}

bool TokenAutomatonSet::AddAll(std::span<const Member> members) {
  if (members.empty()) return true;
  // Component 0 is the set so far, component k the k-th member. A new state is the list of its
  // live components with their states, in component order, packed as component << 32 | state.
  using Key = std::vector<uint64_t>;
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept {
      uint64_t h = key.size();
      for (const uint64_t part : key) h = (h ^ part) * 0x9E3779B97F4A7C15ull;
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<Key, int32_t, KeyHash> ids;
  std::vector<const Key*> keys;  // by state; map keys stay put
  std::vector<State> states;
  states.reserve(64);
  // Gives the 128 transitions of one component's state. Component 0 is read from states_, so the
  // old table has to stay in place until the new one is finished.
  const auto row = [&](uint64_t part) -> const int32_t* {
    const auto component = static_cast<size_t>(part >> 32);
    const auto state = static_cast<size_t>(part & 0xFFFFFFFFu);
    return component == 0 ? states_[state].next.data()
                          : members[component - 1].Automaton->states_[state].next.data();
  };
  const auto intern = [&](const Key& key) -> int32_t {
    if (key.empty()) return -1;
    const auto [it, added] = ids.try_emplace(key, static_cast<int32_t>(states.size()));
    if (!added) return it->second;
    State& state = states.emplace_back();
    state.next.fill(-1);
    // Indices grow with the components, so the first token found is the earliest.
    for (const uint64_t part : key) {
      const auto component = static_cast<size_t>(part >> 32);
      const auto at = static_cast<size_t>(part & 0xFFFFFFFFu);
      if (component == 0) {
        const State& old = states_[at];
        // A token already found stays, so the lowest index ending at this state wins the tie.
        if (state.token < 0) state.token = old.token;
        state.wide = state.wide || old.wide;
      } else {
        const Member& m = members[component - 1];
        const TokenAutomaton::State& added = m.Automaton->states_[at];
        // Token is 64 bits wide so that the full range of a 32-bit index fits beside -1.
        if (state.token < 0 && added.match) state.token = int64_t{m.Index};
        state.wide = state.wide || added.wide;
      }
    }
    keys.push_back(&it->first);
    return it->second;
  };
  Key start;
  // Each component starts in its own state 0, so the low half of each part is 0. The resulting key
  // becomes state 0 of the new table.
  for (uint64_t component = 0; component <= members.size(); ++component)
    start.push_back(component << 32);
  intern(start);
  Key step, last;
  std::vector<const int32_t*> rows;
  for (size_t done = 0; done < keys.size(); ++done) {
    // Nothing of the set has been changed yet, so returning here leaves it as it was.
    if (states.size() > kMaxSetStates) return false;
    const Key& key = *keys[done];
    rows.clear();
    for (const uint64_t part : key) rows.push_back(row(part));
    int32_t lastId = -1;
    for (unsigned b = 0; b < 128; ++b) {
      step.clear();
      for (size_t k = 0; k < key.size(); ++k) {
        const int32_t to = rows[k][b];
        // Replaces the state half and keeps the component half: component 2 going from state 5 to
        // 7 turns 2 << 32 | 5 into 2 << 32 | 7. Components without a transition drop out, and the
        // order of the others is kept.
        if (to >= 0) step.push_back((key[k] & ~uint64_t{0xFFFFFFFFu}) | static_cast<uint32_t>(to));
      }
      // Neighbouring bytes mostly lead to the same components; they share the lookup.
      if (b == 0 || step != last) {
        // Byte 0 always looks up, because last may still hold the final step of the previous state
        // while lastId was reset.
        lastId = intern(step);
        last.swap(step);
      }
      states[done].next[b] = lastId;
    }
  }
  // The old table was read up to this point and may be owned_ itself, so it is replaced last and
  // the view is set again.
  owned_ = std::move(states);
  states_ = owned_;
  return true;
}

// With "<|>|==" as token 0 and "<=|>=|<>" as token 1, the text "<=" gives token 0 at end 1, then
// token 1 at end 2, and the result is token 1 with length 2.
TokenAutomaton::Outcome TokenAutomatonSet::Run(std::string_view rest, size_t& length,
                                               uint32_t& token) const {
  int32_t s = 0;
  // A token that matches the empty text counts from the start, with end 0.
  int64_t best = states_[0].token;
  size_t end = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    const auto b = static_cast<unsigned char>(rest[i]);
    const State& state = states_[static_cast<size_t>(s)];
    if (b >= 0x80) {
      if (state.wide) return TokenAutomaton::Outcome::Undecided;
      break;
    }
    s = state.next[b];
    if (s < 0) break;
    // A later end is a longer match; at one end the earliest token is kept in the state.
    if (const int64_t t = states_[static_cast<size_t>(s)].token; t >= 0) best = t, end = i + 1;
  }
  if (best < 0) return TokenAutomaton::Outcome::None;
  length = end;
  token = static_cast<uint32_t>(best);
  return TokenAutomaton::Outcome::Match;
}

}  // namespace gq::parcel
