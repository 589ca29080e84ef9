#include "core/dialect/logo/exec/logo_grammar.h"

namespace gq::logo {

// Order matters: on matches of equal length the earlier token line wins. Every character past
// ASCII is a word character; those the graphics token holds (U+00A0 and Cyrillic) are left out of
// the identifier and symbols tokens, so a word of them alone stays a graphics token.
const std::string_view logoSpec = R"GQ(pattern BACKTICK [`]

pattern DIGIT [0-9]
pattern HEXDIGIT [A-Fa-f]|{DIGIT}
pattern ALPHA [A-Za-z\x{a1}-\x{3ff}\x{500}-\x{10ffff}]
pattern JOIN [._@?,*]
pattern IDENTIFIER ({ALPHA}|{BACKTICK})({DIGIT}|{ALPHA}|{JOIN}|{BACKTICK})*
pattern WHITESPACE [ \t\r\n]+
pattern INTEGER [-]?{DIGIT}+
pattern FLOAT [-]?({DIGIT}*[.]{DIGIT}+([eE][+-]?{DIGIT}+)?|{DIGIT}+[eE][+-]?{DIGIT}+)
pattern STRING (\\.|[a-zA-Z0-9_/.,;"'!><?*#\-+\\%^~:]|{BACKTICK})+
pattern HEXNUM [$]{HEXDIGIT}+
pattern BLOCKSTART \[
pattern BLOCKEND \]
pattern LPAREN \(
pattern RPAREN \)
pattern MULDIV [*/]
pattern ADDSUB [-+]
pattern MODOPS %|\^|~
pattern BOOLOP and|or|not
pattern COMPARE <|>|==
pattern EQUALTO <=|>=|<>|!=
pattern ESCAPECHAR \\.
#token escapedchar \\.
token whitespace {WHITESPACE}
token identifier [-]?{IDENTIFIER}
token rblockbeg \-\{
token rblockend \}\-
token blockbeg \[
token blockend \]
token listbeg \(
token listend \)
token eblockbeg \{
token eblockend \}
token string ["](({BACKTICK})|(\\.)|([a-zA-Z0-9_/.,;"'!><?*#\-+\%\^\~:])|([\x{a0}-\x{10ffff}]))*
token hardassign [:][=]
token int {INTEGER}
token hex {HEXNUM}
token float {FLOAT}
token varref [-]?[:]{IDENTIFIER}
token muldiv {MULDIV}
token addsub {ADDSUB}
token modops {MODOPS}
token comment [;].*
token comparison {COMPARE}
token equalto {EQUALTO}
token longstring [|][^|]*[|]
token assign [=]
token symbols [-]?[a-zA-Z0-9!@#$&:.,?'"_|\\\x{a1}-\x{3ff}\x{500}-\x{10ffff}]+
token backquote \x60
token graphics [\x{a0}\x{0400}-\x{04ff}]+
)GQ";

}  // namespace gq::logo
