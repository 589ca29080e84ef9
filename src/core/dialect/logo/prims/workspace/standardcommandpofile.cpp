/*
 * Prints a text file to the Logo console, line by line. A relative name is put under the working
 * folder, the result is checked as a Logo path, and the file is read whole through the provider
 * before it is cut at newlines and handed to PutLine.
 */
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/interfaces/interpretable.h"
#include "files/path_errors.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {

// The file layer caps what it reads; printing goes through PutStr, which never pages, and the
// break key ends a long listing.
Result<int64_t> StandardCommandPOFILE::Execute(LogoDriver& d, types::Turtle*,
                                               const types::TokenList& in, const std::string&) {
  const auto& input = in.Content.empty() ? nullptr : in.Content.front();
  if (input && (input->List || input->Type == types::TokenType::LIST)) return Fail("EXPECT LIST");
  const std::string name = input ? input->Content : "";
  if (name.empty()) return Fail("EXPECT FILENAME");
  std::string path = name;
  if (EntOf(d) && !name.starts_with('/')) {
    // Trailing slashes are dropped before joining, so "/work/" and "a.txt" give "/work/a.txt"; a
    // folder of just "/" becomes empty and the name stays as typed.
    std::string folder = EntOf(d)->GetWorkDir();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (!folder.empty()) path = folder + "/" + name;
  }
  if (auto ok = CheckLogoPath(path, false); !ok) return std::unexpected(ok.error());
  auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
  if (!record) return std::unexpected(record.error());
  const std::string& text = record->Content;
  size_t start = 0;
  for (size_t lines = 0;; ++lines) {
    // True at counts 63, 127 and so on, so the halt flags are looked at once every 64 lines, first
    // just before the 64th is printed.
    if ((lines & 63) == 63 && (HaltImmediateOf(d) || HasCBreak(d))) return std::unexpected(ErrHalt);
    const size_t end = text.find('\n', start);
    std::string piece =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Carriage returns are cut from both ends, so "ab\r" prints as "ab"; a piece made up only of
    // them prints as an empty line.
    const size_t b = piece.find_first_not_of('\r');
    piece = b == std::string::npos ? "" : piece.substr(b, piece.find_last_not_of('\r') - b + 1);
    wsprims::PutLine(d, piece);
    // The piece after the last newline is printed too, so "a\n" gives "a" and an empty line, and
    // an empty file gives one empty line.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}

}  // namespace gq::logo
