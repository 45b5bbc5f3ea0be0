#include "platform/engine/pool.h"

#include <mutex>

namespace engine::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kGrain = 16;  // also the alignment of every block
constexpr std::size_t kLine = 64;   // blocks above this are whole lines, on line boundaries
constexpr std::size_t kLargest = 512;
constexpr std::size_t kClasses = kLargest / kGrain + 1;
constexpr std::size_t kChunk = 64 * 1024;

// The size class of a block: a record read at its start (a component, a routine's state) then
// lies on as few cache lines as it can.
std::size_t ClassOf(std::size_t bytes) {
  std::size_t size = bytes > kLine ? (bytes + kLine - 1) / kLine * kLine : bytes;
  std::size_t k = (size + kGrain - 1) / kGrain;
  return k == 0 ? 1 : k;
}

struct FreeBlock {
  FreeBlock* next;
};

struct Pools {
  std::mutex mutex;  // blocks may be freed off the main thread (a routine state's last owner)
  FreeBlock* free[kClasses] = {};
  char* next[kClasses] = {};
  std::size_t left[kClasses] = {};
};

// Never freed: objects freed during static destruction still give their blocks back.
Pools& Get() {
  static auto* p = new Pools();
  return *p;
}

}  // namespace

void* PoolAllocate(std::size_t bytes) {
  if (!kPooled || bytes > kLargest) return ::operator new(bytes);
  std::size_t k = ClassOf(bytes);
  std::size_t size = k * kGrain;
  auto& p = Get();
  std::lock_guard lock(p.mutex);
  if (FreeBlock* b = p.free[k]) {
    p.free[k] = b->next;
    return b;
  }
  if (p.left[k] < size) {
    p.next[k] = static_cast<char*>(::operator new(kChunk, std::align_val_t(kLine)));
    p.left[k] = kChunk;
  }
  void* out = p.next[k];
  p.next[k] += size;
  p.left[k] -= size;
  return out;
}

void PoolFree(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (!kPooled || bytes > kLargest) {
    ::operator delete(block);
    return;
  }
  std::size_t k = ClassOf(bytes);
  auto& p = Get();
  std::lock_guard lock(p.mutex);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = p.free[k];
  p.free[k] = b;
}

}  // namespace engine::detail
