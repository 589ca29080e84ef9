/*
 * Offers the turtle's shape operations as free functions that take the turtle as their first
 * argument. They fall into two groups: operations that draw, mark, set up or load, and accessors
 * that return references into the turtle. Operations returning Status can report a failure, such
 * as an unknown plot name, while the void ones give the caller no result to check. References from
 * the accessors point at live state, so they must not be used after the lock that guards the field
 * is released.
 */
#pragma once
// The shapes face of a turtle: the figure, solid and fragment recorders, marks, ropes and dots,
// letters, speckles, models and grids.
//
// Each function is the turtle's member of the same name (turtle.h says what it does and which
// lock it takes); a field accessor gives the field itself, read and written under the lock
// turtle.h names for it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/types/screen/video_palette.h"
#include "core/types/turtle/turtle_command.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::accelimage {
class RGBAImage;
}
namespace gq::settings {
struct LogoLightConfig;
}

namespace gq::types {

class LogoVarTable;
struct Missile;
class TokenList;
class TurtleAnimationState;
class TurtleBatch;
class TurtleSyncManager;
// TurtleModel and TurtleGrid appear below only behind a shared_ptr or a reference, so their names
// are enough here. A caller that looks inside one has to include its definition.
struct TurtleModel;
struct TurtleGrid;
class VectorTrack;
// The fixed int64_t base lets the enum be passed by value without its enumerators being known
// here. It must match the base in the definition.
enum TurtleSpeckleStyle : int64_t;

namespace shapes {

void Circle(Turtle& t, float r, bool solid);
void Ellipse(Turtle& t, double r1, double r2, bool solid);
void Triangle(Turtle& t, float a1, float a2, bool solid);
void Poly(Turtle& t, float size, float sides, bool solid);
void PolyOval(Turtle& t, float size, float sizeh, float sides, bool solid);
// The first size is half the base: in the drawing code a half width of 3 puts corners 3 to the
// right and 3 to the left, a base of 6.
void IsoTriangle(Turtle& t, double halfWidth, double height, double skew, bool solid);
// The ratio compares the far edge with the near one: 1 gives a rectangle and 0 a triangle.
void Trapezoid(Turtle& t, double x, double y, double ratio, bool solid);
void SkewRect(Turtle& t, double x, double y, double angle, bool solid);
void SkewTrapezoid(Turtle& t, double x, double y, double ratio, double angle, bool solid);
void Arc(Turtle& t, float r, float angle, float fullAngle, float dir, bool solid, int64_t segments);
void ArcRepos(Turtle& t, float r, float angle, float fullAngle, float dir, bool solid,
              int64_t segments);
// When drawn, centring shifts the shape back by half its size along that direction, so a quad 10
// wide with cx set spans -5 to 5.
void Quad(Turtle& t, const VideoPalette& palette, float x, float y, bool solid, bool cx, bool cy);
void Cube(Turtle& t, const VideoPalette& palette, float x, float y, float z, bool solid, bool cx,
          bool cy, bool cz);
void Tent(Turtle& t, double w, double h, double d, bool solid);
void Prism(Turtle& t, double w, double h, double d, bool solid);
void Pyramid(Turtle& t, float width, float height, float depth, float anglew, float angled,
             bool solid);
void Torus(Turtle& t, double radius, double radius2, double rings, double sides, double sidesCutoff,
           double rStart, double rEnd, bool pipe, double zStretch);
void Ring(Turtle& t, double radiusInner, double radiusOuter, double segments, double startAngle,
          double endAngle, double stretch);
void Roller(Turtle& t, double radiusInner, double radiusOuter, double segments, double angle,
            double stretch, double length);
void Hemisphere(Turtle& t, double radius, double sectors, double stacks, double stretch,
                bool capped);
void StackSphere(Turtle& t, double radius, double sectors, double stacks, double stretch,
                 double stretchAxis, double actualSectors, bool capped);
void StackSphereSectors(Turtle& t, double radius, double sectors, double stacks, double stretch,
                        double stretchAxis, double minSector, double maxSector, bool capped);
void CropSphere(Turtle& t, double radius, double sectors, double stacks, double min, double max,
                double stretch, double actualSectors, bool capped);
void CropSphereSectors(Turtle& t, double radius, double sectors, double stacks, double min,
                       double max, double stretch, double minSect, double maxSect, bool capped);
void AmigaBall(Turtle& t, double radius, double sectors, double stacks, double stretch,
               double stretchAxis);
void DuoTube(Turtle& t, double radius, double length, double sides, double stretch1,
             double stretch2, bool capped);
void ClearFrag(Turtle& t);
void FragmentLast3(Turtle& t);
void FragmentPin3(Turtle& t);
void FragmentPin3D(Turtle& t, double depth);
void StartMark(Turtle& t);
void EndMark(Turtle& t);
void StartRope(Turtle& t);
void EndRope(Turtle& t);
void Pin(Turtle& t);
void Dot(Turtle& t, double x, double y, double z);
void Glyph(Turtle& t, int32_t ch);
void GlyphSize(Turtle& t, float v);
void GlyphStretch(Turtle& t, float v);
void GlyphDepth(Turtle& t, float v);
void GlyphFace(Turtle& t, int64_t v);
void GlyphFilled(Turtle& t, int64_t v);
void SetSpeckleEnabled(Turtle& t, bool on);
// Unlike the other speckle setters this one can fail: an unknown plot returns an error and records
// no command.
Status SetSpeckleGrid(Turtle& t, const std::string& name);
void SetSpeckleSize(Turtle& t, float size);
void SetSpeckleStyle(Turtle& t, TurtleSpeckleStyle style);
// The list is taken by value and then moved into the command, so a caller that no longer needs it
// can move it in and avoid a copy.
void SetSpeckleColors(Turtle& t, std::vector<int64_t> colours);
Status LoadModel(Turtle& t, const std::string& name);
void ApplyModel(Turtle& t, const std::string& name, std::shared_ptr<TurtleModel> model);
void ClearModel(Turtle& t);
Status ResetModel(Turtle& t);
Status CreateModelFromCommands(Turtle& t, TurtleTrack commands, const std::string& name);
Status CreateModelFromTag(Turtle& t, const std::string& tagName, const std::string& name);
void SetModelScale(Turtle& t, double scale);
void ClearPreModel(Turtle& t);
void PlaceGridWithSize(Turtle& t, const std::string& name, const Vec3& size);
void DeleteGrid(Turtle& t, const std::string& name);
// Takes the turtle as const and hands the commands back as a new track; what happens to them is up
// to the caller.
TurtleTrack GridToTrack(const Turtle& t, const TurtleGrid& grid, const Vec3& size);

// The fields, for callers that hold the locks turtle.h names for them.
std::shared_ptr<TurtleModel>& TurtleDefinition(Turtle& t);
// The const form protects the pointer, not the model: the TurtleModel behind it can still be
// changed through it.
const std::shared_ptr<TurtleModel>& TurtleDefinition(const Turtle& t);
TurtleTrack& PreModel(Turtle& t);
const TurtleTrack& PreModel(const Turtle& t);
std::shared_ptr<TokenList>& PreModelCommands(Turtle& t);
const std::shared_ptr<TokenList>& PreModelCommands(const Turtle& t);
double& ModelScale(Turtle& t);
const double& ModelScale(const Turtle& t);
TurtleSpeckleSettings& LastTurtleSpeckleSettings(Turtle& t);
const TurtleSpeckleSettings& LastTurtleSpeckleSettings(const Turtle& t);
// Looking up a name with operator[] through this form inserts a false entry if it is absent. Use
// find to ask without changing the map.
std::map<std::string, bool>& HasGrid(Turtle& t);
const std::map<std::string, bool>& HasGrid(const Turtle& t);
double& DotSize(Turtle& t);
const double& DotSize(const Turtle& t);
// A weak pointer does not keep that turtle alive. Lock it and test the result before each use.
std::weak_ptr<Turtle>& PreModelTurtle(Turtle& t);
const std::weak_ptr<Turtle>& PreModelTurtle(const Turtle& t);

int64_t& SpheroidAxis(Turtle& t);
const int64_t& SpheroidAxis(const Turtle& t);
bool& DotsChanged(Turtle& t);
const bool& DotsChanged(const Turtle& t);
// Writing through this reference changes the field directly, whereas SetSpeckleEnabled records a
// command.
bool& SpeckleEnabled(Turtle& t);
const bool& SpeckleEnabled(const Turtle& t);

// The dots of the turtle.
TurtleDotState& Dots(Turtle& t);

int64_t& FontFace(Turtle& t);
const int64_t& FontFace(const Turtle& t);

}  // namespace shapes
}  // namespace gq::types
