// The file stream primitives: open, close and dribble a file, choose the reader and writer, move
// in a file, test its end, and read a file whole.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/files/file_primitives.h"
#include "core/dialect/logo/prims/files/file_prims_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_file.h"

namespace gq::logo {
namespace {

using namespace fileprims;
using types::TokenList;

// Turns Logo's file words into calls on the open-file table behind the `types::TurtleFile`
// functions. A handler gets the name it was called by, picks its action from that name and answers
// `Unimplemented` for one it does not serve. A file name goes through `StreamPath` before the
// table or `fRead` sees it, while the reader and writer are state of the driver, reached through
// `DriverFileSettings` or the getters and setters. The disk work is handed to the table as
// callbacks such as `fRead` and `fFlush`, and errors from below are passed up unchanged.
constexpr std::string_view kExpectFilename = "EXPECT FILENAME";
constexpr std::string_view kReadWebText = "read of webtext not permitted";

// The match is exact, so a caller lowers the name first, as `SetReadHandler` does.
bool IsChannel(std::string_view name) {
  return name == types::kTurtleAPI || name == types::kTurtleWebText;
}

// The resolved path of a file name input ("txt" by default), checked against the user's mounts.
Result<std::string> StreamPath(LogoDriver& d, const std::string& name, bool write) {
  // Refused before resolving, so an empty name never turns into a path made of a folder and an
  // extension.
  if (name.empty()) return Err(kExpectFilename);
  std::string path = ResolveLogoPath(d, name, "txt");
  if (auto ok = CheckLogoPath(path, write); !ok) return std::unexpected(ok.error());
  return path;
}

// Tells its three words apart by name. Only dribble asks `StreamPath` for write access; open and
// close resolve the path as a read.
R OpenHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
              const TokenList& in) {
  const bool dribble = name == "dribble";
  if (name != "open" && name != "close" && !dribble) return Unimplemented(name);
  auto path = StreamPath(d, TextAt(in, 0), dribble);
  if (!path) return std::unexpected(path.error());
  Status st;
  if (name == "open") {
    // A file that is not there is made when it closes: a place that refuses it refuses it now.
    if (!fExists(*path)) {
      if (auto ok = CheckLogoWrite(*path); !ok) return std::unexpected(ok.error());
    }
    st = types::TurtleFileOpen(*path, fExists, fRead);
  } else if (name == "close") {
    st = types::TurtleFileClose(*path, fFlush);
  } else {
    // Unlike open, dribble makes this check even when the file already exists, since its purpose
    // is to write there.
    if (auto ok = CheckLogoWrite(*path); !ok) return std::unexpected(ok.error());
    st = types::TurtleFileDribble(*path);
  }
  if (!st) return std::unexpected(st.error());
  return Nothing();
}

R CloseAllHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                  const TokenList&) {
  if (name == "nodribble") {
    if (auto st = types::TurtleEndDribble(fFlush); !st) return std::unexpected(st.error());
    return Nothing();
  }
  if (name != "closeall") return Unimplemented(name);
  // Every file is closed whatever fails; the failures are named, so no lost write goes unseen.
  // A halt ends the work between two files; those not reached stay open.
  const auto halted = [&d] { return HaltImmediateOf(d).load(std::memory_order_relaxed); };
  std::string failed;
  for (const auto& [path, err] : types::TurtleFileCloseAll(fFlush, halted)) {
    // Two failures are joined into one message, such as "/a.txt: full; /b.txt: denied".
    if (!failed.empty()) failed += "; ";
    failed += path + ": " + err.Message;
  }
  // A failed write is named even when a halt cut the work short.
  if (!failed.empty()) return Fail(failed);
  // The flag is read afresh here, so a halt that arrives after the last file was closed is still
  // reported as a halt.
  if (halted()) return std::unexpected(ErrHalt);
  return Nothing();
}

// Takes a channel name in any case, a file name, or an empty name. The empty name skips
// `StreamPath`, so it does not raise EXPECT FILENAME and reaches the setter as it is.
R SetReadHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                 const TokenList& in) {
  const bool read = name == "setread";
  if (!read && name != "setwrite") return Unimplemented(name);
  std::string target = TextAt(in, 0);
  const std::string lowered = types::LowerCase(target);
  if (IsChannel(lowered)) {
    target = lowered;
  } else if (!target.empty()) {
    // Resolved as a read for setwrite too; the write check follows separately below.
    auto path = StreamPath(d, target, false);
    if (!path) return std::unexpected(path.error());
    target = *path;
    // Text for a writer that will not be kept is refused before any is taken.
    if (!read && types::TurtleFileLength(target)) {
      // The condition asks whether the length could be had, not whether it is above zero, so an
      // existing file of length 0 is checked as well.
      if (auto ok = CheckLogoWrite(target); !ok) return std::unexpected(ok.error());
    }
  }
  // This channel can be chosen as writer but not as reader. Testing the lowered name catches
  // "WebText" too.
  if (read && target == types::kTurtleWebText) return Err(kReadWebText);
  DriverFileSettings files(d);
  const Status st = read ? types::TurtleFileSetReader(files, target, fFlush)
                         : types::TurtleFileSetWriter(files, target, fFlush);
  if (!st) return std::unexpected(st.error());
  return Nothing();
}

// Answers questions without changing anything; names are tried in turn, and one that matches none
// falls through to `Unimplemented`.
R PositionHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                  const TokenList&) {
  DriverFileSettings files(d);
  if (name == "readpos" || name == "writepos") {
    auto pos =
        name == "readpos" ? types::TurtleFileReadPos(files) : types::TurtleFileWritePos(files);
    if (!pos) return std::unexpected(pos.error());
    return Number(*pos);
  }
  if (name == "reader") return Word(GetReader(d));
  if (name == "writer") return Word(GetWriter(d));
  if (name == "allopen") {
    auto list = NewList();
    for (const auto& path : types::TurtleFileAllOpen()) list->List->Push(Word(path));
    return list;
  }
  if (name == "dribblep") return Bool(types::TurtleFileIsDribbling());
  return Unimplemented(name);
}

R SetPositionHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                     const TokenList& in) {
  const bool read = name == "setreadpos";
  if (!read && name != "setwritepos") return Unimplemented(name);
  // The input is used directly here instead of through `TextAt`, so both a missing and a null one
  // must be caught before the dereference.
  if (in.Size() < 1 || !in.Content[0]) return Fail("not enough arguments");
  // The largest whole number not above the value, kept inside the 64-bit range.
  const double value = std::floor(in.Content[0]->AsNumeric());
  // Just below 2^63, about 9.22e18. Converting a double outside the range of `int64_t` is
  // undefined, so the clamp must come before the cast.
  constexpr double kLimit = 9.0e18;
  // NaN is tested first because the clamp would let it through; it becomes 0. Otherwise 2.7 gives
  // 2, -2.5 gives -3 and infinity gives 9.0e18.
  const int64_t p =
      std::isnan(value) ? 0 : static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
  DriverFileSettings files(d);
  const Status st =
      read ? types::TurtleFileSetReadPos(files, p) : types::TurtleFileSetWritePos(files, p);
  if (!st) return std::unexpected(st.error());
  return Nothing();
}

R EofpHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
              const TokenList&) {
  if (name != "eofp") return Unimplemented(name);
  DriverFileSettings files(d);
  auto eof = types::TurtleFileReadEOF(files);
  if (!eof) return std::unexpected(eof.error());
  // The result holds a truth value inside a success: `!eof` above means the test failed, while
  // `*eof` is its answer.
  return Bool(*eof);
}

R FileLenHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                 const TokenList& in) {
  if (name != "filelen") return Unimplemented(name);
  auto path = StreamPath(d, TextAt(in, 0), false);
  if (!path) return std::unexpected(path.error());
  auto len = types::TurtleFileLength(*path);
  if (!len) return std::unexpected(len.error());
  return Number(*len);
}

R WebTextHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                 const TokenList&) {
  if (name != "webtext" && name != "nowebtext") return Unimplemented(name);
  // Only the browser build has the window; here both do nothing.
  if (!HasIDE()) return Nothing();
  // The word nowebtext empties the writer whatever it was, so a file chosen with setwrite is
  // dropped as well.
  SetWriter(d, name == "webtext" ? std::string(types::kTurtleWebText) : std::string());
  if (name == "webtext") settings::WebText = true;
  return Nothing();
}

// A line of at most 25 characters, from the reader or the keyboard.
R InputTestHandler(LogoDriver& d, types::Turtle*, const std::string& name, const TokenList&,
                   const TokenList&) {
  if (name != "inputtest") return Unimplemented(name);
  return Word(PromptForInput(d, "I'm a prompt: ", 25));
}

// The lines of a file, read at once past the open-file table.
class StandardFunctionREADFILE : public dialect::CoreFunction, public LegacyFunction {
 public:
  StandardFunctionREADFILE() {
    Name = "READFILE";
    MinParams = 1;
    MaxParams = 1;
  }
  std::string Syntax() override { return "READFILE filename -> list"; }
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle*, types::TokenListPtr inputs,
                         const std::string&) override {
    // The base call takes over the inputs, which must not be touched afterwards; they are read
    // back from `Stack`.
    if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
    // Copied out because the next step replaces `Stack`. A missing or null input becomes an empty
    // name, which `StreamPath` refuses.
    const std::string name =
        types::Size(Stack) > 0 && Stack->Content.front() ? Stack->Content.front()->Content : "";
    // Replaced before anything can fail, so an error leaves an empty stack, and a success leaves
    // just the list.
    Stack = types::NewTokenList();
    auto path = StreamPath(d, name, false);
    if (!path) return std::unexpected(path.error());
    auto content = fRead(*path);
    if (!content) return std::unexpected(content.error());
    auto list = NewList();
    // The pieces are views into `content`, which has to stay alive and unchanged until the loop
    // ends.
    std::string_view rest = *content;
    for (;;) {
      const size_t lf = rest.find('\n');
      std::string_view piece = rest.substr(0, lf);
      while (!piece.empty() && piece.front() == '\r') piece.remove_prefix(1);
      while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      // Carriage returns are stripped at both ends of a line but kept inside it. "a\r\nb\n" gives
      // "a", "b" and an empty last piece, and an empty file gives one empty piece.
      list->List->Push(Word(piece));
      // Tested after the push, so text behind the last line feed is kept.
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    Stack->Push(list);
    return {};
  }
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }
};

// Makes a new object per call, because the function keeps its inputs and output in its own
// `Stack`.
LegacyFunctionPtr MakeReadFile(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<StandardFunctionREADFILE>();
}

}  // namespace

// A key names a handler, not the one word it serves: the handler under "open" also answers close
// and dribble. A further word needs a branch in its handler, or it ends in `Unimplemented`.
void BindFileStreamPrimitives(PrimitiveBindings& b) {
  b.Plain("open", OpenHandler)
      .Plain("closeall", CloseAllHandler)
      .Plain("setread", SetReadHandler)
      .Plain("readpos", PositionHandler)
      .Plain("setreadpos", SetPositionHandler)
      .Plain("eofp", EofpHandler)
      .Plain("filelen", FileLenHandler)
      .Plain("webtext", WebTextHandler)
      .Plain("inputtest", InputTestHandler)
      .FunctionClass("StandardFunctionREADFILE", MakeReadFile);
}

}  // namespace gq::logo
