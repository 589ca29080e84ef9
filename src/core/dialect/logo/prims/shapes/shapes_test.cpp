/*
 * Runs one-line programs and direct class calls on a test turtle, and checks what reaches its
 * track, which error is shown and when a render happens. A table of cases pairs a line with the
 * one command it records, with nothing, or with an error; one test runs the table and another
 * checks that it covers the names and aliases of the solids and flat figures. Further tests call
 * the makers directly, with inputs the executor would turn away first. The rest cover numbers that
 * are not finite, arcs drawn in steps, failed renders and the split of the screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/dialect/logo/prims/procs/language_bindings.h"
#include "core/dialect/logo/prims/shapes/shape_classes.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/testing/turtle_world_driver.h"
#include "core/hardware/apple2helpers/testing/console_fixture.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/settings/switches.h"
#include "core/types/turtle/turtle.h"

namespace gq::logo {
namespace {

using testsupport::Recorded;
using testsupport::RecordedSince;
using testsupport::TrackLength;
using testsupport::TurtleWorldDriver;
using types::TurtleCommandType;
using namespace types;

// The program's own bindings, so that every case also shows the name is wired.
std::shared_ptr<PrimitiveRegistry> ShapeRegistry() { return LanguageRegistry(); }

// One line: the one command it records, nothing at all, or the error it answers (nothing
// recorded then).
struct ShapeCase {
  // Run as typed at the console. Its first word is the one CalledNames counts as covered, so a
  // case has to begin with the name it is about, with or without an opening parenthesis.
  std::string line;
  // Empty both for an error and for a line that succeeds without recording. The error field tells
  // the two apart.
  std::optional<Recorded> want;
  // Held without the "error: " prefix, which the test adds. Empty means that the line must succeed
  // and show nothing.
  std::string error;
};

// A blank record on which the makers below fill in just the values their kind of command carries.
// The fields left at zero or empty are compared as well, so a command that sets one of them
// unexpectedly fails its case.
Recorded Rec(TurtleCommandType kind) { return Recorded{kind, 0, 0, {}, {}}; }

// For commands recorded as a block of points, written flat with three numbers to a point: the nine
// numbers of a cone are three points. The last parameter is the command's float value, which the
// cut spheres use for their stretch.
ShapeCase P(std::string line, TurtleCommandType kind, std::vector<double> points, float f = 0) {
  Recorded r = Rec(kind);
  r.P = std::move(points);
  r.F = f;
  return {std::move(line), r, {}};
}
// For commands recorded as one vector of values. The last parameter holds the centring bits, 1, 2
// and 4 for the three axes: vxo [10] 4 [6] has lists on the first and third, so 1 + 4 = 5 is
// expected.
ShapeCase V(std::string line, TurtleCommandType kind, std::vector<double> v, int32_t i = 0) {
  Recorded r = Rec(kind);
  r.V = std::move(v);
  r.I = i;
  return {std::move(line), r, {}};
}
// For commands whose single number is the float value itself, such as the radius of circle 20 or
// the depth of shard 3.
ShapeCase F(std::string line, TurtleCommandType kind, float f) {
  Recorded r = Rec(kind);
  r.F = f;
  return {std::move(line), r, {}};
}
// Leaves the wanted command empty. The test then also demands that the refused line put nothing on
// the track.
ShapeCase E(std::string line, std::string error) {
  return {std::move(line), std::nullopt, std::move(error)};
}
// For a line that is no error and still draws nothing, such as polyoval 0 20 6 with its width of
// 0.
ShapeCase Nothing(std::string line) { return {std::move(line), std::nullopt, {}}; }

// Written out instead of taken from kNeedFinite, so a change to that constant's wording makes
// these cases fail.
const std::string kFinite = "I NEED A FINITE NUMBER";
// One message for either count: dome 10 8 1 has too few sectors, sphere 10 1 16 too few stacks.
const std::string kSectors = "not enough sectors or stacks";
// One message for a start below 1 and for one past the end. The count compared is that of the
// rings: torusslice 20 5 24 30 25 26 has 30 sides but 24 rings, and its start of 25 is refused.
const std::string kStart = "Slice start must be 1 or more and not more than sides";

// Every name and alias of the solids and the flat figures, with the examples and edge cases of
// their rules.
const std::vector<ShapeCase>& ShapeCases() {
  // Built once and shared by the test that runs the lines and the one that collects their names.
  // Inputs and recorded values often differ in order and base, so a new case should be worked out
  // by hand. For cutsphere 10 8 16 6 2, radius 10 is followed by 16 sectors and 8 stacks, and the
  // stack limits 6 and 2 are put in order and lowered by one, to 1 and 5. For ring 2 10 36, the
  // inner radius 10 comes first and the outer is 10 + 2 = 12.
  static const std::vector<ShapeCase> cases = {
      // Cones and funnels: radius, radius2, length, sides, sides drawn, two stretches.
      P("cone 10 30 12", TURTLE_CONE, {10, 0, 30, 12, 12, 1, 1, 0, 0}),
      P("cn 10 30 12", TURTLE_CONE, {10, 0, 30, 12, 12, 1, 1, 0, 0}),
      P("conoid 10 30 12 2", TURTLE_CONE, {10, 0, 30, 12, 12, 2, 2, 0, 0}),
      P("cno 10 30 12 2", TURTLE_CONE, {10, 0, 30, 12, 12, 2, 2, 0, 0}),
      P("coneslice 10 30 12 6", TURTLE_CONE, {10, 0, 30, 12, 6, 1, 1, 0, 0}),
      P("csl 10 30 12 6", TURTLE_CONE, {10, 0, 30, 12, 6, 1, 1, 0, 0}),
      P("conoidslice 10 30 12 6 2", TURTLE_CONE, {10, 0, 30, 12, 6, 2, 2, 0, 0}),
      P("cosl 10 30 12 6 2", TURTLE_CONE, {10, 0, 30, 12, 6, 2, 2, 0, 0}),
      P("cutcone 10 4 30 12", TURTLE_CONE, {10, 4, 30, 12, 12, 1, 1, 0, 0}),
      P("cc 10 4 30 12", TURTLE_CONE, {10, 4, 30, 12, 12, 1, 1, 0, 0}),
      P("cutconoid 10 4 30 12 2", TURTLE_CONE, {10, 4, 30, 12, 12, 2, 2, 0, 0}),
      P("cco 10 4 30 12 2", TURTLE_CONE, {10, 4, 30, 12, 12, 2, 2, 0, 0}),
      P("cutconeslice 10 4 30 12 6", TURTLE_CONE, {10, 4, 30, 12, 6, 1, 1, 0, 0}),
      P("ccs 10 4 30 12 6", TURTLE_CONE, {10, 4, 30, 12, 6, 1, 1, 0, 0}),
      P("cutconoidslice 10 4 30 12 6 2", TURTLE_CONE, {10, 4, 30, 12, 6, 2, 2, 0, 0}),
      P("ccos 10 4 30 12 6 2", TURTLE_CONE, {10, 4, 30, 12, 6, 2, 2, 0, 0}),
      P("duocutconoid 10 4 30 12 2 3", TURTLE_CONE, {10, 4, 30, 12, 12, 2, 3, 0, 0}),
      P("dcc 10 4 30 12 2 3", TURTLE_CONE, {10, 4, 30, 12, 12, 2, 3, 0, 0}),
      P("funnel 10 30 12", TURTLE_FUNNEL, {10, 0, 30, 12, 12, 1, 1, 0, 0}),
      P("fu 10 30 12", TURTLE_FUNNEL, {10, 0, 30, 12, 12, 1, 1, 0, 0}),
      P("funneloid 10 30 12 2", TURTLE_FUNNEL, {10, 0, 30, 12, 12, 2, 2, 0, 0}),
      P("fuo 10 30 12 2", TURTLE_FUNNEL, {10, 0, 30, 12, 12, 2, 2, 0, 0}),
      P("funnelslice 10 30 12 6", TURTLE_FUNNEL, {10, 0, 30, 12, 6, 1, 1, 0, 0}),
      P("fus 10 30 12 6", TURTLE_FUNNEL, {10, 0, 30, 12, 6, 1, 1, 0, 0}),
      P("funneloidslice 10 30 12 6 2", TURTLE_FUNNEL, {10, 0, 30, 12, 6, 2, 2, 0, 0}),
      P("fuos 10 30 12 6 2", TURTLE_FUNNEL, {10, 0, 30, 12, 6, 2, 2, 0, 0}),
      P("cutfunnel 10 4 30 12", TURTLE_FUNNEL, {10, 4, 30, 12, 12, 1, 1, 0, 0}),
      P("cf 10 4 30 12", TURTLE_FUNNEL, {10, 4, 30, 12, 12, 1, 1, 0, 0}),
      P("cutfunneloid 10 4 30 12 2", TURTLE_FUNNEL, {10, 4, 30, 12, 12, 2, 2, 0, 0}),
      P("cfo 10 4 30 12 2", TURTLE_FUNNEL, {10, 4, 30, 12, 12, 2, 2, 0, 0}),
      P("cutfunnelslice 10 4 30 12 6", TURTLE_FUNNEL, {10, 4, 30, 12, 6, 1, 1, 0, 0}),
      P("cfs 10 4 30 12 6", TURTLE_FUNNEL, {10, 4, 30, 12, 6, 1, 1, 0, 0}),
      P("cutfunneloidslice 10 4 30 12 6 2", TURTLE_FUNNEL, {10, 4, 30, 12, 6, 2, 2, 0, 0}),
      P("cfos 10 4 30 12 6 2", TURTLE_FUNNEL, {10, 4, 30, 12, 6, 2, 2, 0, 0}),
      P("duocutfunneloid 10 4 30 12 2 3", TURTLE_FUNNEL, {10, 4, 30, 12, 12, 2, 3, 0, 0}),
      P("dcfo 10 4 30 12 2 3", TURTLE_FUNNEL, {10, 4, 30, 12, 12, 2, 3, 0, 0}),
      // Words that are no numbers read as 0; side counts of 0 and 1 go as given.
      P("cone \"abc 30 12", TURTLE_CONE, {0, 0, 30, 12, 12, 1, 1, 0, 0}),
      P("cone 10 30 1", TURTLE_CONE, {10, 0, 30, 1, 1, 1, 1, 0, 0}),
      E("(cone 10 30 12 4)", "I NEED 3 VALUES"),
      E("(duocutconoid 10 4 30 12 2 3 1)", "I NEED 6 VALUES"),
      // Cylinders, tubes and slices: the sides before the length.
      P("cylinder 5 20 8", TURTLE_CYLINDER, {5, 8, 20, 1, 1, 0}),
      P("cyl 5 20 8", TURTLE_CYLINDER, {5, 8, 20, 1, 1, 0}),
      P("cylinder 5 20 0", TURTLE_CYLINDER, {5, 0, 20, 1, 1, 0}),
      P("cylindroid 5 20 8 2", TURTLE_CYLINDER, {5, 8, 20, 2, 2, 0}),
      P("cyo 5 20 8 2", TURTLE_CYLINDER, {5, 8, 20, 2, 2, 0}),
      P("duocylindroid 5 20 8 1 2", TURTLE_CYLINDER, {5, 8, 20, 1, 2, 0}),
      P("dco 5 20 8 1 2", TURTLE_CYLINDER, {5, 8, 20, 1, 2, 0}),
      P("tube 5 20 8", TURTLE_TUBE, {5, 8, 20, 1, 1, 0}),
      P("tb 5 20 8", TURTLE_TUBE, {5, 8, 20, 1, 1, 0}),
      P("tuboid 5 20 8 2", TURTLE_TUBE, {5, 8, 20, 2, 2, 0}),
      P("tbo 5 20 8 2", TURTLE_TUBE, {5, 8, 20, 2, 2, 0}),
      P("duotuboid 5 20 8 1 2", TURTLE_TUBE, {5, 8, 20, 1, 2, 0}),
      P("dto 5 20 8 1 2", TURTLE_TUBE, {5, 8, 20, 1, 2, 0}),
      P("cylinderslice 5 20 8 90", TURTLE_SLICE, {5, 8, 20, 90, 1, 0}),
      P("cys 5 20 8 90", TURTLE_SLICE, {5, 8, 20, 90, 1, 0}),
      P("cylindroidslice 5 20 8 90 2", TURTLE_SLICE, {5, 8, 20, 90, 2, 0}),
      P("cyos 5 20 8 90 2", TURTLE_SLICE, {5, 8, 20, 90, 2, 0}),
      P("tubeslice 5 20 8 90", TURTLE_PIPESLICE, {5, 8, 20, 90, 1, 0}),
      P("tbs 5 20 8 90", TURTLE_PIPESLICE, {5, 8, 20, 90, 1, 0}),
      P("tuboidslice 5 20 8 90 2", TURTLE_PIPESLICE, {5, 8, 20, 90, 2, 0}),
      // Numbers that are not finite never reach the track.
      E("cone 1e400 30 12", kFinite),
      E("cylinder 5 -1e400 8", kFinite),
      E("tube 5 20 1e39", kFinite),

      // Domes: radius, stacks, sectors; the block has sectors, stacks, stretch, axis, capped.
      P("dome 10 8 16", TURTLE_HEMISPHERE, {10, 16, 8, 1, 0, 0}),
      P("dm 10 8 16", TURTLE_HEMISPHERE, {10, 16, 8, 1, 0, 0}),
      P("domoid 10 8 16 2", TURTLE_HEMISPHERE, {10, 16, 8, 2, 0, 0}),
      P("dmo 10 8 16 2", TURTLE_HEMISPHERE, {10, 16, 8, 2, 0, 0}),
      P("cappeddome 10 8 16", TURTLE_HEMISPHERE, {10, 16, 8, 1, 0, 1}),
      P("capdm 10 8 16", TURTLE_HEMISPHERE, {10, 16, 8, 1, 0, 1}),
      P("cappeddomoid 10 8 16 2", TURTLE_HEMISPHERE, {10, 16, 8, 2, 0, 1}),
      P("capdmo 10 8 16 2", TURTLE_HEMISPHERE, {10, 16, 8, 2, 0, 1}),
      E("dome 10 8 1", kSectors),
      // Spheres: the second value is the stack count, the third the sector count.
      P("sphere 10 8 16", TURTLE_STACKSPHERE, {10, 16, 8, 1, 0, 16, 0, 0, 0}),
      P("sph 10 8 16", TURTLE_STACKSPHERE, {10, 16, 8, 1, 0, 16, 0, 0, 0}),
      E("sphere 10 1 16", kSectors),
      P("spheroid 10 8 16 2", TURTLE_STACKSPHERE, {10, 16, 8, 2, 0, 16, 0, 0, 0}),
      P("spd 10 8 16 2", TURTLE_STACKSPHERE, {10, 16, 8, 2, 0, 16, 0, 0, 0}),
      P("sphereslice 10 8 16 4", TURTLE_STACKSPHERE, {10, 16, 8, 1, 0, 4, 0, 0, 0}),
      P("cappedsphereslice 10 8 16 4", TURTLE_STACKSPHERE, {10, 16, 8, 1, 0, 4, 0, 0, 1}),
      // The short names shared by a plain and a capped solid reach the capped one.
      P("sphs 10 8 16 4", TURTLE_STACKSPHERE, {10, 16, 8, 1, 0, 4, 0, 0, 1}),
      P("spheroidslice 10 8 16 2 5 3", TURTLE_STACKSPHERE, {10, 16, 8, 3, 0, -1, 2, 5, 0}),
      P("cappedspheroidslice 10 8 16 2 5 3", TURTLE_STACKSPHERE, {10, 16, 8, 3, 0, -1, 2, 5, 1}),
      P("spds 10 8 16 2 5 3", TURTLE_STACKSPHERE, {10, 16, 8, 3, 0, -1, 2, 5, 1}),
      // Cut spheres: stacks counted from 1 come in, from 0 go out, in order; the stretch is the
      // float value.
      P("cutsphere 10 8 16 6 2", TURTLE_CROPSPHERE, {10, 16, 8, 1, 5, 0, 16, 0, 0}, 1),
      E("cutsphere 10 8 16 0 4", "invalid minimum"),
      E("cutsphere 10 8 16 2 10", "invalid maximum"),
      P("cutsphere 10 8 16 1 9", TURTLE_CROPSPHERE, {10, 16, 8, 0, 8, 0, 16, 0, 0}, 1),
      E("cutsphere 10 1 16 1 2", kSectors),
      P("cappedcutsphere 10 8 16 2 4", TURTLE_CROPSPHERE, {10, 16, 8, 1, 3, 0, 16, 1, 0}, 1),
      P("csp 10 8 16 2 4", TURTLE_CROPSPHERE, {10, 16, 8, 1, 3, 0, 16, 1, 0}, 1),
      P("cutspheroid 10 8 16 2 4 3", TURTLE_CROPSPHERE, {10, 16, 8, 1, 3, 0, 16, 0, 0}, 3),
      P("cappedcutspheroid 10 8 16 2 4 3", TURTLE_CROPSPHERE, {10, 16, 8, 1, 3, 0, 16, 1, 0}, 3),
      P("cso 10 8 16 2 4 3", TURTLE_CROPSPHERE, {10, 16, 8, 1, 3, 0, 16, 1, 0}, 3),
      P("cutsphereslice 10 8 16 1 4 -1", TURTLE_CROPSPHERE, {10, 16, 8, 0, 3, 0, 16, 0, 0}, 1),
      P("css 10 8 16 1 4 6", TURTLE_CROPSPHERE, {10, 16, 8, 0, 3, 0, 6, 0, 0}, 1),
      P("cutspheroidslice 10 8 16 2 4 3 9 2", TURTLE_CROPSPHERE,
        {10, 16, 8, 1, 3, 0, -1, 0, 0, 3, 9, 0}, 2),
      // The sector-range cut sphere neither orders nor tests its stacks.
      P("csos 10 8 16 6 2 3 9 2", TURTLE_CROPSPHERE, {10, 16, 8, 5, 1, 0, -1, 0, 0, 3, 9, 0}, 2),
      // Striped balls.
      P("amigaball 10 8 16", TURTLE_AMIGABALL, {10, 16, 8, 1, 0, 0}),
      P("ab 10 8 16", TURTLE_AMIGABALL, {10, 16, 8, 1, 0, 0}),
      P("amigaballoid 10 8 16 2", TURTLE_AMIGABALL, {10, 16, 8, 2, 0, 0}),
      P("abo 10 8 16 2", TURTLE_AMIGABALL, {10, 16, 8, 2, 0, 0}),
      E("ab 10 8 1", kSectors),
      // Polyhedra: size, faces, stretch; the plain ones take one value itself.
      V("tetrahedron 5", TURTLE_POLYHEDRON, {5, 4, 1}),
      V("th 5", TURTLE_POLYHEDRON, {5, 4, 1}),
      V("tetrahedroid 5 2", TURTLE_POLYHEDRON, {5, 4, 2}),
      V("tho 5 2", TURTLE_POLYHEDRON, {5, 4, 2}),
      V("octahedron 5", TURTLE_POLYHEDRON, {5, 8, 1}),
      V("oct 5", TURTLE_POLYHEDRON, {5, 8, 1}),
      E("octahedron [5]", "I NEED A VALUE"),
      V("octahedroid 5 2", TURTLE_POLYHEDRON, {5, 8, 2}),
      V("octo 5 2", TURTLE_POLYHEDRON, {5, 8, 2}),
      V("dodecahedron 5", TURTLE_POLYHEDRON, {5, 12, 1}),
      V("dod 5", TURTLE_POLYHEDRON, {5, 12, 1}),
      V("dodecahedroid 5 2", TURTLE_POLYHEDRON, {5, 12, 2}),
      V("dodo 5 2", TURTLE_POLYHEDRON, {5, 12, 2}),
      V("th 0.1", TURTLE_POLYHEDRON, {static_cast<double>(0.1f), 4, 1}),
      // Pyramoids: the height is the ratio times the size; the skewed angles are negated.
      P("pyramoid [10 20 30] 2", TURTLE_PYRAMID, {10, 40, 30, 0, 0, 0}),
      P("pyramoid 10 2", TURTLE_PYRAMID, {10, 20, 10, 0, 0, 0}),
      P("pyo 10 2", TURTLE_PYRAMID, {10, 20, 10, 0, 0, 0}),
      E("pyramoid [10 20] 2", "EXPECT LIST"),
      P("skewpyramoid 10 1 15 -5", TURTLE_PYRAMID, {10, 10, 10, -15, 5, 0}),
      P("skpo 10 1 15 -5", TURTLE_PYRAMID, {10, 10, 10, -15, 5, 0}),

      // Tori: radius, radius2, rings, sides; the block has sides before rings and counts rings
      // from 0.
      P("torus 20 5 24 12", TURTLE_TORUS, {20, 5, 12, 24, 12, 0, 23, 1, 0}),
      P("tr 20 5 24 12", TURTLE_TORUS, {20, 5, 12, 24, 12, 0, 23, 1, 0}),
      E("torus 20 5 0 12", "not enough rings or sides"),
      P("toroid 20 5 24 12 2", TURTLE_TORUS, {20, 5, 12, 24, 12, 0, 23, 2, 0}),
      P("tro 20 5 24 12 2", TURTLE_TORUS, {20, 5, 12, 24, 12, 0, 23, 2, 0}),
      P("torusslice 20 5 24 12 4 10", TURTLE_TORUS, {20, 5, 12, 24, 12, 3, 9, 1, 0}),
      P("trs 20 5 24 12 4 10", TURTLE_TORUS, {20, 5, 12, 24, 12, 3, 9, 1, 0}),
      E("torusslice 20 5 24 12 10 4", "Slice start must be less than end"),
      E("torusslice 20 5 24 12 0 4", kStart),
      E("torusslice 20 5 24 30 25 26", kStart),
      E("torusslice 20 5 24 12 4 25", "Slice end must be 1 or more and not more than sides"),
      P("toroidslice 20 5 24 12 4 10 2", TURTLE_TORUS, {20, 5, 12, 24, 12, 3, 9, 2, 0}),
      P("tros 20 5 24 12 4 10 2", TURTLE_TORUS, {20, 5, 12, 24, 12, 3, 9, 2, 0}),
      P("cylinderarc 20 5 24 12 6", TURTLE_TORUS, {20, 5, 12, 24, 6, 0, 23, 1, 0}),
      P("cya 20 5 24 12 6", TURTLE_TORUS, {20, 5, 12, 24, 6, 0, 23, 1, 0}),
      E("cylinderarc 20 5 24 12 13", "Arc must be between 1 and sides"),
      P("cylindroidarc 20 5 24 12 6 2", TURTLE_TORUS, {20, 5, 12, 24, 6, 0, 23, 2, 0}),
      P("cyoa 20 5 24 12 6 2", TURTLE_TORUS, {20, 5, 12, 24, 6, 0, 23, 2, 0}),
      P("cylinderarcslice 20 5 24 12 6 4 10", TURTLE_TORUS, {20, 5, 12, 24, 6, 3, 9, 1, 0}),
      P("cyas 20 5 24 12 6 4 10", TURTLE_TORUS, {20, 5, 12, 24, 6, 3, 9, 1, 0}),
      P("cylindroidarcslice 20 5 24 12 6 4 10 2", TURTLE_TORUS, {20, 5, 12, 24, 6, 3, 9, 2, 0}),
      P("cyoas 20 5 24 12 6 4 10 2", TURTLE_TORUS, {20, 5, 12, 24, 6, 3, 9, 2, 0}),
      P("tubearc 20 5 24 12 6", TURTLE_TORUSPIPE, {20, 5, 12, 24, 6, 0, 23, 1, 0}),
      P("tba 20 5 24 12 6", TURTLE_TORUSPIPE, {20, 5, 12, 24, 6, 0, 23, 1, 0}),
      P("tuboidarc 20 5 24 12 6 2", TURTLE_TORUSPIPE, {20, 5, 12, 24, 6, 0, 23, 2, 0}),
      P("tboa 20 5 24 12 6 2", TURTLE_TORUSPIPE, {20, 5, 12, 24, 6, 0, 23, 2, 0}),
      P("tubearcslice 20 5 24 12 6 4 10", TURTLE_TORUSPIPE, {20, 5, 12, 24, 6, 3, 9, 1, 0}),
      P("tbas 20 5 24 12 6 4 10", TURTLE_TORUSPIPE, {20, 5, 12, 24, 6, 3, 9, 1, 0}),
      P("tuboidarcslice 20 5 24 12 6 4 10 2", TURTLE_TORUSPIPE, {20, 5, 12, 24, 6, 3, 9, 2, 0}),
      P("tboas 20 5 24 12 6 4 10 2", TURTLE_TORUSPIPE, {20, 5, 12, 24, 6, 3, 9, 2, 0}),
      // Rings: width, inner radius, segments; the block has inner, outer, segments, end,
      // stretch, start.
      P("ring 2 10 36", TURTLE_RING, {10, 12, 36, 360, 1, 0}),
      E("ring 2 10 1", "not enough segments"),
      P("ringarc 2 10 36 400", TURTLE_RING, {10, 12, 36, 400, 1, 0}),
      P("ringoid 2 10 36 2", TURTLE_RING, {10, 12, 36, 360, 2, 0}),
      P("ringoidarc 2 10 36 [30 5] 1", TURTLE_RING, {10, 12, 36, 30, 1, 5}),
      P("ringoidarc 2 10 36 [-4 50] 1", TURTLE_RING, {10, 12, 36, 36, 1, 0}),
      P("ringoidarc 2 10 36 12 1", TURTLE_RING, {10, 12, 36, 12, 1, 0}),
      E("ring 1e308 1e308 36", kFinite),
      // Rollers: wall width, inner radius, length, segments.
      P("roller 1 10 30 24", TURTLE_ROLLER, {10, 11, 24, 360, 1, 30}),
      P("rolloid 1 10 30 24 2", TURTLE_ROLLER, {10, 11, 24, 360, 2, 30}),
      E("roller 1 10 30 1", "not enough segments"),

      // Cubes and cuboids; a one-item list centres the axis (solid forms only).
      V("cube 10", TURTLE_LINECUBE, {10, 10, 10}),
      V("cb 10", TURTLE_LINECUBE, {10, 10, 10}),
      V("cube [10]", TURTLE_LINECUBE, {10, 10, 10}),
      V("voxel [10]", TURTLE_CUBE, {10, 10, 10}, 7),
      V("vx 10", TURTLE_CUBE, {10, 10, 10}, 0),
      V("cuboid 10 4 6", TURTLE_LINECUBE, {10, 4, 6}),
      V("cbo 10 [4] 6", TURTLE_LINECUBE, {10, 4, 6}),
      V("voxeloid 10 [4] 6", TURTLE_CUBE, {10, 4, 6}, 2),
      V("vxo [10] 4 [6]", TURTLE_CUBE, {10, 4, 6}, 5),
      E("(cuboid 10 4 6 8)", "I NEED 3 VALUES"),
      E("voxel 1e400", kFinite),
      // Pyramids, tents and prisms.
      P("pyramid 10", TURTLE_PYRAMID, {10, 10, 10, 0, 0, 0}),
      P("py [10 20 30]", TURTLE_PYRAMID, {10, 20, 30, 0, 0, 0}),
      E("pyramid [10 20]", "I NEED A VALUE OR LIST OF 3 VALUES"),
      V("ramp 10 5 20", TURTLE_PRISM, {10, 5, 20}),
      V("prism 10 5 20", TURTLE_LINE_PRISM, {10, 5, 20}),
      V("pri 10 5 20", TURTLE_LINE_PRISM, {10, 5, 20}),
      V("peak 10 5 20", TURTLE_LINE_TENT, {10, 5, 20}),
      V("tent 10 5 20", TURTLE_TENT, {10, 5, 20}),
      E("(tent 10 5 20 1)", "I NEED 3 VALUES "),
      // The shard's depth is its float value.
      F("shard 3", TURTLE_SHARD, 3),
      E("shard [1 2]", "EXPECTS VALUE"),
      // The skewed and trapezoidal boxes.
      P("skewpyramid [10 20 30] 15 -5", TURTLE_PYRAMID, {10, 20, 30, -15, 5, 0}),
      P("skp 10 15 -5", TURTLE_PYRAMID, {10, 10, 10, -15, 5, 0}),
      E("skewpyramid [10 20] 15 -5", "EXPECT LIST"),
      P("trapevoxeloid 10 10 10 0 0.5", TURTLE_TRAPEVOXELOID, {10, 10, 10, 0.0000001, 0.5, 0}),
      P("tvo 10 10 10 2 0.5", TURTLE_TRAPEVOXELOID, {10, 10, 10, 2, 0.5, 0}),
      P("skewvoxeloid 10 10 10 0 30", TURTLE_SKEWVOXELOID, {10, 10, 10, 0, -30, 0}),
      P("skv 10 10 10 15 30", TURTLE_SKEWVOXELOID, {10, 10, 10, -15, -30, 0}),
      P("skewtrapevoxeloid 10 10 10 1 1 20 0", TURTLE_SKEWTRAPEVOXELOID,
        {10, 10, 10, 1, 1, 0, -20, 0, 0}),
      P("skvo 10 10 10 0 1 20 5", TURTLE_SKEWTRAPEVOXELOID,
        {10, 10, 10, 0.0000001, 1, 0, -20, -5, 0}),
      E("skvo 10 10 1e400 1 1 20 5", kFinite),
      // Icospheres: radius, stretch, 0, each in single precision.
      V("ico 5", TURTLE_SPHERE, {5, 1, 0}),
      V("icosphere 5", TURTLE_SPHERE, {5, 1, 0}),
      V("ico [5 2]", TURTLE_SPHERE, {5, 1, 0}),
      V("icospheroid 5 2", TURTLE_SPHERE, {5, 2, 0}),
      V("icd 5 2", TURTLE_SPHERE, {5, 2, 0}),
      V("ico 0.1", TURTLE_SPHERE, {static_cast<double>(0.1f), 1, 0}),

      // Flat figures. Arcs: (radius, angle, direction), (full angle, reposition, segments).
      P("arc 90 50", TURTLE_LINEARC, {50, 90, 1, 90, 0, 0}),
      P("arc [90 8] 50", TURTLE_LINEARC, {50, 90, 1, 90, 0, 8}),
      P("pie [90 8] 50", TURTLE_ARC, {50, 90, 1, 90, 0, 0}),
      P("leftarc 90 50", TURTLE_LINEARC, {50, 90, 1, 90, 1, 0}),
      P("larc [90 8] 50", TURTLE_LINEARC, {50, 90, 1, 90, 1, 8}),
      P("rightarc 90 50", TURTLE_LINEARC, {50, 90, -1, 90, 1, 0}),
      P("rarc 90 50", TURTLE_LINEARC, {50, 90, -1, 90, 1, 0}),
      P("leftmarc 90 50", TURTLE_MARK_ARC, {50, 90, 1, 90, 1, 0}),
      P("lmarc 90 50", TURTLE_MARK_ARC, {50, 90, 1, 90, 1, 0}),
      P("rightmarc 90 50", TURTLE_MARK_ARC, {50, 90, -1, 90, 1, 0}),
      P("rmarc 90 50", TURTLE_MARK_ARC, {50, 90, -1, 90, 1, 0}),
      E("arc 1e400 50", kFinite),
      E("larc 90 1e400", kFinite),
      // Circles, ellipses, triangles, polygons.
      F("circle 20", TURTLE_LINECIRCLE, 20),
      F("cir 20", TURTLE_LINECIRCLE, 20),
      F("spot 20", TURTLE_CIRCLE, 20),
      F("sp 20", TURTLE_CIRCLE, 20),
      V("ellipse 20 10", TURTLE_LINEELLIPSE, {20, 10, 0}),
      V("ell 20 10", TURTLE_LINEELLIPSE, {20, 10, 0}),
      V("oval 20 10", TURTLE_ELLIPSE, {20, 10, 0}),
      E("(oval 20 10 5)", "I NEED 2 VALUES"),
      V("iso 10 20", TURTLE_LINE_ISO, {10, 20, 0}),
      V("fiso 10 20", TURTLE_ISO, {10, 20, 0}),
      V("rhombus 10 20", TURTLE_RHOMBUS, {10, 20, 0}),
      V("skewiso 10 20 15", TURTLE_LINE_ISO, {10, 20, -15}),
      V("ski 10 20 15", TURTLE_LINE_ISO, {10, 20, -15}),
      V("skewfiso 10 20 15", TURTLE_ISO, {10, 20, -15}),
      V("skf 10 20 15", TURTLE_ISO, {10, 20, -15}),
      V("triangle 10 20", TURTLE_LINETRIANGLE, {10, 20, 0}),
      V("tri 10 20", TURTLE_LINETRIANGLE, {10, 20, 0}),
      V("wedge 10 20", TURTLE_TRIANGLE, {10, 20, 0}),
      V("poly 10 6", TURTLE_LINEPOLY, {10, 6, 1}),
      V("(poly 10 6.7 9)", TURTLE_LINEPOLY, {10, 6, 1}),
      V("polyspot 10 6", TURTLE_POLY, {10, 6, 1}),
      V("ps 10 6", TURTLE_POLY, {10, 6, 1}),
      V("polyoval 40 0 6", TURTLE_POLY, {40, 6, 1}),
      V("polyoval 40 20 6", TURTLE_POLY, {20, 6, 2}),
      Nothing("polyoval 0 20 6"),
      V("polyellipse 40 20 6", TURTLE_LINEPOLY, {20, 6, 2}),
      // Squares and quads: the centring bits are 1 for the width, 2 for the height.
      V("box [20]", TURTLE_LINEQUAD, {20, 20, 0}, 3),
      V("box 20", TURTLE_LINEQUAD, {20, 20, 0}, 0),
      V("square 20", TURTLE_QUAD, {20, 20, 0}, 0),
      V("sq [20]", TURTLE_QUAD, {20, 20, 0}, 3),
      V("rect [30] 20", TURTLE_LINEQUAD, {30, 20, 0}, 1),
      V("quad 30 [20]", TURTLE_QUAD, {30, 20, 0}, 2),
      V("qd [30] [20]", TURTLE_QUAD, {30, 20, 0}, 3),
      E("square 1e400", kFinite),
      // Trapezoids and skewed rectangles.
      V("trapezoid 40 20 0.5", TURTLE_TRAPEZOID, {40, 20, 0.5}),
      V("tz 40 20 0.5", TURTLE_TRAPEZOID, {40, 20, 0.5}),
      V("traperect 40 20 0.5", TURTLE_LINETRAPEZOID, {40, 20, 0.5}),
      V("tre 40 20 0.5", TURTLE_LINETRAPEZOID, {40, 20, 0.5}),
      V("skewquad 40 20 15", TURTLE_SKEWQUAD, {40, 20, -15}),
      V("skq 40 20 15", TURTLE_SKEWQUAD, {40, 20, -15}),
      V("skewrect 40 20 15", TURTLE_LINESKEWQUAD, {40, 20, -15}),
      V("skr 40 20 15", TURTLE_LINESKEWQUAD, {40, 20, -15}),
      P("skewtrapezoid 40 20 0.5 15", TURTLE_SKEWTRAPEZOID, {40, 20, 0, 0.5, -15, 0}),
      P("skt 40 20 0.5 15", TURTLE_SKEWTRAPEZOID, {40, 20, 0, 0.5, -15, 0}),
      P("skewtraperect 40 20 0.5 15", TURTLE_LINESKEWTRAPEZOID, {40, 20, 0, 0.5, -15, 0}),
      P("sktr 40 20 0.5 15", TURTLE_LINESKEWTRAPEZOID, {40, 20, 0, 0.5, -15, 0}),
      E("trapezoid 40 1e400 0.5", kFinite),
  };
  return cases;
}

TEST(ShapePrimitives, EveryNameRecordsItsOneCommandOrItsError) {
  // One driver serves the whole table, so its track grows from case to case and a case is judged
  // by what it adds.
  TurtleWorldDriver d(ShapeRegistry());
  for (const ShapeCase& c : ShapeCases()) {
    // Taken anew for every line, because the commands of the earlier cases are still on the track.
    const size_t before = TrackLength(*d.verire);
    const std::string shown = d.Run(c.line);
    const auto recorded = RecordedSince(*d.verire, before);
    // Tested before the wanted command: an error case leaves that empty too and would otherwise be
    // taken for a line that should succeed without recording.
    if (!c.error.empty()) {
      EXPECT_EQ(shown, "error: " + c.error) << c.line;
      // The check of the inputs has to come before the recording, or a refused shape would still
      // be drawn by the next render.
      EXPECT_TRUE(recorded.empty()) << c.line;
      continue;
    }
    EXPECT_EQ(shown, "") << c.line;
    // The line succeeded but must leave the track as it was.
    if (!c.want) {
      EXPECT_TRUE(recorded.empty()) << c.line;
      continue;
    }
    // Ends the test on a mismatch, since the next line reads the first entry. It also catches a
    // name that records its shape twice or adds a helper command.
    ASSERT_EQ(recorded.size(), 1u) << c.line;
    // Values that pass through single precision need the rounded number on the wanted side: th 0.1
    // is compared with 0.1f widened to a double, which differs from the double 0.1.
    EXPECT_EQ(recorded[0], *c.want) << c.line;
  }
}

// The words a case line calls: its first word, less an opening parenthesis.
std::set<std::string> CalledNames() {
  std::set<std::string> names;
  for (const ShapeCase& c : ShapeCases()) {
    // For a line without a space, find gives npos and substr then takes the whole line.
    std::string first = c.line.substr(0, c.line.find(' '));
    // Lines such as (cone 10 30 12 4) use the parenthesis to pass more inputs than usual; the name
    // counted is cone.
    if (!first.empty() && first[0] == '(') first.erase(0, 1);
    names.insert(first);
  }
  return names;
}

// Picks the rows that the table above has to cover. The fragment classes, the pins and the dots
// are in neither set, so they need no case here.
bool IsShapeRow(const PrimitiveRow& row) {
  // The transparent comparator lets a row's text be looked up without first making a std::string
  // of it.
  static const std::set<std::string, std::less<>> classes = {
      "StandardCommandCYLINDER", "StandardCommandCUBE",   "StandardCommandCUBEXYZ",
      "StandardCommandPYRAMID",  "StandardCommandRAMP",   "StandardCommandSHARD",
      "StandardCommandSPHERE",   "StandardCommandARC",    "StandardCommandCIRCLE",
      "StandardCommandELLIPSE",  "StandardCommandISO",    "StandardCommandPOLY",
      "StandardCommandQUAD",     "StandardCommandQUADXY", "StandardCommandTRIANGLE"};
  // Rows of plain handlers, which have no class to go by. Their main names are enough, since the
  // caller goes on to the aliases of a row it accepts.
  static const std::set<std::string, std::less<>> handlers = {
      "skewpyramid", "trapevoxeloid", "skewtrapevoxeloid", "leftarc", "leftmarc",
      "skewiso",     "trapezoid",     "skewtrapezoid",     "polyoval"};
  // The name counts only when the class is empty, so a row of some other class is not taken in for
  // its name alone.
  return classes.contains(row.Class) || (row.Class.empty() && handlers.contains(row.Name));
}

TEST(ShapePrimitives, TheTableCallsEveryNameAndAliasOfTheFiguresAndSolids) {
  // Collected once before the loop, as a set, so that a name used by several cases counts the same
  // as one used once.
  const std::set<std::string> called = CalledNames();
  size_t names = 0;
  for (const PrimitiveRow* row : AllPrimitiveRows()) {
    if (!IsShapeRow(*row)) continue;
    std::vector<std::string> keys{std::string(row->Name)};
    // The aliases are one string with spaces between them, which the stream splits; an empty
    // string gives no alias and leaves the main name alone.
    std::istringstream aliases{std::string(row->Aliases)};
    // A leading ~ is not part of the word that is typed, so it is cut off before the lookup.
    // Reading the first character is sound because the extraction never yields an empty word.
    for (std::string a; aliases >> a;) keys.push_back(a[0] == '~' ? a.substr(1) : a);
    for (const std::string& k : keys) {
      ++names;
      EXPECT_TRUE(called.contains(k)) << k << " has no case";
    }
  }
  // Guards against a pass that tests nothing: if the row filter matched no rows, the loop above
  // would find no missing case and the test would succeed.
  EXPECT_GT(names, 150u);
}

TEST(ShapePrimitives, EveryRoundSolidRowHasAModeOfItsInputCount) {
  std::map<std::string, size_t> modes;
  // Turned into a map so that a row's mode can be looked up directly.
  for (const auto& [mode, count] : SolidModeCounts()) modes[mode] = count;
  size_t rows = 0;
  for (const PrimitiveRow* row : AllPrimitiveRows()) {
    if (row->Class != "StandardCommandCYLINDER") continue;
    ++rows;
    const auto it = modes.find(std::string(row->Mode));
    // Has to stop the test here, since the next line reads through the iterator. A mode that is
    // misspelt in a row shows up as this failure.
    ASSERT_NE(it, modes.end()) << row->Name << " has the unknown mode " << row->Mode;
    // The executor counts inputs by the row and the class counts them by the mode. If the two
    // differed, a call with the number of inputs the row asks for would be refused by the class.
    EXPECT_EQ(it->second, row->Inputs.size()) << row->Name;
  }
  // An exact count, so adding or removing a row of this class means changing the number here.
  EXPECT_EQ(rows, 72u);
}

// ---- class level: what the executor's own input count would answer first ----

types::TokenList Numbers(size_t n) {
  types::TokenList l;
  // All values are the same valid number, so the only thing a class can object to is how many
  // there are. With n = 0 the list is empty.
  for (size_t i = 0; i < n; ++i) l.Push(types::NewToken(types::TokenType::NUMBER, "3"));
  return l;
}

TEST(ShapePrimitives, ClassesRefuseTooFewValuesWithTheirOwnMessage) {
  TurtleWorldDriver d(ShapeRegistry());
  for (const auto& [mode, count] : SolidModeCounts()) {
    auto cmd = NewStandardCommandCYLINDER(mode);
    const size_t before = TrackLength(*d.verire);
    // One value short of what the mode needs. The count is unsigned, so this relies on modes
    // having at least one value; a mode with exactly one is called with an empty list.
    auto r = cmd->Execute(*d.d, d.verire.get(), Numbers(count - 1), mode);
    ASSERT_FALSE(r) << mode;
    // A mode of one value has wording of its own. A mode of three is called with two values and
    // answers "I NEED 3 VALUES".
    EXPECT_EQ(r.error().Message, count == 1 ? "I NEED A VALUE" : NeedValues(count)) << mode;
    EXPECT_EQ(TrackLength(*d.verire), before) << mode;
  }
  // Pairs a command, already made with its flags, with a number of inputs that is too small for
  // it.
  struct Case {
    LegacyCommandPtr cmd;
    size_t given;
    std::string error;
  };
  // The texts are compared to the last character: the RAMP message for three values ends in a
  // space and the CUBEXYZ one does not. Some classes answer an empty list differently from a short
  // one, as CUBEXYZ and RAMP show with 0 and 2 values.
  const std::vector<Case> cases = {
      {NewStandardCommandCUBE(false), 0, "I NEED A VALUE"},
      {NewStandardCommandCUBEXYZ(true), 0, "EXPECT EXPRESSION"},
      {NewStandardCommandCUBEXYZ(true), 2, "I NEED 3 VALUES"},
      {NewStandardCommandPYRAMID(true), 0, "I NEED A VALUE OR LIST OF 3 VALUES"},
      {NewStandardCommandRAMP(true, true), 2, "I NEED 3 VALUES "},
      {NewStandardCommandRAMP(false, false), 0, "EXPECT EXPRESSION"},
      {NewStandardCommandSHARD(), 0, "EXPECT EXPRESSION"},
      {NewStandardCommandSPHERE(false), 0, "EXPECT EXPRESSION"},
      {NewStandardCommandARC(false), 1, "I NEED 2 VALUES"},
      {NewStandardCommandCIRCLE(true), 0, "I NEED A VALUE"},
      {NewStandardCommandELLIPSE(false), 1, "I NEED 2 VALUES"},
      {NewStandardCommandISO(true, true), 1, "I NEED 2 VALUES"},
      {NewStandardCommandPOLY(false), 1, "I NEED 2 VALUES"},
      {NewStandardCommandQUAD(false), 0, "I NEED A VALUE"},
      {NewStandardCommandQUADXY(true), 1, "I NEED 2 VALUES"},
      {NewStandardCommandTRIANGLE(true), 0, "EXPECT EXPRESSION"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const size_t before = TrackLength(*d.verire);
    // The calling name "x" belongs to no shape, so the messages expected here cannot depend on the
    // name.
    auto r = cases[i].cmd->Execute(*d.d, d.verire.get(), Numbers(cases[i].given), "x");
    ASSERT_FALSE(r) << i;
    EXPECT_EQ(r.error().Message, cases[i].error) << i;
    // The refusal has to come before anything is recorded, here as with the modes above.
    EXPECT_EQ(TrackLength(*d.verire), before) << i;
  }
  // At the console the executor counts the inputs first.
  EXPECT_EQ(d.Run("cone 10 30"), "error: not enough inputs to cone");
  EXPECT_EQ(d.Run("ellipse 20"), "error: not enough inputs to ellipse");
}

// The NaN face answers for a zero vector is refused as a value too large for the track is: no
// NaN or infinity reaches the track.
TEST(ShapePrimitives, NoNumberThatIsNotFiniteReachesTheTrack) {
  TurtleWorldDriver d(ShapeRegistry());
  // Makes sure of the source of the NaNs first. If face answered ordinary numbers for equal
  // points, the cases built on it would no longer test NaN.
  ASSERT_EQ(d.Run("print face [1 2 3] [1 2 3]"), "NaN NaN NaN");
  struct Case {
    std::string line, shown;
  };
  // The cases bring in bad numbers in three ways: NaN taken from face, 1e400, which overflows a
  // double, and 1e300, which overflows only in single precision. The one line that succeeds has
  // infinite bounds for its arc; these are limited to 0 and the 36 segments, just as [-4 50] is in
  // the table above, so finite numbers are recorded.
  const Case cases[] = {
      {"cone item 1 face [1 2 3] [1 2 3] 30 12", "error: I NEED A FINITE NUMBER"},
      {"voxel item 1 face [1 2 3] [1 2 3]", "error: I NEED A FINITE NUMBER"},
      {"dot face [1 2 3] [1 2 3]", "error: I NEED A FINITE NUMBER"},
      {"setdotsize item 3 face [1 2 3] [1 2 3]", "error: I NEED A FINITE NUMBER"},
      {"skewtrapezoid 40 20 item 2 face [1 2 3] [1 2 3] 15", "error: I NEED A FINITE NUMBER"},
      {"cutspheroid 1e300 8 16 1 2 1e300", "error: I NEED A FINITE NUMBER"},
      {"ringoidarc 1e400 10 36 [1 5] 1", "error: I NEED A FINITE NUMBER"},
      {"ringoidarc 2 10 36 [-1e400 1e400] 1", ""},
      {"skewpyramid [1 2 1e400] 0 0", "error: I NEED A FINITE NUMBER"},
      {"dot [1 1e400]", "error: I NEED A FINITE NUMBER"},
      {"setdotsize 1e400", "error: I NEED A FINITE NUMBER"},
  };
  // Kept from before the lines run, so that the refused setdotsize calls can be shown to have
  // changed nothing.
  const auto dotSize = d.verire->DotSize;
  for (const Case& c : cases) EXPECT_EQ(d.Run(c.line), c.shown) << c.line;
  // Taken only after the last line has run, and then held while the track and the dots are read.
  std::lock_guard lock(d.verire->tm);
  for (const auto& c : d.verire->Track) {
    // Gathers the numbers of a command from the three places that can hold them: the float value,
    // the vector and the points. A bad number in a field unusual for its kind is thus found too.
    std::vector<double> values{c->FValue};
    // A command may have no vector, so the pointer is tested before it is read.
    if (c->VValue()) values.insert(values.end(), c->VValue()->begin(), c->VValue()->end());
    for (const auto& p : c->PValue()) values.insert(values.end(), p.begin(), p.end());
    for (double v : values) EXPECT_TRUE(std::isfinite(v)) << c->Type;
  }
  // The refused lines asked for a dot of NaNs and for one with an infinite y. Either of them would
  // differ from the origin, as a NaN is unequal to everything.
  for (const auto& dot : d.verire->Dots) EXPECT_EQ(dot.Point, (Vec3{0, 0, 0}));
  EXPECT_EQ(d.verire->DotSize, dotSize);
}

TEST(ShapePrimitives, FluidArcsGrowTheirAngleInStepsToOneCommand) {
  TurtleWorldDriver d(ShapeRegistry());
  d.verire->SetFluid(true);
  // With a step of 30 an arc of 90 degrees grows from 1 to 31 and 61, and the last step stops at
  // 90 instead of going on to 91.
  d.verire->GradualDelta = 30;
  for (const char* line : {"leftarc 90 50", "rmarc 90 50"}) {
    const size_t before = TrackLength(*d.verire);
    // Taken per line, so that the renders of the first arc do not count for the second.
    const int renders = d.world->host->renders;
    ASSERT_EQ(d.Run(line), "") << line;
    const auto recorded = RecordedSince(*d.verire, before);
    // The steps must lengthen the one recorded command. If each step recorded its own, a 90 degree
    // arc would leave four on the track and later renders would draw them all.
    ASSERT_EQ(recorded.size(), 1u) << line;
    // The first letter tells leftarc from rmarc. It selects the kind expected and the sign of the
    // direction, 1 for left and -1 for right.
    const bool left = line[0] == 'l';
    EXPECT_EQ(recorded[0].Kind, left ? TURTLE_LINEARC : TURTLE_MARK_ARC) << line;
    // The recorded angle is the full 90, so what stays on the track is the same as for an arc
    // drawn at once.
    EXPECT_EQ(recorded[0].P, (std::vector<double>{50, 90, left ? 1.0 : -1.0, 90, 1, 0})) << line;
    // 1, 31, 61 and 90 degrees.
    EXPECT_GE(d.world->host->renders - renders, 4) << line;
  }
}

// ---- the shared ending ----

TEST(ShapePrimitives, AFailedRenderIsReportedAndTheCommandStaysForTheNextRender) {
  TurtleWorldDriver d(ShapeRegistry());
  // Makes the render of this turtle fail from now on, until the entry is cleared near the end of
  // the test.
  d.world->host->failFor["verire"] = "render broke";
  // A global switch, so it has to be set back before the quiet half below and before other tests
  // run. No assertion that could leave the test early stands between the two settings.
  settings::Verbose = true;
  testing::internal::CaptureStdout();
  const std::string shown = d.Run("cone 10 30 12");
  const std::string printed = testing::internal::GetCapturedStdout();
  settings::Verbose = false;
  EXPECT_EQ(shown, "error: render broke");
  // Searched for as a part of the output, so other text printed during the run does not matter.
  EXPECT_NE(printed.find("ERROR: render broke"), std::string::npos) << printed;
  auto recorded = RecordedSince(*d.verire, 0);
  // Reading the last entry of an empty track would be undefined, so the test stops here if nothing
  // was recorded.
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(recorded.back().Kind, TURTLE_CONE);

  // Without Verbose nothing is printed; the handlers answer success whatever the render says.
  testing::internal::CaptureStdout();
  // This command ends in the shared ending and so answers with the render's error.
  EXPECT_EQ(d.Run("tube 5 20 8"), "error: render broke");
  // A plain handler meets the same failing render but drops the result, so the line looks
  // successful.
  EXPECT_EQ(d.Run("skv 10 10 10 15 30"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  d.world->host->failFor.clear();
  // The first render that works again has to draw the commands left over from the failed ones as
  // well as the new sphere.
  EXPECT_EQ(d.Run("sphere 10 8 16"), "");
  std::lock_guard lock(d.verire->tm);
  // The next index stands at the end of the track, so no recorded command is still waiting to be
  // drawn.
  EXPECT_EQ(d.verire->NextTrackIndex, static_cast<int64_t>(d.verire->Track.size()));
  size_t cones = 0;
  // Each comparison adds 0 or 1. A count of one shows that the later render used the cone already
  // on the track and did not record it again.
  for (const auto& c : d.verire->Track) cones += c->Type == TURTLE_CONE;
  EXPECT_EQ(cones, 1u);
}

// The console fixture supplies the slot, the screen and the row reader used below, which the
// turtle driver alone does not have.
class ShapeDisplay : public apple2helpers::testsupport::ConsoleTest {};

TEST_F(ShapeDisplay, TheFirstShapeSplitsTheScreenAndLaterOnesLeaveTheTextAlone) {
  TurtleWorldDriver d(ShapeRegistry());
  // Ties the driver to the fixture's slot. The text and the vector layer checked below belong to
  // that slot, so the shapes have to act on it.
  d.d->ent = slot.get();
  // Text on rows 3 and 23 of the text window, 1 being the top.
  auto write = [&](int64_t row, const std::string& text) {
    // The cursor has to be placed before the text is put, as the text goes where the cursor
    // stands.
    apple2helpers::HTab(*slot, 1);
    apple2helpers::VTab(*slot, row);
    Screen().PutStr(text);
  };
  auto shown = [&](const std::string& text) {
    // Looks through every row of the wide buffer, so the test need not know which buffer row a row
    // of the text window falls on. The whole row has to match.
    for (int64_t y = 0; y < types::wideBufferHeight; ++y) {
      if (Row(y) == text) return true;
    }
    return false;
  };
  write(3, "kept");
  write(23, "cleared");
  // Shows that both texts were visible to begin with. Otherwise the missing text further down
  // would prove nothing.
  ASSERT_TRUE(shown("kept") && shown("cleared"));
  // The split depends on the layer being off before the first shape, so this has to hold before
  // the cone is run.
  ASSERT_FALSE(slot->GFX.at("VCTR")->GetActive());
  EXPECT_EQ(d.Run("cone 10 30 12"), "");
  EXPECT_TRUE(slot->GFX.at("VCTR")->GetActive());
  EXPECT_TRUE(shown("kept"));
  // The split clears the text on row 23, while the text on row 3 is still found.
  EXPECT_FALSE(shown("cleared"));

  // Written to the row that was just cleared, so a second split would wipe it out again.
  write(23, "stays");
  // The layer is now on, so these shapes find the display up and must not split it again. They
  // come from four different classes, the fragment among them, so the rule is tried beyond the
  // cone.
  for (const char* line : {"voxel 10", "ico 5", "quad 3 4", "frag"}) {
    EXPECT_EQ(d.Run(line), "") << line;
    EXPECT_TRUE(shown("stays")) << line;
  }
}

}  // namespace
}  // namespace gq::logo
