#pragma once
// TokenBlocks: memory blocks of one size kept for reuse by the thread that freed them, so that
// making and dropping a token, a list record or a small item buffer costs no trip through the
// general allocator. For internal use by the token types.
//
// Blocks are cut from batches, each one allocation of many blocks, so that a thread whose blocks
// all stay alive (a list growing to thousands of items) still takes most blocks without the
// general allocator; a thread's batches grow from kFirstBatch blocks to kLastBatch. Every block
// starts with a header word naming its batch, and a batch goes back to the general allocator when
// the last of its blocks is dropped. Batches stay small (64 blocks at most): one block still alive
// keeps its whole batch.
//
// A thread keeps at most Keep freed blocks of each size; the rest, and every block once the
// thread is ending, are dropped. A block may be freed by another thread than the one that took
// it: it joins the freeing thread's blocks. Under AddressSanitizer the token types' batches hold
// one block each, so that the leak checker still sees each block as its own allocation.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GQ_BLOCK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GQ_BLOCK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#define GQ_BLOCK_FIRST_BATCH 1
#define GQ_BLOCK_LAST_BATCH 1
#else
#define GQ_BLOCK_POISON(p, n) ((void)(p), (void)(n))
#define GQ_BLOCK_UNPOISON(p, n) ((void)(p), (void)(n))
#define GQ_BLOCK_FIRST_BATCH 8
#define GQ_BLOCK_LAST_BATCH 64
#endif

namespace gq::types::internal {

template <size_t Size, size_t Keep, size_t FirstBatch = GQ_BLOCK_FIRST_BATCH,
          size_t LastBatch = GQ_BLOCK_LAST_BATCH>
class TokenBlocks {
  struct Block {
    Block* next;
  };
  static_assert(Size >= sizeof(Block));
  // The batch's count of blocks not yet dropped; a header of the alignment the allocator gives.
  struct alignas(alignof(std::max_align_t)) Batch {
    std::atomic<size_t> live;
  };
  static constexpr size_t kHeader = alignof(std::max_align_t);
  static constexpr size_t kStride = (Size + kHeader + kHeader - 1) / kHeader * kHeader;

 public:
  static_assert(FirstBatch >= 1 && FirstBatch <= LastBatch);
  static constexpr size_t kFirstBatch = FirstBatch;
  static constexpr size_t kLastBatch = LastBatch;

  static void* Take() {
    Free& free = free_;
    if (free.head) {
      Block* block = free.head;
      GQ_BLOCK_UNPOISON(block, Size);
      free.head = block->next;
      --free.count;
      return block;
    }
    if (!free.left) Refill(free);
    --free.left;
    char* at = free.cut;
    free.cut += kStride;
    return at + kHeader;
  }

  static void Give(void* p) noexcept {
    Free& free = free_;
    if (free.closed || free.count >= Keep) {
      Drop(p);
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
    char* cut = nullptr;  // the next block of the batch being cut
    size_t left = 0;      // blocks of that batch not yet cut
    size_t next = 0;      // blocks in the next batch
    bool closed = false;
  };

  static Batch* BatchOf(void* p) noexcept {
    return *reinterpret_cast<Batch**>(static_cast<char*>(p) - kHeader);
  }
  static void Release(Batch* batch, size_t blocks) noexcept {
    if (batch->live.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) {
      batch->~Batch();
      ::operator delete(batch);
    }
  }
  static void Drop(void* p) noexcept { Release(BatchOf(p), 1); }

  // A new batch to cut blocks from; once the thread is ending, a batch of one block.
  [[gnu::noinline]] static void Refill(Free& free) {
    size_t n = 1;
    if (!free.closed) {
      n = free.next ? free.next : kFirstBatch;
      free.next = n < kLastBatch ? n * 2 : kLastBatch;
      Drain::Register();
    }
    char* memory = static_cast<char*>(::operator new(sizeof(Batch) + n * kStride));
    auto* batch = ::new (memory) Batch{{n}};
    char* first = memory + sizeof(Batch);
    for (size_t i = 0; i < n; ++i) *reinterpret_cast<Batch**>(first + i * kStride) = batch;
    free.cut = first;
    free.left = n;
  }

  // Drops the kept blocks and the uncut rest of the batch when the thread ends; later frees are
  // dropped at once.
  struct Drain {
    static void Register() { thread_local Drain drain; }
    ~Drain() {
      Free& free = free_;
      free.closed = true;
      while (Block* block = free.head) {
        GQ_BLOCK_UNPOISON(block, sizeof(Block));
        free.head = block->next;
        Drop(block);
      }
      free.count = 0;
      if (free.left) Release(BatchOf(free.cut + kHeader), free.left);
      free.left = 0;
      free.cut = nullptr;
    }
  };
  static thread_local Free free_;
};

template <size_t Size, size_t Keep, size_t FirstBatch, size_t LastBatch>
thread_local typename TokenBlocks<Size, Keep, FirstBatch, LastBatch>::Free
    TokenBlocks<Size, Keep, FirstBatch, LastBatch>::free_;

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

// AlignedBlocks: TokenBlocks for records that many live at once (a scope for each level of a deep
// recursion), where a header word in each block would be paid at every level. A batch is a
// mapping of Batch bytes aligned to its size: a block finds its batch's count by its address, so
// blocks are Size bytes rounded up to Align, with no header. Pages of a batch are touched only as
// its blocks are cut; past a thread's first few batches (a deep recursion), a batch the size of a
// huge page is asked for in huge pages, one page fault for each instead of 512. A thread keeps at
// most Keep freed
// blocks; a block may be freed by another thread than the one that took it, and a batch goes back
// to the general allocator when the last of its blocks is dropped, as with TokenBlocks.
template <size_t Size, size_t Align, size_t Keep, size_t Batch = size_t{2} << 20>
class AlignedBlocks {
  struct Block {
    Block* next;
  };
  struct alignas(alignof(std::max_align_t)) Count {
    std::atomic<size_t> live;
  };
  static_assert(Size >= sizeof(Block) && Align >= alignof(Block) && (Align & (Align - 1)) == 0);
  static_assert((Batch & (Batch - 1)) == 0);

 public:
  static constexpr size_t kStride = (Size + Align - 1) / Align * Align;
  static constexpr size_t kFirst = (sizeof(Count) + Align - 1) / Align * Align;
  static constexpr size_t kBlocks = (Batch - kFirst) / kStride;
  static_assert(kBlocks >= 2);

  static void* Take() {
    Free& free = free_;
    if (free.head) {
      Block* block = free.head;
      GQ_BLOCK_UNPOISON(block, Size);
      free.head = block->next;
      --free.count;
      return block;
    }
    if (!free.left) Refill(free);
    --free.left;
    char* at = free.cut;
    free.cut += kStride;
    return at;
  }

  static void Give(void* p) noexcept {
    Free& free = free_;
    if (free.closed || free.count >= Keep) {
      Release(CountOf(p), 1);
      return;
    }
    if (!free.count) Drain::Register();
    auto* block = static_cast<Block*>(p);
    block->next = free.head;
    free.head = block;
    ++free.count;
    GQ_BLOCK_POISON(reinterpret_cast<char*>(block) + sizeof(Block), Size - sizeof(Block));
  }

 private:
  struct Free {
    Block* head = nullptr;
    size_t count = 0;
    char* cut = nullptr;
    size_t left = 0;
    size_t batches = 0;  // mapped by this thread so far
    bool closed = false;
  };

  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kSmallBatches = 4;

  static Count* CountOf(void* p) noexcept {
    return reinterpret_cast<Count*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{Batch - 1});
  }
  static void Release(Count* count, size_t blocks) noexcept {
    if (count->live.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) {
      count->~Count();
      munmap(count, Batch);
    }
  }

  // A new batch; once the thread is ending, its blocks past the first are dropped at once.
  // Twice the room mapped, and the parts before and after the aligned batch given back.
  static void* MapBatch(bool huge) {
    void* mapped =
        mmap(nullptr, 2 * Batch, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (at + Batch - 1) & ~uintptr_t{Batch - 1};
    if (aligned != at) munmap(mapped, aligned - at);
    if (aligned + Batch != at + 2 * Batch) {
      munmap(reinterpret_cast<void*>(aligned + Batch), at + Batch - aligned);
    }
    if (huge) (void)madvise(reinterpret_cast<void*>(aligned), Batch, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
  }

  [[gnu::noinline]] static void Refill(Free& free) {
    void* memory = MapBatch(Batch % kHugePage == 0 && ++free.batches > kSmallBatches);
    ::new (memory) Count{{kBlocks}};
    free.cut = static_cast<char*>(memory) + kFirst;
    free.left = kBlocks;
    if (free.closed) {
      Release(static_cast<Count*>(memory), kBlocks - 1);
      free.left = 1;
    } else {
      Drain::Register();
    }
  }

  struct Drain {
    static void Register() { thread_local Drain drain; }
    ~Drain() {
      Free& free = free_;
      free.closed = true;
      while (Block* block = free.head) {
        GQ_BLOCK_UNPOISON(block, sizeof(Block));
        free.head = block->next;
        Release(CountOf(block), 1);
      }
      free.count = 0;
      if (free.left) Release(CountOf(free.cut), free.left);
      free.left = 0;
      free.cut = nullptr;
    }
  };
  static thread_local Free free_;
};

template <size_t Size, size_t Align, size_t Keep, size_t Batch>
thread_local typename AlignedBlocks<Size, Align, Keep, Batch>::Free
    AlignedBlocks<Size, Align, Keep, Batch>::free_;

// An allocator for std::allocate_shared whose single-object blocks come from AlignedBlocks. Under
// AddressSanitizer every block is its own allocation, so that the checkers see each.
template <class T, size_t Keep>
struct AlignedBlockAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = AlignedBlockAllocator<U, Keep>;
  };
  AlignedBlockAllocator() = default;
  template <class U>
  AlignedBlockAllocator(const AlignedBlockAllocator<U, Keep>&) {}  // NOLINT: rebinding
  T* allocate(size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<T*>(::operator new(n * sizeof(T)));
#else
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(AlignedBlocks<sizeof(T), alignof(T), Keep>::Take());
#endif
  }
  void deallocate(T* p, size_t n) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    (void)n;
    ::operator delete(p);
#else
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    AlignedBlocks<sizeof(T), alignof(T), Keep>::Give(p);
#endif
  }
  template <class U>
  bool operator==(const AlignedBlockAllocator<U, Keep>&) const {
    return true;
  }
};

}  // namespace gq::types::internal
