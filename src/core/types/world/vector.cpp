/*
 * Implements the drawing records and the list that stores them. The list is a chain of blocks
 * linked from the newest to the oldest, which lists may share. To append, a list claims the next
 * entry of its last block through an atomic count; if another list took that entry first, it
 * copies the block and goes on in the copy. A plain line is kept as six floats and a style index,
 * and becomes a Vector only when something asks for its record. As several threads may read one
 * block, that record is made under an atomic state.
 */
#include "core/types/world/vector.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <thread>

#include "core/types/made_once.h"
#include "core/types/record_pool.h"
#include "core/types/world/texture_info.h"

namespace gq::types {

std::string String(VectorType t) {
  // Indexed by the value of VectorType, so the order must follow the enum, and a new type needs
  // both an entry here and a higher bound below.
  static const char* const names[] = {"TURTLE", "LINE",          "CURVE",    "POINT",
                                      "CUBE",   "TRIANGLE LINE", "TRIANGLE", "QUAD"};
  return t < 8 ? names[t] : "?";
}

// The copy gets its own holder with the same mesh pointers, so replacing a mesh in one leaves the
// other alone. A source without a holder costs no allocation.
VectorMeshes::VectorMeshes(const VectorMeshes& o) {
  if (const Slots* s = o.p_.load(std::memory_order_acquire)) p_.store(new Slots(*s));
}

VectorMeshes& VectorMeshes::operator=(const VectorMeshes& o) {
  if (this == &o) return *this;
  const Slots* s = o.p_.load(std::memory_order_acquire);
  // The old holder is deleted at once, so references obtained from M or FM before the assignment
  // must no longer be used.
  delete p_.exchange(s ? new Slots(*s) : nullptr, std::memory_order_acq_rel);
  return *this;
}

VectorMeshes::~VectorMeshes() { delete p_.load(std::memory_order_acquire); }

const std::shared_ptr<Meshable>& VectorMeshes::M() const {
  // Lets the getter return a reference without making a holder just for a read.
  static const std::shared_ptr<Meshable> kNone;
  const Slots* s = p_.load(std::memory_order_acquire);
  return s ? s->M : kNone;
}

const std::shared_ptr<Meshable>& VectorMeshes::FM() const {
  static const std::shared_ptr<Meshable> kNone;
  const Slots* s = p_.load(std::memory_order_acquire);
  return s ? s->FM : kNone;
}

VectorMeshes::Slots& VectorMeshes::Made() {
  // The two setters may race to make the holder: the second keeps the first one's.
  return MadeOnce(p_, [] { return new Slots; });
}

const VectorRare Vector::kNoRare;

void Vector::SetInfo(std::shared_ptr<TextureInfo> info) {
  // An empty value creates no rare part, but is stored when one exists, so that a value set
  // earlier can be cleared.
  if (info || rare_) (rare_ ? *rare_ : rare_.emplace()).Info = std::move(info);
}

void Vector::SetSpeckle(std::shared_ptr<SpeckleSettings> speckle) {
  if (speckle || rare_) (rare_ ? *rare_ : rare_.emplace()).Speckle = std::move(speckle);
}

void Vector::SetTexString(SharedText text) {
  if (!text.empty() || rare_) (rare_ ? *rare_ : rare_.emplace()).TexString = std::move(text);
}

Vector& Vector::SetColor(FloatArray rgba) {
  // While the flag is set the second colour is read from RGBA, so the old colour has to be saved
  // as the second before RGBA changes. A vector made red and then set to blue keeps red as RGBA2.
  if (rgba2IsRGBA_) SetColorAlt(RGBA);
  RGBA = std::move(rgba);
  return *this;
}

Vector& Vector::SetColorAlt(FloatArray rgba) {
  rgba2IsRGBA_ = false;
  if (!rgba.empty() || rare_) (rare_ ? *rare_ : rare_.emplace()).RGBA2 = std::move(rgba);
  return *this;
}

bool Vector::HasTexture() const {
  const auto& info = Info();
  return info && (info->TextureID != 0 || info->FauxTexture != nullptr);
}

// X decides the number of points; where Y or Z is shorter the missing coordinate is 0.
std::vector<std::array<float, 3>> Vector::Points() const {
  std::vector<std::array<float, 3>> out;
  out.reserve(X.size());
  for (size_t i = 0; i < X.size(); ++i) {
    out.push_back({X[i], i < Y.size() ? Y[i] : 0.0f, i < Z.size() ? Z[i] : 0.0f});
  }
  return out;
}

namespace {

std::string Floats(const FloatArray& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ' ';
    char buf[32];
    // Gives the shortest text that reads back as the same float. No terminating zero is written,
    // so the end comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v[i]);
    out.append(buf, r.ptr);
  }
  return out + "]";
}

// Tells only whether a pointer is set, as an address would differ from run to run.
const char* Ref(const void* p) { return p ? "set" : "<nil>"; }

}  // namespace

std::string Vector::String() const {
  return fmt::format(
      "VECTOR TYPE {}: {{Type:{} VectorCount:{} RGBA:{} RGBA2:{} Info:{} TwoSided:{} Invert:{} "
      "X:{} Y:{} Z:{} M:{} FM:{} Speckle:{} TexString:{} Source:[{} {}] N:{}}}",
      types::String(Type), types::String(Type), VectorCount, Floats(RGBA), Floats(RGBA2()),
      Ref(Info().get()), TwoSided, Invert, Floats(X), Floats(Y), Floats(Z), Ref(M().get()),
      Ref(FM().get()), Ref(Speckle().get()), TexString().str(), Source[0].str(), Source[1].str(),
      N);
}

Result<std::vector<uint64_t>> Vector::MarshalBinary() const {
  // Two points take 2 / 2 * 3 + 5 = 8 words and four take 11; the words are zero.
  // VectorList::MarshalBinary sizes its blocks by the same formula.
  return std::vector<uint64_t>(X.size() / 2 * 3 + 5, 0);
}

Status Vector::UnmarshalBinary(const std::vector<uint64_t>&) { return {}; }

VectorPtr NewVector(const VectorSourceNames& src, VectorType t, bool twosided, FloatArray rgba,
                    const std::vector<float>& coordinates) {
  // An incomplete last point refuses the whole input.
  if (coordinates.size() % 3 != 0) return nullptr;
  return NewVector(src, t, twosided, std::move(rgba), coordinates.data(), coordinates.size() / 3);
}

VectorPtr NewVector(const VectorSourceNames& src, VectorType t, bool twosided, FloatArray rgba,
                    const float* coordinates, size_t n) {
  // VectorCount is 32 bits wide, so a larger n could not be recorded.
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  auto v = std::allocate_shared<Vector>(PoolAllocator<Vector>{});
  v->Source = src;
  v->Type = t;
  v->TwoSided = twosided;
  v->VectorCount = static_cast<int32_t>(n);
  v->RGBA = std::move(rgba);
  // The second colour follows RGBA, without storage of its own, until a colour setter separates
  // them.
  v->rgba2IsRGBA_ = true;
  v->X.resize(n);
  v->Y.resize(n);
  v->Z.resize(n);
  // Splits interleaved points into three arrays: 1 2 3 4 5 6 gives X 1 4, Y 2 5 and Z 3 6.
  for (size_t i = 0; i < n; ++i) {
    v->X[i] = coordinates[3 * i];
    v->Y[i] = coordinates[3 * i + 1];
    v->Z[i] = coordinates[3 * i + 2];
  }
  return v;
}

// ---- VectorList ----

// A block's entries: each a vector record, or a plain line's ends with the index of its style in
// the block kept apart, so that a line costs 25 bytes.
struct VectorList::Block {
  // The style byte also tells which union member is alive: v for this value, p for any other.
  static constexpr uint8_t kRecord = 0xff;

  union Entry {
    // The union neither builds nor destroys its members; Block does so, guided by the style byte.
    Entry() noexcept {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {}
    VectorPtr v;
    float p[6];
  };
  static_assert(sizeof(Entry) <= 24, "a plain line stays a small entry");
  static_assert(kStyles < kRecord);

  bool IsLine(size_t r) const { return style[r] != kRecord; }
  void SetRecord(size_t r, VectorPtr p) {
    if (IsLine(r)) {
      // The entry holds floats, so there is no pointer to assign to and one must be constructed in
      // place.
      new (&e[r].v) VectorPtr(std::move(p));
      style[r] = kRecord;
    } else {
      e[r].v = std::move(p);
    }
  }
  void SetLine(size_t r, uint8_t s, const float* ends) {
    // The pointer must be destroyed before floats overwrite it, or its reference would never be
    // released.
    if (!IsLine(r)) e[r].v.~VectorPtr();
    std::copy_n(ends, 6, e[r].p);
    style[r] = s;
  }

  // The records made for the block's lines, one per entry, each made once: its state goes from
  // kNone to kMaking to kMade, and a reader that finds kMaking waits the few steps it takes.
  struct Made {
    enum : uint8_t { kNone, kMaking, kMade };
    std::array<VectorPtr, kBlock> record;
    std::array<std::atomic<uint8_t>, kBlock> state{};

    // The record of entry r, when made.
    const VectorPtr* Have(size_t r) const {
      // The acquire pairs with the release in Once, so a reader that sees kMade also sees the
      // finished pointer.
      return state[r].load(std::memory_order_acquire) == kMade ? &record[r] : nullptr;
    }
    // As Have, waiting for a record another reader is making.
    const VectorPtr* Settled(size_t r) const {
      uint8_t s;
      while ((s = state[r].load(std::memory_order_acquire)) == kMaking) std::this_thread::yield();
      return s == kMade ? &record[r] : nullptr;
    }
    // Makes entry r's record with make unless another reader has; gives the one made.
    template <class F>
    const VectorPtr& Once(size_t r, F&& make) {
      uint8_t s = state[r].load(std::memory_order_acquire);
      // Only one thread can move the state from kNone to kMaking, and that thread makes the
      // record; the others go on to the wait below.
      if (s == kNone && state[r].compare_exchange_strong(s, kMaking, std::memory_order_acq_rel)) {
        try {
          record[r] = make();
        } catch (...) {
          // Reopens the entry, otherwise the waiting threads would spin forever.
          state[r].store(kNone, std::memory_order_release);
          throw;
        }
        state[r].store(kMade, std::memory_order_release);
        return record[r];
      }
      while ((s = state[r].load(std::memory_order_acquire)) == kMaking) std::this_thread::yield();
      // Finding kNone after the wait means the maker threw, so this thread tries in its place.
      return s == kMade ? record[r] : Once(r, std::forward<F>(make));
    }
  };

  std::shared_ptr<Block> prev;
  size_t base = 0;                // index of e[0]; always a multiple of kBlock
  std::atomic<size_t> filled{0};  // entries ever written here; only grows
  std::array<std::shared_ptr<const LineStyle>, kStyles> styles;
  size_t styleCount = 0;  // written only by the writer at the frontier
  mutable std::atomic<Made*> made{nullptr};
  std::array<uint8_t, kBlock> style;  // of each entry; kRecord for a record
  std::array<Entry, kBlock> e;

  Block() noexcept {
    // Entries start as null records, so the style byte and the live member agree from the
    // beginning.
    style.fill(kRecord);
    for (auto& x : e) new (&x.v) VectorPtr();
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    for (size_t r = 0; r < kBlock; ++r) {
      if (!IsLine(r)) e[r].v.~VectorPtr();
    }
    delete made.load(std::memory_order_acquire);
    // Long chains are released one block at a time, never by recursion.
    auto p = std::move(prev);
    while (p && p.use_count() == 1) {
      // Taking prev out first leaves the released block with no chain of its own to destroy. The
      // loop stops at a block that someone else still holds.
      auto next = std::move(p->prev);
      p.reset();
      p = std::move(next);
    }
  }

  // The style's index in this block, added when there is room; kRecord when there is none.
  uint8_t StyleIndex(const LineStyle& s) {
    // A linear search is enough, as a block holds at most kStyles styles.
    for (size_t i = 0; i < styleCount; ++i) {
      if (*styles[i] == s) return static_cast<uint8_t>(i);
    }
    if (styleCount == kStyles) return kRecord;
    styles[styleCount] = std::make_shared<const LineStyle>(s);
    return static_cast<uint8_t>(styleCount++);
  }

  Made& MadeSlots() const {
    // Allocated when a record is first needed, so a block whose lines are never read as records
    // goes without the array.
    return MadeOnce(made, [] { return new Made; });
  }

  // The record of entry r, made for a line on its first read; readers on several threads get
  // the one record.
  const VectorPtr& Get(size_t r) const {
    const Entry& x = e[r];
    if (!IsLine(r)) return x.v;
    Made& m = MadeSlots();
    if (const VectorPtr* have = m.Have(r)) return *have;
    return m.Once(r, [&] {
      const LineStyle& s = *styles[style[r]];
      VectorPtr v = NewVector(s.Source, VT_LINE, false, s.RGBA, x.p, 2);
      // N is the line's index in the whole list, the same number PushLine gives to a line it
      // stores as a record.
      v->N = static_cast<int32_t>(base + r);
      return v;
    });
  }

  // Points of entry r, without making its record.
  size_t Points(size_t r) const {
    if (IsLine(r)) return 2;
    return e[r].v ? e[r].v->X.size() : 0;
  }

  // A block for the first r entries of o, their styles and the records made for them.
  static std::shared_ptr<Block> CopyOf(const Block& o, size_t r) {
    auto b = std::make_shared<Block>();
    // Older blocks are shared, so a copy costs at most one block. The new block's filled count is
    // left at 0 for the caller to set.
    b->prev = o.prev;
    b->base = o.base;
    b->styles = o.styles;
    b->styleCount = o.styleCount;
    const Made* om = o.made.load(std::memory_order_acquire);
    for (size_t i = 0; i < r; ++i) {
      if (!o.IsLine(i)) {
        b->SetRecord(i, o.e[i].v);
        continue;
      }
      b->SetLine(i, o.style[i], o.e[i].p);
      // A record made already keeps its identity in the copy.
      if (const VectorPtr* have = om ? om->Settled(i) : nullptr)
        b->MadeSlots().Once(i, [have] { return *have; });
    }
    return b;
  }
};

VectorList::VectorList(std::initializer_list<VectorPtr> items) {
  for (const auto& v : items) push_back(v);
}

VectorList::VectorList(const std::vector<VectorPtr>& items) {
  for (const auto& v : items) push_back(v);
}

// The count must drop to 0 along with the head, or the source would claim entries it has no blocks
// for.
VectorList::VectorList(VectorList&& o) noexcept : head_(std::move(o.head_)), n_(o.n_) { o.n_ = 0; }

VectorList& VectorList::operator=(VectorList&& o) noexcept {
  if (this != &o) {
    head_ = std::move(o.head_);
    n_ = o.n_;
    o.n_ = 0;
  }
  return *this;
}

// Walks back from the newest block, so early entries of a long list cost the most. Nothing checks
// i: it must be below the size, and an empty list has no block to start from.
const VectorPtr& VectorList::operator[](size_t i) const {
  const Block* b = head_.get();
  while (b->base > i) b = b->prev.get();
  return b->Get(i - b->base);
}

// Returns a block in which entry n_ is claimed for this list. The caller writes the entry and then
// raises n_.
VectorList::Block& VectorList::Frontier() {
  if (!head_ || n_ - head_->base == kBlock) {
    auto b = std::make_shared<Block>();
    b->prev = std::move(head_);
    // A block is added only when the last one is full or there is none, which keeps base a
    // multiple of kBlock.
    b->base = n_;
    b->filled.store(1, std::memory_order_relaxed);
    head_ = std::move(b);
    return *head_;
  }
  const size_t r = n_ - head_->base;
  size_t expected = r;
  // Say two lists share a block with 5 entries. The first to append moves the count from 5 to 6
  // and writes there; the second expects 5, finds 6, and continues in a copy of those 5 entries.
  if (head_->filled.compare_exchange_strong(expected, r + 1, std::memory_order_acq_rel)) {
    return *head_;
  }
  // Someone (a copy, or this list before a truncation) already wrote past our end in this block.
  auto b = Block::CopyOf(*head_, r);
  b->filled.store(r + 1, std::memory_order_relaxed);
  head_ = std::move(b);
  return *head_;
}

bool VectorList::SameEntry(size_t i, const VectorList& o, size_t j) const {
  const Block* a = head_.get();
  while (a->base > i) a = a->prev.get();
  const Block* b = o.head_.get();
  while (b->base > j) b = b->prev.get();
  const size_t ra = i - a->base, rb = j - b->base;
  // When either entry is a record the pointers are compared, so a line equals a record only if
  // that record is the very one made for the line.
  if (!a->IsLine(ra) || !b->IsLine(rb)) return a->Get(ra) == b->Get(rb);
  if (a == b && ra == rb) return true;
  const LineStyle& sa = *a->styles[a->style[ra]];
  const LineStyle& sb = *b->styles[b->style[rb]];
  // Coordinates are compared as bytes, so 0 and -0 differ while identical NaN bits match.
  // Comparing the style addresses first saves a full comparison within one block.
  return std::memcmp(a->e[ra].p, b->e[rb].p, sizeof a->e[ra].p) == 0 && (&sa == &sb || sa == sb);
}

void VectorList::push_back(VectorPtr v) {
  Block& b = Frontier();
  b.SetRecord(n_ - b.base, std::move(v));
  ++n_;
}

void VectorList::PushLine(const LineStyle& style, const float* ends) {
  Block& b = Frontier();
  const size_t r = n_ - b.base;
  const uint8_t s = b.StyleIndex(style);
  // The block has no room for another style, so the line is stored as the record that Get would
  // have made.
  if (s == Block::kRecord) {
    VectorPtr v = NewVector(style.Source, VT_LINE, false, style.RGBA, ends, 2);
    v->N = static_cast<int32_t>(n_);
    b.SetRecord(r, std::move(v));
  } else {
    b.SetLine(r, s, ends);
  }
  ++n_;
}

void VectorList::Truncate(size_t n) {
  // Never lengthens the list.
  if (n >= n_) return;
  if (n == 0) {
    head_.reset();
    n_ = 0;
    return;
  }
  while (head_->base >= n) head_ = head_->prev;
  // The dropped entries stay in the block and its filled count does not fall, so a later append in
  // that block goes to a copy.
  n_ = n;
}

std::vector<VectorPtr> VectorList::ToVector() const {
  std::vector<VectorPtr> out;
  out.reserve(n_);
  // Iterating makes a record for each plain line that has none yet.
  for (const auto& v : *this) out.push_back(v);
  return out;
}

VectorList::const_iterator::reference VectorList::const_iterator::operator*() const {
  // All blocks before the last are full, so plain division finds the entry.
  return (*chain_)[i_ / kBlock]->Get(i_ % kBlock);
}

// Collects the chain once, oldest first, so that a step needs no walk back. The chain holds bare
// pointers, so the list must keep its blocks while the iterator is in use.
VectorList::const_iterator VectorList::begin() const {
  const_iterator it;
  auto chain = std::make_shared<std::vector<const Block*>>();
  for (const Block* b = head_.get(); b; b = b->prev.get()) chain->push_back(b);
  std::reverse(chain->begin(), chain->end());
  it.chain_ = std::move(chain);
  return it;
}

VectorList::const_iterator VectorList::end() const {
  const_iterator it;
  it.i_ = n_;
  return it;
}

VectorList::Words VectorList::MarshalBinary(int64_t max, bool suspended) const {
  // Two header words: the number of vectors, then 0 when suspended and 1 otherwise.
  std::vector<uint64_t> out{static_cast<uint64_t>(n_), suspended ? 0u : 1u};
  uint64_t written = 0;
  std::vector<const Block*> chain;
  for (const Block* b = head_.get(); b; b = b->prev.get()) chain.push_back(b);
  std::reverse(chain.begin(), chain.end());
  for (size_t i = 0; i < n_; ++i) {
    const size_t points = chain[i / kBlock]->Points(i % kBlock);
    const size_t block = points / 2 * 3 + 5;
    // The limit counts words, header included. With max 10 one line fits, 2 + 8, and a second
    // would need 18; the result then carries the first line's words, a count of 1 and the error.
    if (static_cast<int64_t>(out.size() + block) > max) {
      out[0] = written;
      return {std::move(out), Fail("Out of vector memory")};
    }
    out.resize(out.size() + block, 0);
    ++written;
  }
  return {std::move(out), {}};
}

Status VectorList::UnmarshalBinary(const std::vector<uint64_t>& data) {
  if (data.empty()) return Fail("not enough data");
  const uint64_t count = data[0];
  // count * 8 + 2 without overflow: a count this large cannot fit any input.
  if (data.size() < 2 || count > (data.size() - 2) / 8) {
    return Fail("not enough data");
  }
  // Filled apart from the list, so the failures above leave the current contents untouched.
  VectorList out;
  size_t offset = 2;
  while (offset < data.size() && out.size() < count) {
    // The shift takes the upper 32 bits and halves them: 4 there gives 2 * 3 + 5 = 11 words.
    const uint64_t len = (data[offset] >> 33) * 3 + 5;
    // Compared with what remains, as offset is below the size here and the subtraction cannot
    // wrap. A block that would run past the end stops the reading, and the vectors before it are
    // kept.
    if (len > data.size() - offset) break;
    out.push_back(std::make_shared<Vector>());
    offset += len;
  }
  *this = std::move(out);
  return {};
}

}  // namespace gq::types
