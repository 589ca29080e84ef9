#pragma once
// TokenBlocks: memory blocks of one size kept for reuse by the thread that freed them, so that
// making and dropping a token, a list record or a small item buffer costs no trip through the
// general allocator. For internal use by the token types.
//
// A thread keeps at most Keep blocks of each size; the rest, and every block once the thread is
// ending, go back to the general allocator. A block may be freed by another thread than the one
// that took it: it joins the freeing thread's blocks.

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GQ_BLOCK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GQ_BLOCK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GQ_BLOCK_POISON(p, n) ((void)(p), (void)(n))
#define GQ_BLOCK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace gq::types::internal {

template <size_t Size, size_t Keep>
class TokenBlocks {
  struct Block {
    Block* next;
  };
  static_assert(Size >= sizeof(Block));

 public:
  static void* Take() {
    Free& free = free_;
    if (free.head) {
      Block* block = free.head;
      GQ_BLOCK_UNPOISON(block, Size);
      free.head = block->next;
      --free.count;
      return block;
    }
    return ::operator new(Size);
  }

  static void Give(void* p) noexcept {
    Free& free = free_;
    if (free.closed || free.count >= Keep) {
      ::operator delete(p);
      return;
    }
    if (!free.count) Drain::Register();
    auto* block = static_cast<Block*>(p);
    block->next = free.head;
    free.head = block;
    ++free.count;
    // The link stays readable so that leak checks can follow the kept blocks.
    GQ_BLOCK_POISON(reinterpret_cast<char*>(block) + sizeof(Block), Size - sizeof(Block));
  }

 private:
  // Trivially destructible, so it stays usable while other per-thread objects are destroyed.
  struct Free {
    Block* head = nullptr;
    size_t count = 0;
    bool closed = false;
  };
  // Returns the kept blocks when the thread ends; later frees go to the general allocator.
  struct Drain {
    static void Register() { thread_local Drain drain; }
    ~Drain() {
      Free& free = free_;
      free.closed = true;
      while (Block* block = free.head) {
        GQ_BLOCK_UNPOISON(block, sizeof(Block));
        free.head = block->next;
        ::operator delete(block);
      }
      free.count = 0;
    }
  };
  static thread_local Free free_;
};

template <size_t Size, size_t Keep>
thread_local typename TokenBlocks<Size, Keep>::Free TokenBlocks<Size, Keep>::free_;

// An allocator for std::allocate_shared whose single-object blocks (the object with its reference
// counts) come from TokenBlocks.
template <class T, size_t Keep>
struct BlockAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = BlockAllocator<U, Keep>;
  };
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U, Keep>&) {}  // NOLINT: rebinding
  T* allocate(size_t n) {
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(TokenBlocks<sizeof(T), Keep>::Take());
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    TokenBlocks<sizeof(T), Keep>::Give(p);
  }
  template <class U>
  bool operator==(const BlockAllocator<U, Keep>&) const {
    return true;
  }
};

}  // namespace gq::types::internal
