// The STL side of the software capture renderer: which groups become models.
#include "kelbrin/capture_renderer.h"

#include <gtest/gtest.h>

namespace gq::kelbrin {
namespace {

vantor::RasterVertex At(double x, double y, double z) {
  vantor::RasterVertex v;
  v.Position = {x, y, z};
  return v;
}

TEST(CaptureSTLGroups, GroupsOfLinesAloneAreDroppedAndTrianglesKeptInOrder) {
  fauxglrender::FauxGLMeshes built;
  auto lines = std::make_shared<vantor::RasterMesh>();
  lines->Lines.push_back({At(0, 0, 0), At(1, 0, 0)});
  auto solid = std::make_shared<vantor::RasterMesh>();
  solid->Triangles.push_back({At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)});
  solid->Triangles.push_back({At(0, 0, 1), At(1, 0, 1), At(0, 1, 1)});
  solid->Lines = lines->Lines;  // lines of a group with faces are left out
  built.Meshes["FFFFFF:nil"] = lines;
  EXPECT_TRUE(STLGroups(built).empty()) << "a scene of lines alone has no model";
  built.Meshes["FFFFFF:tex1"] = solid;
  built.Meshes["FFFFFF:tex2"] = nullptr;
  const auto groups = STLGroups(built);
  ASSERT_EQ(groups.size(), 1u);
  const auto& m = groups.at("FFFFFF:tex1");
  ASSERT_EQ(m.Triangles(), 2u);
  EXPECT_EQ(m.Vertices[3], (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(m.Vertices[5], (std::array<float, 3>{0, 1, 1}));
}

}  // namespace
}  // namespace gq::kelbrin
