#pragma once
// The JSON forms of the data files of Logo programs: a reader of objects of texts one or two
// levels deep that builds its maps directly and stops at the first value of the wrong shape or
// beyond the entry cap, and the writer of such objects (texts quoted by types::JsonQuote).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::logo {

using TextMap = std::map<std::string, std::string>;
using TextMap2 = std::map<std::string, TextMap>;

// The bytes as one JSON object of texts. Keys are lower-cased when lowerKeys is set. Fails with
// the reader's error, on a value that is not a text, or beyond maxEntries.
Result<TextMap> DecodeTextObject(std::string_view bytes, bool lowerKeys, size_t maxEntries);
// The bytes as one JSON object of objects of texts; outer keys lower-cased when lowerKeys is
// set; maxEntries counts inner entries over all objects.
Result<TextMap2> DecodeTextObject2(std::string_view bytes, bool lowerKeys, size_t maxEntries);

// The compact JSON text of the maps, members in ascending byte order.
std::string EncodeTextObject(const TextMap& map);
std::string EncodeTextObject2(const TextMap2& map);

}  // namespace gq::logo
