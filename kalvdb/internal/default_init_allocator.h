// An allocator whose value-initialisation leaves trivial elements uninitialised, for buffers
// that are written completely right after they are sized.
#pragma once

#include <memory>
#include <new>

namespace kalvdb::detail {

template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
 public:
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };

  using std::allocator<T>::allocator;

  // resize(n) value-initialises; default-initialising instead skips zeroing gigabyte images.
  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

}  // namespace kalvdb::detail
