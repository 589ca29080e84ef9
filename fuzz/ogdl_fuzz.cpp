// OGDL text: parsing, and formatting what was parsed.
#include "encoding/ogdl/text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto g = gq::ogdl::Parse(gq::fuzz::Text(data, size));
  // The formatter's own output goes through the parser again. The second result is dropped, so
  // this looks for crashes and does not compare the graphs.
  if (g) (void)gq::ogdl::Parse(gq::ogdl::Format(*g));
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  auto g = ogdl::NewGraph("settings");
  // front() needs a child under Root, which NewGraph has to have put there.
  auto& top = g.Root.Children.front();
  auto& screen = top.Add("screen");
  screen.Add("width").Add("280");
  screen.Add("title").Add("a name, with \"quotes\"\nand a line");
  top.Add("empty");
  PutSeed(dir, "graph.ogdl", ogdl::Format(g));
  PutSeed(dir, "inline.ogdl", "a b c\n  d 'e f'\n\tg\r\nh (i, j)\n");
}
