// A buffer taken from the heap when a part of the show starts and given back
// when it ends, indexed the way the show indexes it (from First to Last).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

template <typename T, int First, int Last>
class HeapArray {
 public:
  static constexpr int kFirst = First;
  static constexpr int kLast = Last;
  static constexpr size_t kCount = static_cast<size_t>(Last - First + 1);

  void Allocate() { data_ = std::make_unique<T[]>(kCount); }  // zero-filled
  void Release() { data_.reset(); }
  bool Allocated() const { return data_ != nullptr; }

  T& operator[](int i) { return data_[Slot(i)]; }
  const T& operator[](int i) const { return data_[Slot(i)]; }
  T* Data() { return data_.get(); }

 private:
  // Sanitizer builds define PREVIEW_CHECK_INDEX: an index far outside the
  // buffer could land in another allocation, where AddressSanitizer sees nothing.
  static size_t Slot(int i) {
#ifdef PREVIEW_CHECK_INDEX
    if (i < First || i > Last) {
      std::fprintf(stderr, "HeapArray index %d outside %d..%d\n", i, First, Last);
      std::abort();
    }
#endif
    return static_cast<size_t>(i - First);
  }

  std::unique_ptr<T[]> data_;
};
