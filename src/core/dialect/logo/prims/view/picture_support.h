#pragma once
// What the picture primitives share: reading their paired inputs and the remote loader;
// their makers are in the family's class list (view_classes.h).

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/prims/view/view_classes.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;

inline constexpr std::string_view kRemoteLoadFailed = "remote load failed";

// The body of an "http:" or "https:" address, fetched with the client's limits (connect and
// transfer time-outs, a body cap of MaxResourceBytes) and certificate checks; a status other
// than 200, a redirect too, is "remote load failed". Log lines show the address without user,
// password or query.
Result<std::string> fetchHTTP(const std::string& address);
bool IsRemoteAddress(const std::string& source);

// The inputs combined into one value; "EXPECT EXPRESSION" for none.
Result<types::TokenPtr> CombinedInput(const types::TokenList& in);
// The inputs as a list of exactly two items, else the refusal.
Result<std::pair<types::TokenPtr, types::TokenPtr>> PairInput(const types::TokenList& in,
                                                              std::string_view refusal);
// The inputs as one value that is no list, else the refusal.
Result<types::TokenPtr> WordOf(const types::TokenList& in, std::string_view refusal);
// A path from a program joined to the interpreter's working folder.
std::string InWorkDir(LogoDriver& d, const std::string& name);
// The name given a default extension when it has none, and placed in the working folder as
// "/", the folder without its outer "/", "/", the name without its outer "/".
std::string PictureFilePath(LogoDriver& d, const std::string& name, const std::string& ext);

// Switches paper mode (white screen, black ink) on or off for the driver's slot.
void setPaperMode(LogoDriver& d, bool on);

}  // namespace gq::logo
