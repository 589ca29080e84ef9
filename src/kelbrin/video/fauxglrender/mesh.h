#pragma once
// The capture mesh: one primitive kind and per-vertex lists of positions, normals, colours and
// texture coordinates, filled by the capture renderer's shape builders. It draws nothing: Draw is
// empty and DrawWithMeshBuffer only copies into the process-wide capture mesh buffer.
//
// A mesh is built and converted on the one thread that runs a capture and is not locked. The
// lists are parallel only as far as the builders append to all of them alike.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/types/world/vector.h"

namespace gq::vantor {
struct RasterMesh;
}

namespace gq::fauxglrender {

// A point or direction of three single floats.
struct Vec3f {
  float X = 0, Y = 0, Z = 0;
  bool operator==(const Vec3f&) const = default;
};

// A colour R, G, B, A of single floats, each normally 0 to 1.
struct Color4 {
  float R = 1, G = 1, B = 1, A = 1;
  bool operator==(const Color4&) const = default;
};

class Texture;

inline constexpr uint32_t LINES = 1, LINE_LOOP = 2, LINE_STRIP = 3, TRIANGLES = 4,
                          TRIANGLE_STRIP = 5, TRIANGLE_FAN = 6, POINT = 6912;
inline constexpr int32_t MAX_MESH_VERTICES = 131072;

class Mesh : public types::Meshable {
 public:
  explicit Mesh(uint32_t t) : thing(t) {}

  uint32_t Type() const { return thing; }
  bool HasTC() const { return hasTexCoords; }
  int Size() const { return vertexCount; }
  int VertexCount() const { return vertexCount; }
  int NormalCount() const { return static_cast<int>(normals.size() / 3); }

  void Vertex3f(float x, float y, float z);
  void Vertex3i(int32_t x, int32_t y, int32_t z);
  void Normal3f(float x, float y, float z);
  void TexCoord2f(float u, float v);
  void Color4f(float r, float g, float b, float a);

  // Each overwrites the entry of vertex i; an index outside 0 .. vertexCount - 1, or one whose
  // entry the list does not hold, writes nothing.
  void SetVertex3f(int i, float x, float y, float z);
  void SetTexCoord2f(int i, float u, float v);
  void SetNormal3f(int i, float x, float y, float z);
  void SetColor4f(int i, float r, float g, float b, float a);

  void SetColor(float r, float g, float b, float a);
  // Component k takes the first colour when k mod (2 stipple) < stipple; a stipple below 1
  // counts as 1.
  void SetColorStipple(float r, float g, float b, float a, float r2, float g2, float b2, float a2,
                       int stipple);
  void Translate3f(float x, float y, float z);
  void Translate3i(int32_t x, int32_t y, int32_t z);

  void LinePair3v(Vec3f a, Vec3f b, Vec3f c);
  void Line2v(Vec3f a, Vec3f b);
  void Triangle3v(Vec3f a, Vec3f b, Vec3f c, Vec3f n);
  void Quad4v(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy);
  void Quad4v4(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
               float tdy);

  // Quads of one normal: the face a c d, d b a, then a back face d c a, a b d.
  // Quad4vCDull: normal(a, c, d), front in c1; with backSide a back face in c2 whose normal is
  // the negated one when twoSided and (0, 0, 0) when not.
  void Quad4vCDull(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Color4 c1, Color4 c2, bool backSide,
                   bool twoSided);
  // The quad of full width w along xaxis and height h along yaxis about center, with a back face.
  void CQuad(Vec3f center, float w, float h, Vec3f xaxis, Vec3f yaxis, Color4 c1, Color4 c2);
  // White, textured; the back face (normal n, or -n when twosided) is left out during an STL
  // export without backing.
  void Quad4vDouble(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                    bool twosided);

  // Four-corner quads: the face d c a, a b d, the back face a c d, d b a, corners keeping their
  // texture coordinates and colours. Quad4v4Double always adds the back face (normal n, or -n
  // when twosided) except during an STL export without backing.
  void Quad4v4Double(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                     float tdy, bool twosided);
  // Front alone; back alone with -n when only invert; both when twosided (normals n, -n, or -n, n
  // with invert).
  void Quad4v4Wall(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                   float tdy, bool twosided, bool invert);
  void Quad4v4WallC(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                    float tdy, bool twosided, bool invert, Color4 ca, Color4 cb, Color4 cc,
                    Color4 cd);

  // Appends sm moved by (x, y, z). Mixing integer and float vertices throws gq::Abort and
  // appends nothing.
  void DrawSubMesh(const Mesh& sm, float x, float y, float z);

  void Draw(float x, float y, float z) override;
  // Copies the mesh, moved by (x, y, z), into the capture mesh buffer. A mesh the buffer cannot
  // hold (MAX_MESH_VERTICES or more, or more normals, colours or texture coordinates than
  // vertices) is left out and the reason logged. Mixing kinds throws gq::Abort.
  void DrawWithMeshBuffer(float x, float y, float z) override;

  // Appends the mesh's lines and triangles, moved by (x, y, z), to f.
  void DrawToFauxGLMesh(vantor::RasterMesh& f, float x, float y, float z) const;
  // The first colour as six lower-case hex digits, or "ffffff" without colours.
  std::string GetMeshStaticColor() const;

  uint32_t thing;
  int32_t vertexCount = 0;
  uint32_t vboIdVertices = 0, vboIdTexcoords = 0, vboIdNormals = 0;
  std::vector<int32_t> ivertices;
  std::vector<float> vertices;
  std::vector<float> verticesT;
  std::vector<int32_t> iverticesT;
  std::vector<float> texcoords;
  std::vector<float> normals;
  std::vector<float> colors;
  std::shared_ptr<fauxglrender::Texture> Texture;
  bool hasTexCoords = false, hasNormals = false, hasColors = false;
  bool hasIntVerts = false;
  bool Solid = true;
  bool GLLightingEnabled = false, GLTwoSided = false;
};

std::shared_ptr<Mesh> NewMesh(uint32_t thing);

// True while an STL export without backing runs: builders then leave out the faces they add only
// to show a shape from behind or inside. Read at each call.
bool STLOmitsBacks();

// The process-wide capture mesh buffer. Nothing draws from it; Replay sets its kind and resets
// its counts between runs of meshes. Take Mutex while reading it.
struct MeshBuffer {
  std::mutex Mutex;
  uint32_t MeshBufferObjectType = 0;
  int32_t MeshBufferVertexCount = 0, MeshBufferNormalCount = 0, MeshBufferTexCoordCount = 0,
          MeshBufferColorCount = 0;
  bool IntegerVertices = false;
  std::array<float, MAX_MESH_VERTICES * 3> v_arr{};
  std::array<int32_t, MAX_MESH_VERTICES * 3> iv_arr{};
  std::array<float, MAX_MESH_VERTICES * 3> n_arr{};
  std::array<float, MAX_MESH_VERTICES * 2> t_arr{};
  std::array<float, MAX_MESH_VERTICES * 4> c_arr{};
};

MeshBuffer& CaptureMeshBuffer();
// Sets the buffer's kind and empties it.
void MeshBuffer_Begin(uint32_t kind);
// Empties the buffer (it draws nothing).
void MeshBuffer_End();

}  // namespace gq::fauxglrender
