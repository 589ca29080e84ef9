// replacetag: the stretch of a tag replaced by the commands a Logo list draws; an empty list
// removes the stretch and its markers.

#include <memory>
#include <mutex>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/tag_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_world.h"
#include "files/pathspace.h"

namespace gq::logo {
namespace {

class StandardCommandREPLACETAG final : public ViewCommand {
 public:
  std::string Syntax() override { return "GRAPHICS"; }
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto pair = PairInput(in, "EXPECT NAME THEN LIST");
    if (!pair) return std::unexpected(pair.error());
    const std::string tag = types::AsString(pair->first);
    if (tag.empty()) return Fail("TAG NAME EXPECTED");
    if (pair->second->Type != types::TokenType::LIST) return Fail("LIST EXPECTED");
    auto t = CurrentTurtle(d);
    if (!t) return std::unexpected(t.error());
    if (types::Size(pair->second->List) > 0) return Fail(std::string(kNoBuiltTracks));
    types::Turtle& turtle = **t;
    if (auto s = turtle.ClearTag(tag); !s) return std::unexpected(s.error());
    {
      std::lock_guard lock(turtle.tm);
      int64_t first = -1, last = -1;
      for (size_t i = 0; i < turtle.Track.size(); ++i) {
        if (!turtle.Track[i] || turtle.Track[i]->Tag != tag) continue;
        if (first < 0) first = static_cast<int64_t>(i);
        last = static_cast<int64_t>(i);
      }
      if (first < 0) return Fail("no such tag " + tag);
      turtle.Track.erase(turtle.Track.begin() + first, turtle.Track.begin() + last + 1);
    }
    turtle.Rendered = false;
    turtle.FullRender = true;
    if (auto r = turtle.render(); !r) return std::unexpected(r.error());
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandREPLACETAG() {
  return std::make_shared<StandardCommandREPLACETAG>();
}

}  // namespace gq::logo
