#include "core/dialect/logo/exec/eval_task.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace gq::logo::eval_detail {

// A frame given back while others lie above it is marked free, and the top passes over it once
// those above are gone. The stack lives in chunks that grow from 64 KB to 2 MB; an emptied chunk
// is kept for the next growth and the one kept before it goes back.
constinit thread_local FrameStack tFrames{};

namespace {

constexpr size_t kFirstChunk = 64 * 1024;
constexpr size_t kLastChunk = 2 * 1024 * 1024;
static_assert(sizeof(FrameHeader) % kFrameAlign == 0);

// The frames of a chunk start after its record.
constexpr size_t kChunkRecord = (sizeof(FrameChunk) + kFrameAlign - 1) / kFrameAlign * kFrameAlign;
char* Base(FrameChunk* c) { return reinterpret_cast<char*>(c) + kChunkRecord; }

FrameChunk* NewChunk(size_t bytes) {
  void* block = std::malloc(bytes);
  if (!block) throw std::bad_alloc();
  auto* c = static_cast<FrameChunk*>(block);
  c->prev = nullptr;
  c->top = Base(c);
  c->end = static_cast<char*>(block) + bytes;
  c->bytes = bytes;
  c->topSize = 0;
  return c;
}

void FreeChunk(FrameChunk* c) { std::free(c); }

// Gives the spare chunk back when the thread ends, and the first chunk when it holds no frame;
// a chunk that still holds a live frame stays. It is reached only when a chunk is made, which
// arms it for the thread.
struct StackReaper {
  bool armed = false;
  ~StackReaper() {
    if (tFrames.spare) FreeChunk(tFrames.spare);
    tFrames.spare = nullptr;
    FrameChunk* c = tFrames.cur;
    if (c && !c->prev && c->topSize == 0) {
      FreeChunk(c);
      tFrames.cur = nullptr;
    }
  }
};

thread_local StackReaper tReaper;

// An emptied chunk above the first becomes the spare; the spare before it goes back.
void Retire(FrameStack& st, FrameChunk* c) {
  if (st.spare) FreeChunk(st.spare);
  st.spare = c;
}

// Lowers the top past the frames marked free, chunk by chunk.
void PopFree(FrameStack& st) {
  for (;;) {
    FrameChunk* c = st.cur;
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

void* TakeFrameGrown(size_t need) {
  FrameStack& st = tFrames;
  FrameChunk* c = nullptr;
  if (st.spare && static_cast<size_t>(st.spare->end - Base(st.spare)) >= need) {
    c = st.spare;
    st.spare = nullptr;
    c->top = Base(c);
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
  auto* h = reinterpret_cast<FrameHeader*>(c->top);
  h->size = static_cast<uint32_t>(need);
  h->below = 0;
  h->free = 0;
  c->top += need;
  c->topSize = static_cast<uint32_t>(need);
  return h + 1;
}

void GiveFrameBelow(FrameHeader* h) noexcept {
  FrameStack& st = tFrames;
  FrameChunk* c = st.cur;
  if (c && reinterpret_cast<char*>(h) + h->size == c->top) {
    // The top frame: the top comes down past it and past the frames marked free below it.
    c->top = reinterpret_cast<char*>(h);
    c->topSize = h->below;
    PopFree(st);
    return;
  }
  // Frames above it are live (or it lies in a chunk below): the top passes over it later.
  h->free = 1;
}

}  // namespace gq::logo::eval_detail
