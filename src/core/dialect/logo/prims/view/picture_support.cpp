/*
 * Turns the inputs of picture commands into checked values, loads remote pictures and builds file
 * paths. The input readers build on ParseTokensForResult: PairInput goes through CombinedInput, so
 * a pair is split only after a non-null value is known. Parse errors pass through unchanged, while
 * a value of the wrong shape gets the caller's refusal text. The path helpers take the working
 * folder from the driver's entity and treat a missing entity as an empty folder.
 */
#include "core/dialect/logo/prims/view/picture_support.h"

#include <fmt/format.h>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/interfaces/interpretable.h"
#include "files/provider.h"
#include "log/log.h"
#include "net/http/http_client.h"

namespace gq::logo {

// The match is on the lower-case scheme and its colon, so a plain file name or "HTTP:" counts as
// local.
bool IsRemoteAddress(const std::string& source) {
  return source.starts_with("http:") || source.starts_with("https:");
}

Result<std::string> fetchHTTP(const std::string& address) {
  net::HttpLimits limits;
  limits.MaxBody = static_cast<size_t>(MaxResourceBytes());
  auto reply = net::Get(address, limits);
  if (!reply) {
    log::Println(fmt::format("fetchHTTP: {} ({})", reply.error().Err.Message,
                             net::RedactedAddress(address)));
    return std::unexpected(reply.error().Err);
  }
  // Transport errors keep their own message above; a reply with another status gets the one fixed
  // text.
  if (reply->Status != 200) {
    log::Println(fmt::format("fetchHTTP: status = {}", reply->Status));
    return Fail(std::string(kRemoteLoadFailed));
  }
  return std::move(reply->Body);
}

Result<types::TokenPtr> CombinedInput(const types::TokenList& in) {
  if (in.Size() == 0) return Fail("EXPECT EXPRESSION");
  auto v = ParseTokensForResult(in);
  if (!v) return v;
  // Parsing can succeed yet give no token; refusing that here lets PairInput dereference the
  // result.
  if (!*v) return Fail("EXPECT EXPRESSION");
  return v;
}

Result<std::pair<types::TokenPtr, types::TokenPtr>> PairInput(const types::TokenList& in,
                                                              std::string_view refusal) {
  auto v = CombinedInput(in);
  if (!v) return std::unexpected(v.error());
  const types::TokenPtr& t = *v;
  if (t->Type != types::TokenType::LIST || !t->List || t->List->Size() != 2)
    return Fail(std::string(refusal));
  return std::pair{t->List->Get(0), t->List->Get(1)};
}

Result<types::TokenPtr> WordOf(const types::TokenList& in, std::string_view refusal) {
  if (in.Size() == 0) return Fail(std::string(refusal));
  auto v = ParseTokensForResult(in);
  if (!v) return v;
  if (!*v || (*v)->Type == types::TokenType::LIST) return Fail(std::string(refusal));
  return v;
}

std::string InWorkDir(LogoDriver& d, const std::string& name) {
  return PathHelper(EntOf(d) ? EntOf(d)->GetWorkDir() : std::string(), name);
}

std::string PictureFilePath(LogoDriver& d, const std::string& given, const std::string& ext) {
  std::string name = given;
  // The extension goes on before the test for a leading "/", so "/cat" with "png" becomes
  // "/cat.png" and skips the folder, while "cat" in folder "/art/" becomes "/art/cat.png".
  if (files::GetExt(name).empty()) name += "." + ext;
  if (name.starts_with("/")) return name;
  const std::string folder = EntOf(d) ? files::TrimSlashes(EntOf(d)->GetWorkDir()) : "";
  if (folder.empty()) return "/" + files::TrimSlashes(name);
  return "/" + folder + "/" + files::TrimSlashes(name);
}

}  // namespace gq::logo
