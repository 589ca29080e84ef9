#include "core/dialect/logo/exec/eval_task.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace gq::logo::eval_detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kStacked = false;  // every frame its own block, so that the sanitizer sees each
#else
constexpr bool kStacked = true;
#endif

// Frames are taken and given back almost always in last-in first-out order (a task is awaited
// by the frame that made it), so each thread carves them from a stack of its own: a frame is a
// bump of the top, and giving back the top frame lowers it again. A frame given back while others
// lie above it is marked free, and the top passes over it once those above are gone. The stack
// lives in chunks that grow from 64 KB to 2 MB; an emptied chunk is kept for the next growth and
// the one kept before it goes back.
constexpr size_t kAlign = 16;
constexpr size_t kFirstChunk = 64 * 1024;
constexpr size_t kLastChunk = 2 * 1024 * 1024;

struct FrameHeader {
  uint32_t size;   // the header and the frame, rounded up to kAlign
  uint32_t below;  // the size of the frame right below in the chunk; 0 for the first
  uint32_t free;   // given back while frames above it were live
  uint32_t unused;
};
static_assert(sizeof(FrameHeader) % kAlign == 0);

struct Chunk {
  Chunk* prev;     // the chunk below on the stack
  char* top;       // the first byte past the top frame
  char* end;
  size_t bytes;    // the whole block, this record included
  uint32_t topSize;  // the size of the top frame; 0 when the chunk holds none

  char* Base();
};

// The frames of a chunk start after its record.
constexpr size_t kChunkRecord = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;
char* Chunk::Base() { return reinterpret_cast<char*>(this) + kChunkRecord; }

// Trivial, so that reaching it costs no per-thread initialisation check on every call.
struct FrameStack {
  Chunk* cur;
  Chunk* spare;
  size_t nextBytes;
};

thread_local FrameStack tStack{};

Chunk* NewChunk(size_t bytes) {
  void* block = std::malloc(bytes);
  if (!block) throw std::bad_alloc();
  auto* c = static_cast<Chunk*>(block);
  c->prev = nullptr;
  c->top = c->Base();
  c->end = static_cast<char*>(block) + bytes;
  c->bytes = bytes;
  c->topSize = 0;
  return c;
}

void FreeChunk(Chunk* c) { std::free(c); }

// Gives the spare chunk back when the thread ends; a chunk that still holds a live frame stays.
// It is reached only when a chunk is made, which arms it for the thread.
struct StackReaper {
  bool armed = false;
  ~StackReaper() {
    if (tStack.spare) FreeChunk(tStack.spare);
    tStack.spare = nullptr;
    Chunk* c = tStack.cur;
    if (c && !c->prev && c->topSize == 0) {
      FreeChunk(c);
      tStack.cur = nullptr;
    }
  }
};

thread_local StackReaper tReaper;

[[gnu::noinline]] Chunk* Grow(FrameStack& st, size_t need) {
  Chunk* c = nullptr;
  if (st.spare && static_cast<size_t>(st.spare->end - st.spare->Base()) >= need) {
    c = st.spare;
    st.spare = nullptr;
    c->top = c->Base();
    c->topSize = 0;
  } else {
    tReaper.armed = true;
    size_t bytes = st.nextBytes ? st.nextBytes : kFirstChunk;
    st.nextBytes = bytes < kLastChunk ? bytes * 2 : kLastChunk;
    while (bytes < need + kChunkRecord) bytes *= 2;
    c = NewChunk(bytes);
  }
  c->prev = st.cur;
  st.cur = c;
  return c;
}

// An emptied chunk above the first becomes the spare; the spare before it goes back.
void Retire(FrameStack& st, Chunk* c) {
  if (st.spare) FreeChunk(st.spare);
  st.spare = c;
}

// Lowers the top past the frames marked free, chunk by chunk.
void PopFree(FrameStack& st) {
  for (;;) {
    Chunk* c = st.cur;
    while (c->topSize != 0) {
      auto* h = reinterpret_cast<FrameHeader*>(c->top - c->topSize);
      if (!h->free) return;
      c->top = reinterpret_cast<char*>(h);
      c->topSize = h->below;
    }
    if (!c->prev) return;
    st.cur = c->prev;
    Retire(st, c);
  }
}

}  // namespace

void* TakeFrame(size_t size) {
  if constexpr (kStacked) {
    const size_t need = (size + kAlign - 1) / kAlign * kAlign + sizeof(FrameHeader);
    FrameStack& st = tStack;
    Chunk* c = st.cur;
    if (!c || static_cast<size_t>(c->end - c->top) < need) [[unlikely]] c = Grow(st, need);
    auto* h = reinterpret_cast<FrameHeader*>(c->top);
    h->size = static_cast<uint32_t>(need);
    h->below = c->topSize;
    h->free = 0;
    c->top += need;
    c->topSize = static_cast<uint32_t>(need);
    return h + 1;
  }
  return ::operator new(size);
}

void GiveFrame(void* frame, size_t size) noexcept {
  if constexpr (kStacked) {
    auto* h = static_cast<FrameHeader*>(frame) - 1;
    FrameStack& st = tStack;
    Chunk* c = st.cur;
    if (c && reinterpret_cast<char*>(h) + h->size == c->top) [[likely]] {
      c->top = reinterpret_cast<char*>(h);
      c->topSize = h->below;
      if (c->topSize == 0 || reinterpret_cast<FrameHeader*>(c->top - c->topSize)->free) [[unlikely]] PopFree(st);
      return;
    }
    // Frames above it are live (or it lies in a chunk below): the top passes over it later.
    h->free = 1;
    return;
  }
  (void)size;
  ::operator delete(frame);
}

}  // namespace gq::logo::eval_detail
