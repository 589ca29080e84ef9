#pragma once
// The Logo grammar that every Logo dialect object loads into its lexer, and the tables a lexer
// holds once it has loaded it. Both are made from logo_grammar.txt when the program is built.
//
// In the text, order matters: on matches of equal length the earlier token line wins. Every
// character past ASCII is a word character; those the graphics token holds (U+00A0 and Cyrillic)
// are left out of the identifier and symbols tokens, so a word of them alone stays a graphics
// token.

#include <string_view>

namespace gq::parcel {
struct LexerTables;
}  // namespace gq::parcel

namespace gq::logo {

extern const std::string_view logoSpec;
extern const parcel::LexerTables logoTables;

}  // namespace gq::logo
