/*
 * Passes the text-screen printer's file calls on to the free functions of the buffer code. The
 * class adds no state of its own, so its instances share the one buffer table.
 */
#include "files/console_files.h"

#include <string_view>

#include "core/hardware/apple2helpers/services.h"
#include "files/file_buffers.h"
#include "files/provider.h"

namespace gq::files {

namespace {

// The view borrows the bytes and is valid while the list lives, which covers the calls below.
std::string_view View(const apple2helpers::ByteList& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class BufferConsoleFiles : public apple2helpers::ConsoleFiles {
 public:
  // The files:: qualifier is needed: a plain Dribble() would call this method again without end.
  std::string Dribble() override { return files::Dribble(); }
  bool Dribbling() override { return files::IsDribbling(); }
  std::string GetPath(const std::string& path) override { return files::GetPath(path); }
  std::string GetFilename(const std::string& path) override { return files::GetFilename(path); }
  Status DOSPRINT(const std::string& folder, const std::string& name,
                  const apple2helpers::ByteList& bytes) override {
    return files::DOSPRINT(folder, name, View(bytes));
  }
  Status DOSDRIBBLEDATA(const apple2helpers::ByteList& bytes) override {
    return files::DOSDRIBBLEDATA(View(bytes));
  }
};

}  // namespace

std::shared_ptr<apple2helpers::ConsoleFiles> NewBufferConsoleFiles() {
  return std::make_shared<BufferConsoleFiles>();
}

}  // namespace gq::files
