#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vantrel {

// A dynamic array indexed from 1, as every table and list of the session is: a table of n
// entries has the indices 1 to n and no entry 0. It grows one entry at a time.
template <typename T>
class OneBased {
 public:
  T& operator[](int32_t index) { return items_[static_cast<size_t>(index) - 1]; }
  const T& operator[](int32_t index) const { return items_[static_cast<size_t>(index) - 1]; }

  int32_t Length() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }

  // Lengthens the table by one entry that starts with its default values and returns it.
  T& Append() { return items_.emplace_back(); }
  void Append(T value) { items_.push_back(std::move(value)); }

  // Makes room for Count entries in all, so that a table of known length grows without
  // moving.
  void Reserve(int32_t count) { items_.reserve(static_cast<size_t>(count)); }
  // The entries the table holds room for.
  int32_t Capacity() const { return static_cast<int32_t>(items_.capacity()); }

  void Swap(int32_t a, int32_t b) { std::swap((*this)[a], (*this)[b]); }

  // Empties the table. Large tables give their storage back, so that a finished scan of a
  // big tree does not keep its memory for the rest of the run.
  void Erase() { EmptyStorage(items_); }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 protected:
  // Empties Items, giving the storage of a large one back.
  template <typename Item>
  static void EmptyStorage(std::vector<Item>& items) {
    if (items.capacity() > kKeptCapacity) {
      std::vector<Item>().swap(items);
    } else {
      items.clear();
    }
  }

 private:
  static constexpr size_t kKeptCapacity = 4096;
  std::vector<T> items_;
};

}  // namespace vantrel
