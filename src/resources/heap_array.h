// A buffer taken from the heap when a part of the show starts and given back
// when it ends, indexed the way the show indexes it (from First to Last).
#pragma once

#include <cstddef>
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

  T& operator[](int i) { return data_[static_cast<size_t>(i - First)]; }
  const T& operator[](int i) const { return data_[static_cast<size_t>(i - First)]; }
  T* Data() { return data_.get(); }

 private:
  std::unique_ptr<T[]> data_;
};
