#pragma once
// Storage for records made by the hundred thousand (turtle commands, vectors): blocks of one size
// carved from large chunks, so that recording a segment costs no trip through the allocator and
// no fresh page of its own. A freed block goes on its pool's free list and is used again; the
// chunks are kept for the life of the process. Any thread may take and give blocks.
//
// Records are made with std::allocate_shared(PoolAllocator<T>{}, ...): the record and its
// reference counts then sit in one block. Under the address sanitiser every block is its own
// allocation, so that a use after free is still caught.

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace gq::types {

class RecordPool {
 public:
  // Chunks hold this many bytes; the pool asks the system for them aligned to their size, so
  // that they can be backed by large pages.
  static constexpr size_t kChunkBytes = size_t{2} << 20;

  // ownBlocks makes every block its own allocation; by default only sanitised builds do so.
  RecordPool(size_t blockSize, size_t blockAlign, std::optional<bool> ownBlocks = std::nullopt);
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  void* Take();
  void Give(void* block) noexcept;

  size_t BlockSize() const { return blockSize_; }
  // Chunks taken from the system so far.
  size_t Chunks() const;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  void Grow();

  const size_t blockSize_;
  const bool own_;  // every block is its own allocation (sanitised builds, outsized blocks)
  mutable std::mutex mu_;
  FreeBlock* free_ = nullptr;
  char* frontier_ = nullptr;   // the unused rest of the newest chunk
  char* populated_ = nullptr;  // the newest chunk's pages are made up to here
  char* end_ = nullptr;
  std::vector<void*> chunks_;
};

// The process's pool for blocks of the size and alignment; made on first use and never freed, so
// that records released during exit still find it.
RecordPool& PoolFor(size_t blockSize, size_t blockAlign);

template <class T>
struct PoolAllocator {
  using value_type = T;

  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n != 1) return std::allocator<T>{}.allocate(n);
    static RecordPool& pool = PoolFor(sizeof(T), alignof(T));
    return static_cast<T*>(pool.Take());
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n != 1) return std::allocator<T>{}.deallocate(p, n);
    static RecordPool& pool = PoolFor(sizeof(T), alignof(T));
    pool.Give(p);
  }

  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace gq::types
