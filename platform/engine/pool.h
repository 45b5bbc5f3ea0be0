#pragma once
// Small blocks for what the frame walks every time (objects, components, routine frames and
// states), taken from chunks by size class, so that things made one after another lie together
// on the heap however much else was made between them. Blocks are reused, never returned to the
// system. Under the address sanitizer every block comes from the ordinary heap, so that a use
// after free is still caught.
#include <cstddef>
#include <memory>
#include <new>

namespace engine::detail {

void* PoolAllocate(std::size_t bytes);
void PoolFree(void* p, std::size_t bytes) noexcept;

// For std::allocate_shared.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(std::size_t n) { return static_cast<T*>(PoolAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { PoolFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace engine::detail
