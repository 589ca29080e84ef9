#pragma once
// Mesh: a list of vertices of one OpenGL primitive kind with optional per-vertex normals,
// texture coordinates and colours, built by appending and drawn through the shared mesh buffer.
//
// A mesh belongs to whoever made it and is not locked: it is built on one thread and handed to
// the drawing side only when complete. Attribute lists only grow.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::vantor {

class Texture;
struct RasterMesh;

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

inline constexpr Color4 kWhite{1, 1, 1, 1};

// The unit normal of the triangle p1, p2, p3 (not-a-number components for a zero area).
Vec3f normal(Vec3f p1, Vec3f p2, Vec3f p3);

class Mesh {
 public:
  explicit Mesh(uint32_t thing) : thing_(thing) {}

  uint32_t Type() const { return thing_; }
  bool HasTC() const { return hasTexCoords_; }
  int Size() const { return vertexCount_; }
  int VertexCount() const { return vertexCount_; }
  int NormalCount() const { return static_cast<int>(normals_.size() / 3); }

  // Appends.
  void Vertex3f(float x, float y, float z);
  void Vertex3i(int32_t x, int32_t y, int32_t z);
  void Normal3f(float x, float y, float z);
  void TexCoord2f(float s, float t);
  void Color4f(float r, float g, float b, float a);

  // Overwrites entry i; ignored unless 0 <= i < VertexCount and the list holds entry i.
  void SetVertex3f(int i, float x, float y, float z);
  void SetTexCoord2f(int i, float s, float t);
  void SetNormal3f(int i, float x, float y, float z);
  void SetColor4f(int i, float r, float g, float b, float a);

  void SetColor(float r, float g, float b, float a);
  // Alternates two colours every `stipple` components; a stipple below 1 counts as 1.
  void SetColorStipple(float r, float g, float b, float a, float r2, float g2, float b2, float a2,
                       int stipple);

  void Translate3f(float x, float y, float z);
  void Translate3i(int32_t x, int32_t y, int32_t z);

  // Appends sm moved by (x, y, z). Mixing integer and float vertices aborts.
  void DrawSubMesh(const Mesh& sm, float x, float y, float z);

  // Immediate draw of this mesh alone (the offset is not applied).
  void Draw(float x, float y, float z) const;
  // Appends the mesh, moved by the offset, to the shared mesh buffer. A mesh that cannot be
  // drawn (too large for one batch and not splittable) is left out and the reason logged.
  void DrawWithMeshBuffer(float x, float y, float z) const;

  // Emitters: one primitive per call (see emitters.cpp).
  void LinePair3v(Vec3f a, Vec3f b, Vec3f c);
  void Line2v(Vec3f a, Vec3f b);
  void Triangle3v(Vec3f a, Vec3f b, Vec3f c, Vec3f n);
  void Quad4v(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy);
  void Quad4vDouble(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy,
                    bool twosided);
  void Quad4vCDull(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Color4 c1, Color4 c2, bool backSide,
                   bool twoSided);
  void CQuad(Vec3f center, float w, float h, Vec3f xaxis, Vec3f yaxis, Color4 c1, Color4 c2);
  void Quad4v4(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
               float tdy);
  void Quad4v4Double(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                     float tdy, bool twosided, bool invert);
  void Quad4v4Wall(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                   float tdy, bool twosided, bool invert);
  void Quad4v4WallC(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                    float tdy, bool twosided, bool invert, Color4 ca, Color4 cb, Color4 cc,
                    Color4 cd);

  // Conversion (see mesh_export.cpp).
  void DrawToFauxGLMesh(RasterMesh& f, float x, float y, float z) const;
  std::string GetMeshStaticColor() const;
  std::string JSONVertex(float x, float y, float z) const;
  std::string JSONNormal() const;
  std::string JSONColor() const;

  const std::vector<int32_t>& IVertices() const { return ivertices_; }
  const std::vector<float>& Vertices() const { return vertices_; }
  const std::vector<float>& VerticesT() const { return verticesT_; }
  const std::vector<int32_t>& IVerticesT() const { return iverticesT_; }
  const std::vector<float>& TexCoords() const { return texcoords_; }
  const std::vector<float>& Normals() const { return normals_; }
  const std::vector<float>& Colors() const { return colors_; }
  bool HasTexCoords() const { return hasTexCoords_; }
  bool HasNormals() const { return hasNormals_; }
  bool HasColors() const { return hasColors_; }
  bool HasIntVerts() const { return hasIntVerts_; }

  std::shared_ptr<::gq::vantor::Texture> Texture;
  bool Solid = true;
  bool GLLightingEnabled = false;
  bool GLTwoSided = false;

 private:
  void Vertex(Vec3f p) { Vertex3f(p.X, p.Y, p.Z); }
  void Normal(Vec3f n) { Normal3f(n.X, n.Y, n.Z); }
  void Colour(Color4 c) { Color4f(c.R, c.G, c.B, c.A); }
  void Quad4v4Faces(Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f n, float tcx, float tcy, float tdx,
                    float tdy, bool twosided, bool invert, const Color4* corners);

  uint32_t thing_;
  int vertexCount_ = 0;
  std::vector<int32_t> ivertices_;
  std::vector<float> vertices_;
  std::vector<float> verticesT_;
  std::vector<int32_t> iverticesT_;
  std::vector<float> texcoords_;
  std::vector<float> normals_;
  std::vector<float> colors_;
  bool hasTexCoords_ = false;
  bool hasNormals_ = false;
  bool hasColors_ = false;
  bool hasIntVerts_ = false;
};

std::shared_ptr<Mesh> NewMesh(uint32_t thing);

}  // namespace gq::vantor
