// saveplot and loadplot: a plot written to a file in its JSON form, or read from one into the
// store under a name, replacing any plot of that name.

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/agent/plot_primitives.h"
#include "core/dialect/logo/prims/agent/plot_support.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_world.h"
#include "files/pathspace.h"
#include "files/provider.h"

namespace gq::logo {
namespace {

// One command serves both directions: with save set it writes the plot named by the second input
// to the file named by the first, otherwise it reads that file into the store under that name.
class StandardCommandLOADGRID final : public PlotCommand {
 public:
  explicit StandardCommandLOADGRID(bool s) : save(s) {}
  const bool save;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT 2 ARGUMENTS");
    if (!pair) return std::unexpected(pair.error());
    // A name without an extension gets "grd", so "empty" becomes empty.grd, while "full.json"
    // keeps its own.
    auto checked = resolveCheckedPath(d, types::AsString(pair->first), "grd", save);
    if (!checked) return std::unexpected(checked.error());
    const std::string path = *checked;
    const std::string name = types::AsString(pair->second);
    if (save) {
      auto grid = LookupPlot(name);
      if (!grid) return std::unexpected(grid.error());
      std::string text;
      {
        // The lock covers only turning the cells into text, so a slow file write never holds up
        // other users of the store.
        std::lock_guard cells(types::GridMutex());
        text = (*grid)->SaveBytes();
      }
      if (auto w =
              files::WriteBytesViaProvider(files::GetPath(path), files::GetFilename(path), text);
          !w)
        return std::unexpected(w.error());
      return 0;
    }
    auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
    if (!record) return std::unexpected(record.error());
    // The file is read into a grid of its own and stored only once it has loaded, so a bad file
    // leaves any plot already under that name as it was.
    auto grid = std::make_shared<types::TurtleGrid>();
    grid->Max = {1, 1, 1};
    if (auto s = grid->LoadBytes(record->Content); !s) return std::unexpected(s.error());
    types::SetGridByName(name, std::move(grid));
    // Having no current turtle is no failure here, as the plot is already stored. A failed render
    // is reported, but the new plot stays.
    if (auto t = CurrentTurtle(d); t) {
      if (auto r = RenderFor(**t); !r) return std::unexpected(r.error());
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandLOADGRID(bool save) {
  return std::make_shared<StandardCommandLOADGRID>(save);
}

}  // namespace gq::logo
