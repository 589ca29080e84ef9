#pragma once
// Token: the one value that the interpreter, the dialects and the primitives pass around.
//
// A token is a heap record shared by reference (TokenPtr; an absent token is nullptr) and carries
// no lock. Every conversion, comparison and match below is const, so one token may be read by
// several threads at once; the one write a read makes is a number's text, which the number
// constructors leave to be written from FloatVal when first read (TokenText::SetNumber), safely for
// readers. Whoever wants to change a token that others may be reading makes a Copy first.
//
// A token's kind and text are fixed once it is made: changing them means making a new token (Copy
// or NewToken); NewNumberTokenIn rewrites a number token in place only when nothing else holds it.
// INTEGER, NUMBER and BOOLEAN tokens made by NewToken, NewNumberToken or Copy get
// their exact value (FloatVal) and their numeric value computed once, so their conversions are
// loads; a token put together field by field computes them from the text on each call. Whoever
// changes the FloatVal of a number token sets its Content too (a text left to be written would
// follow the new value).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "core/decimal/decimal.h"
#include "core/types/token_text.h"
#include "core/types/token_type.h"

namespace gq::logo {
struct CommandSpec;
}  // namespace gq::logo

namespace gq::types {

class LogoProc;
class LogoVarTable;
class TokenList;
class TokenTable;
struct Token;

using TokenPtr = std::shared_ptr<Token>;
using TokenListPtr = std::shared_ptr<TokenList>;
using TokenTablePtr = std::shared_ptr<TokenTable>;

// A resolved primitive held as a plain pointer. The spec it is set from is kept alive for the rest
// of the process, so a token may outlive the table that resolved it.
class SpecRef {
 public:
  SpecRef() noexcept = default;
  SpecRef(std::nullptr_t) noexcept {}  // NOLINT: reads as an absent spec
  SpecRef& operator=(const std::shared_ptr<const logo::CommandSpec>& spec) {
    spec_ = spec ? Keep(spec) : nullptr;
    return *this;
  }
  SpecRef& operator=(std::nullptr_t) noexcept {
    spec_ = nullptr;
    return *this;
  }
  const logo::CommandSpec* get() const noexcept { return spec_; }
  const logo::CommandSpec* operator->() const noexcept { return spec_; }
  const logo::CommandSpec& operator*() const noexcept { return *spec_; }
  explicit operator bool() const noexcept { return spec_ != nullptr; }
  friend bool operator==(const SpecRef& a, std::nullptr_t) noexcept { return !a.spec_; }

 private:
  // The spec's address, once it is kept.
  static const logo::CommandSpec* Keep(const std::shared_ptr<const logo::CommandSpec>& spec);
  const logo::CommandSpec* spec_ = nullptr;
};

struct Token {
  // Every field has its initial value below; a constructor of its own spares the whole record
  // being zeroed first.
  Token() noexcept {}

  // The fields every step reads come first, with the flags packed beside the kind.
  TokenText Content;
  TokenType Type = TokenType::INVALID;
  bool IsPropList = false;  // the variable holding this token is a property list
  bool Hidden = false;
  bool NoExec = false;      // not copied by Copy
  bool Executable = false;  // a LIST result that the show command evaluates before printing
  // A word of a list literal typed without blanks that, run, reads as several (Pieces).
  bool HasPieces = false;
  // The numeric part of the text as a float, set by the constructors for INTEGER, NUMBER and
  // BOOLEAN tokens (NumericCached then); for a number whose float takes more than an operation to
  // work out, a mark that the float is FloatVal's, worked out when read. Read through AsFloat.
  bool NumericCached = false;
  double NumericCache = 0;
  TokenListPtr List;          // the items of a LIST and of other list-like kinds
  decimal::Decimal FloatVal;  // the value of INTEGER and NUMBER tokens
  int64_t Order = 0;          // not copied by Copy
  SpecRef ResolvedF;          // FUNCTION: the resolved primitive

  // The fields few tokens set, each read as its default while the token has no side record.
  const std::string& WSPrefix() const { return rare_ ? rare_->WSPrefix : kNoRare.WSPrefix; }
  const std::string& WSSuffix() const { return rare_ ? rare_->WSSuffix : kNoRare.WSSuffix; }
  int64_t Offset() const { return rare_ ? rare_->Offset : 0; }
  const std::shared_ptr<LogoProc>& ResolvedP() const {
    return rare_ ? rare_->ResolvedP : kNoRare.ResolvedP;
  }
  const std::shared_ptr<LogoVarTable>& TableRef() const {
    return rare_ ? rare_->TableRef : kNoRare.TableRef;
  }
  const TokenTablePtr& TableData() const { return rare_ ? rare_->TableData : kNoRare.TableData; }
  // The words a word of a list literal stands for when the list is run ("3+4": 3, + and 4), or
  // null; a word whose text is no longer the one they were read from has none.
  const TokenListPtr& Pieces() const;

  // Setting a field to its default on a token without a side record makes none.
  void SetWSPrefix(std::string_view text);
  void SetWSSuffix(std::string_view text);
  void AppendWSSuffix(std::string_view text);
  void SetOffset(int64_t line);
  void SetResolvedP(std::shared_ptr<LogoProc> proc);
  void SetTableRef(std::shared_ptr<LogoVarTable> table);
  void SetTableData(TokenTablePtr grid);
  // Sets HasPieces and Pieces for the word's present text.
  void SetPieces(TokenListPtr pieces);

  // Conversions by kind. Text that is not a number converts to 0; nothing here fails.
  int64_t AsInteger() const;
  double AsFloat() const;
  double AsExtended() const;
  double AsNumeric() const;
  double AsNumeric64() const;
  bool AsBool() const;
  decimal::Decimal AsDecimal() const { return FloatVal; }
  std::string AsString() const;

  // Compares Content only, folding case while settings::CaseInsensitiveCompare is on.
  bool Equals(const Token& other) const;

  bool IsIn(std::initializer_list<TokenType> kinds) const;
  bool IsType(std::initializer_list<TokenType> kinds) const { return IsIn(kinds); }
  bool IsNotIn(std::initializer_list<TokenType> kinds) const { return !IsIn(kinds); }
  // BOOLEAN, INTEGER or NUMBER.
  bool IsNumeric() const;

  // The text's length in characters (a byte that starts no well-formed sequence counts as one)
  // and whether every byte is ASCII: worked out once and kept with the text, which a copy shares.
  struct WordShape {
    int64_t Chars = 0;
    bool Ascii = true;
  };
  WordShape Shape() const {
    const TokenText::Shape shape = Content.GetShape();
    return WordShape{shape.Chars, shape.Ascii};
  }
  // After bytes were written in place through Content.WritableData.
  void NoteContentChanged() { Content.ForgetShape(); }

 private:
  struct RareFields {
    std::string WSPrefix;  // white space around the token in its source, for listings
    std::string WSSuffix;
    int64_t Offset = 0;  // source line of the token within its parsed procedure line
    std::shared_ptr<LogoProc> ResolvedP;  // DYNAMICKEYWORD, DYNAMICFUNCTION: the resolved procedure
    std::shared_ptr<LogoVarTable> TableRef;  // VARPOINTER: the table reads and writes go to
    TokenTablePtr TableData;                 // TABLE: the grid
    TokenListPtr Pieces;                     // HasPieces: the words run in place of this one
    std::string PiecesOf;                    // the text they were read from
  };
  // Clang cannot run libstdc++ 12's std::string constructor at compile time: there the record is
  // made at start-up like other statics.
#if defined(__clang__)
  static const RareFields kNoRare;
#else
  static constinit const RareFields kNoRare;
#endif

  // The side record, made or unshared before a write.
  RareFields& WritableRare();

  // Whether a number result may be written into this record, which nothing else holds.
  bool ReusableForNumber() const;
  friend TokenPtr NewNumberTokenIn(TokenPtr spare, TokenType kind, const decimal::Decimal& value);
  friend TokenPtr NewWholeNumberTokenIn(TokenPtr spare, TokenType kind, int64_t value);
  friend void WriteWholeNumberInto(TokenPtr& slot, TokenType kind, int64_t value);
  friend bool PlainWholeNumber(const Token& token, TokenType& kind, int64_t& value);
  friend TokenPtr TakeSoleList(TokenPtr& slot);
  friend TokenPtr CopyPlainNumber(const Token& token);
  friend bool CopiesAsItself(const Token& token);

  // A counted reference to a side record, one word wide.
  class RareRef {
   public:
    RareRef() noexcept = default;
    RareRef(const RareRef& other) noexcept : box_(other.box_) {
      if (box_) box_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    RareRef(RareRef&& other) noexcept : box_(other.box_) { other.box_ = nullptr; }
    RareRef& operator=(const RareRef& other) noexcept {
      RareRef(other).Swap(*this);
      return *this;
    }
    RareRef& operator=(RareRef&& other) noexcept {
      RareRef(std::move(other)).Swap(*this);
      return *this;
    }
    ~RareRef() {
      if (box_) Release(box_);
    }
    // A new record, a copy of fields.
    static RareRef Make(const RareFields& fields);
    explicit operator bool() const noexcept { return box_ != nullptr; }
    RareFields* operator->() const noexcept { return &box_->fields; }
    RareFields& operator*() const noexcept { return box_->fields; }
    const void* get() const noexcept { return box_; }
    // Whether no other token holds the record.
    bool Sole() const noexcept { return box_->refs.load(std::memory_order_acquire) == 1; }
    void Swap(RareRef& other) noexcept { std::swap(box_, other.box_); }

   private:
    struct Box {
      std::atomic<uint32_t> refs{1};
      RareFields fields;
    };
    static void Release(Box* box) noexcept;
    Box* box_ = nullptr;
  };

  // Shared by the copies of a token, so copying one costs a count; a record held by more than one
  // token is never written (WritableRare clones it first).
  RareRef rare_;
};

// A new token of the kind and text. BOOLEAN text becomes "TRUE" (from 1, on, yes, true in any case)
// or "FALSE"; INTEGER and NUMBER turn empty text into "0" and parse the text into FloatVal (0 when
// it does not parse; the text itself is kept).
TokenPtr NewToken(TokenType kind, std::string_view text);

// NewToken(BOOLEAN, value ? "1" : "0") without reading the text.
TokenPtr NewBoolToken(bool value);

// A new INTEGER (for a whole value) or NUMBER token holding the value, its text the value's plain
// notation (empty for a value too long to write).
TokenPtr NewNumberToken(const decimal::Decimal& value);
// The same with the kind given (INTEGER or NUMBER).
TokenPtr NewNumberToken(TokenType kind, const decimal::Decimal& value);
// NewNumberToken(kind, Decimal(value)).
TokenPtr NewWholeNumberToken(TokenType kind, int64_t value);
// NewNumberToken(kind, value), made in the record of spare when nothing else holds spare and it is
// a number token of no other fields (no list, resolved primitive or side record, default flags
// and Order); else in a new record, spare being dropped. For results that replace an operand.
TokenPtr NewNumberTokenIn(TokenPtr spare, TokenType kind, const decimal::Decimal& value);
// NewWholeNumberToken(kind, value), in spare's record by the same rule as NewNumberTokenIn.
TokenPtr NewWholeNumberTokenIn(TokenPtr spare, TokenType kind, int64_t value);
// slot = NewWholeNumberTokenIn(slot, kind, value), without the token passed in and out.
void WriteWholeNumberInto(TokenPtr& slot, TokenType kind, int64_t value);

// The LIST token in slot, taken out of it, when the slot's reference is the only one to the token
// and to its list, and both are as NewListToken makes them of the token's text and the list's items
// (no other fields or flags; an open list without memos): a result that replaces the slot's list
// with another of the same text may change the items in place. Null, with slot unchanged,
// otherwise.
TokenPtr TakeSoleList(TokenPtr& slot);

// Whether NewWholeNumberToken(kind, value) makes a token that reads, prints and converts as this
// one does: a whole number within 64 bits, of no other fields, whose text is its value's own (not
// a typed form such as 010). True with its kind and value; a holder may keep those instead.
bool PlainWholeNumber(const Token& token, TokenType& kind, int64_t& value);

// How many times a long text has been looked through for its shape, in the whole process.
uint64_t WordShapeScans();

// The one token that empty-list peeks give: INVALID with empty text. It is shared, so nobody
// changes it.
const TokenPtr& BlankToken();

// A new token with the kind, text and fields of the source; the sub-list is copied deeply (at any
// depth, without recursion), the
// decimal value, resolved references and tables are shared; Order and NoExec start fresh. An absent
// source gives an IDENTIFIER with empty text.
TokenPtr Copy(const TokenPtr& token);
// Whether Copy of the token gives a record like it in every field: a number token of no other
// fields whose text is written from its value. A reader that only needs the value may then share
// the token itself.
bool CopiesAsItself(const Token& token);

// As Copy, but the new token shares the source's sub-list instead of copying it; for holders that
// never change the list in place (a change of a shared list makes a Copy first).
TokenPtr CopySharingList(const TokenPtr& token);

// The conversions for a token that may be absent (0, false or empty text then).
int64_t AsInteger(const TokenPtr& token);
double AsFloat(const TokenPtr& token);
double AsExtended(const TokenPtr& token);
double AsNumeric(const TokenPtr& token);
double AsNumeric64(const TokenPtr& token);
bool AsBool(const TokenPtr& token);
// The truth of a condition: a word that spells true or false, in any letter case, is that
// boolean; a number, or any other word by its number part, is true unless it rounds down to 0; a
// list and an absent token are false.
bool ConditionTruth(const TokenPtr& token);
decimal::Decimal AsDecimal(const TokenPtr& token);
std::string AsString(const TokenPtr& token);
bool IsNumeric(const TokenPtr& token);

// Token::Equals where an absent token counts as one with empty text.
bool Equals(const TokenPtr& token, const TokenPtr& other);

// A new LIST token with the source's text whose new open list holds the source list's items from
// start up to but not including end (the same references). start is raised to 0 and end lowered to
// the size; a range that then ends before it starts, a token without a list and an absent token
// give an empty list.
TokenPtr SubListAsToken(const TokenPtr& token, int64_t start, int64_t end);

// For a token without a list: whether the regular expression finds a match anywhere in its text,
// inverted when invert is set. For a token with a list: whether any item matches by the same rule,
// recursively. An invalid pattern matches nothing, whatever invert says.
bool Match(const TokenPtr& token, std::string_view pattern, bool invert);

// The token as a record with field names, for tracing.
std::string DebugString(const TokenPtr& token);

}  // namespace gq::types
