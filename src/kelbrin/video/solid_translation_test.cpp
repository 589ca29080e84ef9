/*
 * Checks that a vector's slots reach the right mesh generator in the right places. Each test
 * builds vectors by hand, translates them through the scene fixture and compares the mesh with
 * expected counts or with one made by calling the generator directly. Only translates a single
 * vector and hands back the mesh of its entry, and Same compares two meshes float by float. Slot
 * values mostly differ within a vector, so a swapped, rounded or defaulted argument gives another
 * mesh. Position is checked apart from the mesh, on the entry that carries it.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/types/testing/vector_layouts.h"
#include "core/types/world/texture_info.h"
#include "kelbrin/video/mesh_cones.h"
#include "kelbrin/video/mesh_corners.h"
#include "kelbrin/video/mesh_polyhedra.h"
#include "kelbrin/video/mesh_rounds.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/testing/mesh_probe.h"
#include "kelbrin/video/testing/scene_fixture.h"
#include "kelbrin/video/vector_translation.h"
#include "vantor/texture.h"

namespace gq::video::solids_test {
namespace {

using namespace gq::video;
using probe::kBlue;
using probe::kR;
using probe::kRed;
using probe::kU;
using probe::kV;
using scenetest::FrameVector;
using scenetest::MakeVector;
using vantor::Color4;
using vantor::Vec3f;

class SolidTranslation : public scenetest::SceneTest {
 protected:
  // The mesh of the single entry one vector makes.
  const vantor::Mesh& Only(types::VectorPtr v, bool twosided = false) {
    // Emptied first, so that the one entry counted below can only come from v and not from an
    // earlier call.
    layer().meshCache->Empty();
    Translate({v}, twosided);
    EXPECT_EQ(entries().size(), 1u) << v->Type;
    // A wrong count is recorded without stopping, because the fatal ASSERT forms need a function
    // that returns void. This static mesh gives callers a valid reference when there is no entry
    // to index.
    static const auto empty = vantor::NewMesh(vantor::gl::TRIANGLES);
    // The reference leads into the entry's mesh, so read it before the next call empties the
    // cache.
    return entries().empty() ? *empty : *entries()[0].M;
  }
};

::testing::AssertionResult Same(const vantor::Mesh& got, const vantor::Mesh& want) {
  // Exact float equality, with no tolerance: the expected mesh has to come from the same generator
  // with the same arguments, not from values worked out by hand.
  if (got.Vertices() == want.Vertices() && got.Colors() == want.Colors()) {
    const auto& a = got.Normals();
    const auto& b = want.Normals();
    if (a.size() == b.size()) {
      for (size_t i = 0; i < a.size(); ++i) {
        // NaN compares unequal even to itself, so two NaNs at the same index have to be accepted
        // explicitly; a NaN on one side only is still a difference.
        if (a[i] != b[i] && !(std::isnan(a[i]) && std::isnan(b[i]))) {
          return ::testing::AssertionFailure() << "normal " << i;
        }
      }
      return ::testing::AssertionSuccess();
    }
  }
  // Also reached when only the contents differ, so the two counts in the message can be equal.
  return ::testing::AssertionFailure()
         << got.VertexCount() << " vertices against " << want.VertexCount();
}

// Every parameter layout the machine side fills, read back here: a vector laid out as the shared
// table gives, with plausible values for its parameters, becomes one mesh with vertices. A layout
// the window cannot read would be skipped and draw nothing.
TEST_F(SolidTranslation, EveryMachineLayoutBecomesAMesh) {
  // Values go by parameter name, so layouts that share a name share its value. A new parameter for
  // which 0 draws nothing needs an entry here.
  const std::map<std::string_view, float> values = {
      {"radius", 5},        {"radius1", 5},      {"radius1again", 5}, {"radius2", 3},
      {"radiusInner", 2},   {"radiusOuter", 5},  {"size", 5},         {"sides", 12},
      {"actualSides", 12},  {"rings", 12},       {"sectors", 12},     {"actualSectors", 12},
      {"totalSectors", 36}, {"sectorCount", 9},  {"stacks", 6},       {"min", 0},
      {"max", 6},           {"minSect", 0},      {"maxSect", 12},     {"length", 10},
      {"angle", 90},        {"fullAngle", 360},  {"endAngle", 12},    {"startAngle", 0},
      {"segments", 8},      {"sidesCutoff", 12}, {"rStart", 0},       {"rEnd", 12},
      {"dir", 1},           {"one", 1},          {"stretch", 1},      {"stretch1", 1},
      {"stretch2", 1},      {"zStretch", 1},     {"iterations", 1},   {"skew", 1},
  };
  for (const auto& l : types::layouts::ParameterLayouts()) {
    // Zero filled, so a parameter whose name is not in the table goes in as 0.
    std::vector<float> flat(l.Floats, 0);
    const auto put = [&](size_t slot, Vec3f p) {
      flat[slot] = p.X;
      flat[slot + 1] = p.Y;
      flat[slot + 2] = p.Z;
    };
    // The frame is three perpendicular unit vectors, so the axes themselves cannot flatten the
    // solid.
    put(l.Position, {0, 0, 0});
    put(l.Forward, {0, 1, 0});
    put(l.Up, {0, 0, 1});
    put(l.Right, {1, 0, 0});
    for (size_t i = 0; i < l.Params.size(); ++i) {
      if (auto it = values.find(l.Params[i]); it != values.end())
        flat[l.FirstParam + i] = it->second;
    }
    std::vector<Vec3f> slots;
    // Regroups the flat floats in threes as the slots of a vector. The bound drops an incomplete
    // last group: 14 floats give 4 slots and leave 2 out.
    for (size_t i = 0; i + 2 < flat.size(); i += 3)
      slots.push_back({flat[i], flat[i + 1], flat[i + 2]});
    const std::string name = std::to_string(l.Kind) + " " + std::string(l.Variant);
    const auto& m = Only(MakeVector(l.Kind, slots, {1, 0, 0, 1}, {0, 0, 1, 1}), false);
    EXPECT_GT(m.VertexCount(), 0) << name;
  }
}

// The expected count is 60 * 4^level after the level is cut to a whole number and held between 0
// and 4. So 2.9 counts as 2 and gives 60 * 16 = 960, 7 counts as 4 and gives 60 * 256 = 15360, and
// -2, NaN and infinity all give 60.
TEST_F(SolidTranslation, SphereLevelsAndPlacement) {
  struct Case {
    float level;
    int vertices;
  };
  for (const Case& k : {Case{7, 60 * 256}, Case{-2, 60}, Case{2.9f, 60 * 16}, Case{0, 60},
                        Case{probe::kNaN, 60}, Case{probe::kInf, 60}}) {
    auto v = MakeVector(types::VT_SPHERE, {{1, 2, 3}, {1, 1, k.level}, kV, kU, kR});
    const auto& m = Only(v);
    EXPECT_EQ(m.VertexCount(), k.vertices) << k.level;
    EXPECT_EQ(probe::ColorAt(m, 0), kRed);
    // The centre (1, 2, 3) is carried by the entry.
    EXPECT_EQ(entries()[0].X, 1);
    EXPECT_EQ(entries()[0].Z, 3);
    EXPECT_TRUE(entries()[0].M->GLLightingEnabled);
  }
}

TEST_F(SolidTranslation, StackSphereSectorWindowsAndSecondColour) {
  struct Case {
    Vec3f slot6, slot7;
    int64_t minSect, maxSect, actual;
  };
  // In the first case slot 6 holds 12, equal to the sector count, and the window is the full 0 to
  // 11 whatever the nines in slot 7 say. In the second it holds -1 and slot 7 gives the window,
  // counted from 1 there and from 0 in the generator: 3 and 5 become 2 and 4.
  for (const Case& k :
       {Case{{0, 12, 1}, {9, 9, 1}, 0, 11, 12}, Case{{0, -1, 1}, {3, 5, 0}, 2, 4, -1}}) {
    auto v = FrameVector(types::VT_STACKSPHERE, {0, 0, 0},
                         {{2, 12, 6}, {0, 6, 1}, k.slot6, k.slot7}, {1, 0, 0, 1}, {});
    const auto& m = Only(v);
    // The second colour was given as all zeros and reads back as the first after translation,
    // which is why both colour arguments below are kRed.
    EXPECT_EQ(v->RGBA2(), v->RGBA);
    auto want = GetHemisphereAsMesh(false, 2, 12, 6, 0, 6, k.actual, 1, k.slot6.X, kRed, kRed, kV,
                                    kU, kR, types::VT_STACKSPHERE, k.slot6.Z != 0, k.minSect,
                                    k.maxSect, false, k.slot7.Z != 0);
    EXPECT_TRUE(Same(m, *want)) << k.minSect;
  }
}

TEST_F(SolidTranslation, PolyhedraCubesPyramidsAndShards) {
  // Six faces is no generator: an empty mesh that still makes an entry.
  auto six = FrameVector(types::VT_POLYHEDRON, {1, 0, 0}, {{1, 6, 1}});
  EXPECT_EQ(Only(six).VertexCount(), 0);
  auto oct = FrameVector(types::VT_POLYHEDRON, {1, 0, 0}, {{2, 8, 0}});
  const auto& om = Only(oct);
  EXPECT_TRUE(Same(om, [] {
    // The generator takes no colour, so the expected mesh is painted afterwards. The lambda
    // returns a copy, which lives until the whole comparison is done.
    auto m = GetPolyhedronAsMesh(false, 2, 0, octahedronVertices, kV, kU, kR, types::VT_POLYHEDRON,
                                 false);
    m->SetColor(1, 0, 0, 1);
    return *m;
  }()));
  EXPECT_EQ(entries()[0].X, 1);

  // Corners 0 to 3 lie at z = 0 and 4 to 7 at z = 1, in the same order around; the expected
  // colours below give the first four red and the last four blue.
  const std::vector<Vec3f> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  auto cube = MakeVector(types::VT_CUBE, corners);
  const auto& cm = Only(cube);
  std::array<Vec3f, 8> c8;
  std::copy(corners.begin(), corners.end(), c8.begin());
  auto want = GetCubeAsQuadsVC(false, c8, {1, 1}, {1, 1}, {1, 1}, false,
                               {kRed, kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue});
  EXPECT_TRUE(Same(cm, *want));
  ASSERT_TRUE(cm.Texture);
  // A cube without texture info still carries a texture object, told apart by handle 0 and its
  // source name.
  EXPECT_EQ(cm.Texture->Handle(), 0u);
  EXPECT_EQ(cm.Texture->Source(), "virtual");

  // Textured: white corners and the front extent missing gives (0, 0).
  auto tex = MakeVector(types::VT_CUBE, corners);
  tex->SetInfo(std::make_shared<types::TextureInfo>());
  tex->Info()->TextureID = 7;
  // Only the left extent is present. The expected call below therefore has (0, 0), then this (2,
  // 3), then an unchanged (1, 1).
  tex->Info()->TexCoords[types::TCILeft] = {2, 3};
  const auto& tm = Only(tex);
  std::array<Color4, 8> white;
  white.fill(vantor::kWhite);
  EXPECT_TRUE(Same(tm, *GetCubeAsQuadsVC(false, c8, {0, 0}, {2, 3}, {1, 1}, false, white)));
  EXPECT_EQ(tm.Texture->Handle(), 7u);

  // The four base corners take the first colour and the apex, the fifth slot, takes the second.
  auto pyr =
      MakeVector(types::VT_PYRAMID, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}});
  EXPECT_TRUE(
      Same(Only(pyr), *GetPyramidAsTrianglesVC(false, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                               {0.5f, 0.5f, 1}, kRed, kRed, kRed, kRed, kBlue)));
  auto shard = MakeVector(types::VT_SHARD,
                          {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  const auto& sm = Only(shard);
  EXPECT_GT(sm.VertexCount(), 0);
  EXPECT_EQ(probe::ColorAt(sm, 0), kRed);
  // A vector short of its slots is passed over.
  layer().meshCache->Empty();
  // One slot where a cube needs eight. Unlike the six-faced polyhedron above, which makes an entry
  // with an empty mesh, this makes no entry at all.
  Translate({MakeVector(types::VT_CUBE, {{0, 0, 0}})});
  EXPECT_TRUE(entries().empty());
}

// All three pairs go through GetConeAsMesh, and each reads the same slots in its own order. The
// expected calls below spell out that order, so they are the reference when a slot is moved.
TEST_F(SolidTranslation, SolidsOfRevolutionPassTheirSlots) {
  const Vec3f none{0, 0, 0};
  // Pairs that differ in the capped flag only.
  struct Pair {
    types::VectorType capped, open;
  };
  for (const Pair& p :
       {Pair{types::VT_CYLINDER, types::VT_TUBE}, Pair{types::VT_SLICE, types::VT_PIPESLICE},
        Pair{types::VT_CONE, types::VT_FUNNEL}}) {
    for (types::VectorType t : {p.capped, p.open}) {
      auto v = FrameVector(t, {0, 0, 2}, {{1, 12, 3}, {0.5f, 6, 1.5f}, {2, 0, 0}});
      const bool capped = t == p.capped;
      std::shared_ptr<vantor::Mesh> want;
      if (p.capped == types::VT_CYLINDER) {
        // The slots read in order are 1, 12, 3, 0.5 and 6. The 1 and the 12 are each passed twice,
        // and 1.5 and 2 are not used.
        want = GetConeAsMesh(nullptr, false, 1, 1, 12, 12, 3, 0.5f, 6, capped, kV, kU, kR, t, false,
                             kRed, kBlue, none);
      } else if (p.capped == types::VT_SLICE) {
        // Here 0.5 moves ahead of the 3, and the 6 fills the last two numeric places.
        want = GetConeAsMesh(nullptr, false, 1, 1, 12, 0.5f, 3, 6, 6, capped, kV, kU, kR, t, false,
                             kRed, kBlue, none);
      } else {
        // The first two slots are read in pairs by component: 1 and 0.5, 12 and 6, 3 and 1.5. The
        // 2 of the third slot comes last.
        want = GetConeAsMesh(nullptr, false, 1, 0.5f, 12, 6, 3, 1.5f, 2, capped, kV, kU, kR, t,
                             false, kRed, kBlue, none);
      }
      EXPECT_TRUE(Same(Only(v), *want)) << t;
      EXPECT_EQ(entries()[0].Z, 2);
    }
  }

  struct Torus {
    Vec3f s4, s5, s6;
    int64_t cCutoff;
    bool hflip;
  };
  // A 0 in the middle of slot 5 stands for the full count, so the first case expects 24 from slot
  // 4, while 6 is passed on as it is. Only a negative last value in slot 6 sets hflip: 0 and 1
  // leave it off.
  for (const Torus& k : {Torus{{1, 24, 6}, {4, 0, 0}, {5, 1, 0}, 24, false},
                         Torus{{1, 24, 6}, {4, 6, 0}, {5, 1, 1}, 6, false},
                         Torus{{1, 24, 6}, {4, 6, 0}, {5, 1, -1}, 6, true}}) {
    for (types::VectorType t : {types::VT_TORUS, types::VT_TORUSPIPE}) {
      auto v = FrameVector(t, {0, 0, 0}, {k.s4, k.s5, k.s6});
      auto want = GetTorusAsMesh(false, 1, 4, 24, 6, k.cCutoff, 0, 5, 1, t == types::VT_TORUSPIPE,
                                 kV, kU, kR, t, k.hflip, kRed, kBlue);
      EXPECT_TRUE(Same(Only(v), *want)) << k.cCutoff << " " << k.hflip;
    }
  }

  // Ring values truncated; a stretch of 0 is 1.
  auto ring = FrameVector(types::VT_RING, {0, 0, 0}, {{1, 2, 12.7f}, {5.9f, -1, 0}, {2.2f, 0, 0}});
  // 12.7, 5.9 and 2.2 arrive as 12, 5 and 2, with the start from slot 6 passed before the end from
  // slot 5. The -1 becomes the true flag.
  auto wantRing = GetRingAsMesh(false, 1, 2, 12, 2, 5, kV, kU, kR, types::VT_RING, true, 1);
  wantRing->SetColor(1, 0, 0, 1);
  EXPECT_TRUE(Same(Only(ring), *wantRing));
  // A mark arc's ring has no start row: it starts at sector 0.
  auto markArc = FrameVector(types::VT_RING, {0, 0, 0}, {{1, 2, 36}, {9, 1, 1}});
  auto wantArc = GetRingAsMesh(false, 1, 2, 36, 0, 9, kV, kU, kR, types::VT_RING, false, 1);
  wantArc->SetColor(1, 0, 0, 1);
  EXPECT_TRUE(Same(Only(markArc), *wantArc));
  auto roller = FrameVector(types::VT_ROLLER, {0, 0, 0}, {{1, 2, 12}, {5, 1, 0}, {3, 0, 0}});
  // The 3 of the last slot moves up to third place, ahead of the 12 and the 5.
  auto wantRoller = GetRollerAsMesh(false, 1, 2, 3, 12, 5, kV, kU, kR, types::VT_ROLLER, false, 1);
  wantRoller->SetColor(1, 0, 0, 1);
  EXPECT_TRUE(Same(Only(roller), *wantRoller));

  // Slot values that are not numbers build nothing and do not fault.
  auto bad = FrameVector(types::VT_TORUS, {0, 0, 0},
                         {{1, probe::kNaN, probe::kInf}, {4, probe::kNaN, 0}, {5, 1, 0}});
  // Converting NaN or infinity to an integer is undefined in C++, so such counts must be caught
  // before the conversion. The entry is still made, since Only expects exactly one.
  EXPECT_EQ(Only(bad).VertexCount(), 0);
}

// Emptying the layer's cache drops the entries but not the mesh built for the vector: the same
// pointer comes back until the scene cache is invalidated.
TEST_F(SolidTranslation, CachedMeshIsReusedUntilInvalidated) {
  auto v = FrameVector(types::VT_TORUS, {0, 0, 0}, {{1, 8, 4}, {4, 0, 0}, {3, 1, 0}});
  Translate({v});
  auto first = entries()[0].M;
  layer().meshCache->Empty();
  Translate({v});
  EXPECT_EQ(entries()[0].M, first);
  // With this set, the next translation builds a new mesh although the vector's slots have not
  // changed.
  settings::InvalidateSceneCache = true;
  layer().meshCache->Empty();
  Translate({v});
  EXPECT_NE(entries()[0].M, first);
}

}  // namespace
}  // namespace gq::video::solids_test
