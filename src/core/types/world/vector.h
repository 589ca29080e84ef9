#pragma once
// A drawable primitive of the turtle world, as the machine side publishes it and the window side
// draws it. The window side keeps the mesh it built for a vector in the vector's mesh slot.
//
// A turtle's vectors live in an append-only VectorList. Copying a list is cheap and shares every
// entry; an entry never changes once it is in a list, so a copy handed to another thread (a
// published track) stays valid while the owner keeps appending, and a truncated owner that appends
// again writes into fresh storage instead of over what a copy still sees.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "core/types/shared_text.h"
#include "core/types/turtle/turtle_command_fields.h"
#include "core/types/world/float_array.h"

namespace gq::types {

enum VectorType : uint32_t {
  VT_TURTLE = 0,
  VT_LINE = 1,
  VT_CURVE = 2,
  VT_POINT = 3,
  VT_CUBE = 4,
  VT_TRIANGLE_LINE = 5,
  VT_TRIANGLE = 6,
  VT_QUAD = 7,
  VT_LINECUBE = 8,
  VT_LINEQUAD = 9,
  VT_CIRCLE = 10,
  VT_LINECIRCLE = 11,
  VT_SPHERE = 12,
  VT_POLY = 13,
  VT_LINEPOLY = 14,
  VT_ARC = 15,
  VT_LINEARC = 16,
  VT_PYRAMID = 17,
  VT_SHARD = 18,
  VT_CYLINDER = 19,
  VT_TUBE = 20,
  VT_BILLBOARD = 21,
  VT_LINE_SHARD = 22,
  VT_SLICE = 23,
  VT_CONE = 24,
  VT_TORUS = 25,
  VT_TORUSPIPE = 26,
  VT_HEMISPHERE = 27,
  VT_STACKSPHERE = 28,
  VT_RING = 29,
  VT_PIPESLICE = 30,
  VT_POLYHEDRON = 31,
  VT_FUNNEL = 32,
  VT_LINELOOP = 33,
  VT_MODEL_DEFINITION = 34,
  VT_TURTLE_MODEL = 35,
  VT_ROLLER = 36,
  VT_CUSTOM_QUAD = 37,
};

// "LINE", "CUBE" ... for the first eight kinds, "?" for every other value.
std::string String(VectorType t);

struct TextureInfo;      // texture_info.h
struct SpeckleSettings;  // texture_info.h

// What the window side keeps in a vector's mesh slot (its meshes implement it).
class Meshable {
 public:
  virtual ~Meshable() = default;
  // Draws the mesh moved by (x, y, z).
  virtual void Draw(float x, float y, float z) = 0;
  // Adds the mesh moved by (x, y, z) to the shared batch.
  virtual void DrawWithMeshBuffer(float x, float y, float z) = 0;
};

// A vector's turtle and command tag, shared with every vector drawn beside it.
using VectorSourceNames = std::array<SharedText, 2>;

// The meshes the window side keeps for a vector: the window's and the capture renderer's. Each is
// set and read by its own thread; the holder of both is made by whichever sets a mesh first, so a
// vector that no window draws holds none.
class VectorMeshes {
 public:
  VectorMeshes() noexcept = default;
  VectorMeshes(const VectorMeshes& o);
  VectorMeshes& operator=(const VectorMeshes& o);
  ~VectorMeshes();

  const std::shared_ptr<Meshable>& M() const;
  const std::shared_ptr<Meshable>& FM() const;
  void SetM(std::shared_ptr<Meshable> m) { Made().M = std::move(m); }
  void SetFM(std::shared_ptr<Meshable> m) { Made().FM = std::move(m); }

 private:
  struct Slots {
    std::shared_ptr<Meshable> M, FM;
  };
  Slots& Made();
  std::atomic<Slots*> p_{nullptr};
};

struct Vector;
using VectorPtr = std::shared_ptr<Vector>;

// What few vectors carry: a second colour of their own, a texture, speckle settings and the
// published texture's name.
struct VectorRare {
  FloatArray RGBA2;
  std::shared_ptr<TextureInfo> Info;
  std::shared_ptr<SpeckleSettings> Speckle;
  SharedText TexString;  // "tex:" and the web name of a published texture
};

// A segment of a long walk is one of these: the kind and the flags share a word, and the payloads
// few vectors carry sit in one holder that is empty for a line.
struct Vector {
  VectorType Type = VT_TURTLE;
  bool TwoSided = false;
  bool Invert = false;
  // The counts share the second word: a list never holds 2^31 vectors, nor a vector 2^31 points.
  int32_t VectorCount = 0;  // points when built: the length of X, Y and Z
  int32_t N = 0;            // index in its turtle's vector list
  FloatArray RGBA;          // red, green, blue, alpha in 0..1
  FloatArray X, Y, Z;
  VectorSourceNames Source;  // turtle name (or "@" and the name), command tag

  // The second colour. NewVector's vectors read it as RGBA until SetColorAlt gives them one (a
  // later SetColor keeps the first colour as the second); other vectors read it as empty.
  const FloatArray& RGBA2() const { return rgba2IsRGBA_ ? RGBA : Rare().RGBA2; }

  // The rare payloads, read as empty while unset. They are set before the vector is published.
  const std::shared_ptr<TextureInfo>& Info() const { return Rare().Info; }
  const std::shared_ptr<SpeckleSettings>& Speckle() const { return Rare().Speckle; }
  const SharedText& TexString() const { return Rare().TexString; }
  void SetInfo(std::shared_ptr<TextureInfo> info);
  void SetSpeckle(std::shared_ptr<SpeckleSettings> speckle);
  void SetTexString(SharedText text);
  // The window side's mesh and the capture renderer's.
  const std::shared_ptr<Meshable>& M() const { return meshes_.M(); }
  const std::shared_ptr<Meshable>& FM() const { return meshes_.FM(); }
  void SetM(std::shared_ptr<Meshable> m) { meshes_.SetM(std::move(m)); }
  void SetFM(std::shared_ptr<Meshable> m) { meshes_.SetFM(std::move(m)); }

  Vector& SetColor(FloatArray rgba);
  Vector& SetColorAlt(FloatArray rgba);
  bool HasTexture() const;
  std::vector<std::array<float, 3>> Points() const;
  // "VECTOR TYPE <kind>: {Type:.. VectorCount:.. ...}".
  std::string String() const;

  // The memory-word form: a block of floor(points / 2) * 3 + 5 words, all 0.
  Result<std::vector<uint64_t>> MarshalBinary() const;
  Status UnmarshalBinary(const std::vector<uint64_t>& words);

 private:
  friend VectorPtr NewVector(const VectorSourceNames&, VectorType, bool, FloatArray, const float*,
                             size_t);
  const VectorRare& Rare() const { return rare_ ? *rare_ : kNoRare; }
  bool rgba2IsRGBA_ = false;
  static const VectorRare kNoRare;
  OptionalBox<VectorRare> rare_;
  VectorMeshes meshes_;
};

// None when the coordinate list's length is not a multiple of 3, or holds 2^31 points or more.
VectorPtr NewVector(const VectorSourceNames& src, VectorType t, bool twosided, FloatArray rgba,
                    const std::vector<float>& coordinates);
// As above, from n points of x, y, z triples.
VectorPtr NewVector(const VectorSourceNames& src, VectorType t, bool twosided, FloatArray rgba,
                    const float* coordinates, size_t n);

// What the plain lines of a list share: the names and the colour. A plain line is a VT_LINE of
// two points, one-sided, whose second colour reads as its first.
struct LineStyle {
  VectorSourceNames Source;
  FloatArray RGBA;

  friend bool operator==(const LineStyle& a, const LineStyle& b) {
    return a.Source[0] == b.Source[0] && a.Source[1] == b.Source[1] && a.RGBA == b.RGBA;
  }
};

// An append-only list of vectors. Entries are kept in fixed blocks linked back to front; a copy
// shares the blocks and sees exactly the entries that were there when it was made. Appending
// writes in place only at the frontier of the shared block; after a truncation, or on a copy that
// is not at the frontier, the last block is copied first (at most kBlock entries). Indexing walks
// the blocks; iterate to visit many entries.
//
// A plain line is kept as its two points and the index of its style in a small table of its
// block, 25 bytes; its vector record is made the first time a reader asks for it, and every later
// read, through this list or any copy of it, gives that same record.
class VectorList {
 public:
  static constexpr size_t kBlock = 64;
  // The distinct line styles one block holds; a line of a further style is kept as a record.
  static constexpr size_t kStyles = 4;

  VectorList() = default;
  VectorList(std::initializer_list<VectorPtr> items);
  explicit VectorList(const std::vector<VectorPtr>& items);
  VectorList(const VectorList& o) = default;
  VectorList(VectorList&& o) noexcept;
  VectorList& operator=(const VectorList& o) = default;
  VectorList& operator=(VectorList&& o) noexcept;
  ~VectorList() = default;

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const VectorPtr& operator[](size_t i) const;
  const VectorPtr& back() const { return (*this)[n_ - 1]; }

  void push_back(VectorPtr v);
  // Appends the plain line from the six coordinates of its two ends.
  void PushLine(const LineStyle& style, const float* ends);
  // Keeps the first n entries (no change when n >= size()).
  void Truncate(size_t n);
  void clear() { *this = VectorList(); }

  // Memory-word form: [count, 1 unless suspended] then one block per vector. When max words do
  // not hold them all, the words that fit (count corrected) and "Out of vector memory".
  struct Words {
    std::vector<uint64_t> Data;
    Status Err;
  };
  Words MarshalBinary(int64_t max, bool suspended) const;
  Status UnmarshalBinary(const std::vector<uint64_t>& data);

  std::vector<VectorPtr> ToVector() const;
  // Entry i of this list and entry j of o draw the same: one record, or one plain line (a line
  // read from two lists may give two records when one list's block was copied before the read).
  bool SameEntry(size_t i, const VectorList& o, size_t j) const;
  // This list and o are the same entries of the same storage (a copy of one another).
  bool Shares(const VectorList& o) const { return head_ == o.head_ && n_ == o.n_; }

  struct Block;

  class const_iterator {
   public:
    using value_type = VectorPtr;
    using difference_type = std::ptrdiff_t;
    using reference = const VectorPtr&;
    using pointer = const VectorPtr*;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      auto t = *this;
      ++i_;
      return t;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    friend class VectorList;
    std::shared_ptr<const std::vector<const Block*>> chain_;
    size_t i_ = 0;
  };

  const_iterator begin() const;
  const_iterator end() const;

 private:
  // The block the next entry goes in, its slot claimed.
  Block& Frontier();

  std::shared_ptr<Block> head_;  // the block holding the last entry
  size_t n_ = 0;
};

// The drawable output of one turtle.
struct VectorTrack {
  VectorList List;
};

}  // namespace gq::types
