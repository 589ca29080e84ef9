// Which order-cache groups become STL models, and with which triangles.
#include "kelbrin/video/fauxglrender/stl_groups.h"

#include <gtest/gtest.h>

#include "kelbrin/video/fauxglrender/texture.h"

namespace gq::fauxglrender {
namespace {

TEST(CaptureSTLGroups, LinesAloneGiveNoGroupAndTrianglesKeepTheirKeyAndPlace) {
  auto lines = NewMesh(LINES);
  lines->Line2v({0, 0, 0}, {1, 0, 0});
  OrderCache cache;
  cache.Add(1, lines, 0, 0, 0, false, true);
  EXPECT_TRUE(BuildSTLMeshes(cache, false).empty()) << "a scene of lines alone has no model";

  auto tri = NewMesh(TRIANGLES);
  tri->Triangle3v({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  auto textured = NewMesh(TRIANGLES);
  textured->Triangle3v({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  textured->Texture = NewTextureFromRGBA(accelimage::NewRGBA(accelimage::MakeRect(0, 0, 1, 1)));
  cache.Add(6, tri, 10, 20, 30, false, true);
  cache.Add(7, textured, 0, 0, 0, false, true);
  // The cache still holds the line entry, so three entries give two groups here.
  const auto groups = BuildSTLMeshes(cache, false);
  ASSERT_EQ(groups.size(), 2u);
  const auto& plain = groups.at("FFFFFF:nil");
  ASSERT_EQ(plain.Triangles(), 1u);
  // Corner 1 is (1, 0, 0) in the mesh and its entry sits at (10, 20, 30), which gives (11, 20,
  // 30).
  EXPECT_EQ(plain.Vertices[1], (std::array<float, 3>{11, 20, 30}));  // moved by its entry
  // The map sorts its keys, and 'n' comes before 't', so the untextured group is first whatever
  // code the texture was given.
  EXPECT_EQ(groups.begin()->first, "FFFFFF:nil");
  EXPECT_TRUE(std::next(groups.begin())->first.starts_with("FFFFFF:tex"));

  // Combined, the texture no longer takes part in the key, so both triangles land in one group.
  const auto mono = BuildSTLMeshes(cache, true);
  ASSERT_EQ(mono.size(), 1u);
  EXPECT_EQ(mono.at("FFFFFF").Triangles(), 2u);
}

}  // namespace
}  // namespace gq::fauxglrender
