// A list of pointers in the order they were added, whose removals cost a constant.
//
// The frame loop keeps long lists in creation order (the components in play, the callers of
// each per-frame call, the scene's roots, the animators) and removes from them at every
// destruction. Erasing from the middle of a vector moves everything behind it, so a frame
// that destroys many things among many more costs their product. Here a removed item leaves
// a hole instead, which iteration skips, and the holes are closed in one pass once they are
// as many as the items left, so closing costs a constant per removal on average. Each item
// keeps its own position in the list (in a `uint32_t` the list reaches through `SlotOf`),
// which lets `Remove` find it at once and which the closing keeps up to date.
//
// Iterating is safe while items are added (they are visited too, as with an index loop over
// a growing vector); removing and closing happen only where no iteration runs (the world's
// end of frame). Nothing allocates once the list has grown to its largest size.
//
// It does NOT own its items, keep them unique, or let items be removed or holes closed
// while it is being iterated; it has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace relic {

template <class T, uint32_t& (*SlotOf)(T&)>
class SlotList {
 public:
  // Visits the items in order, skipping holes.
  class Iterator {
   public:
    Iterator(const std::vector<T*>* items, size_t at) : items_(items), at_(at) { Skip(); }
    T* operator*() const { return (*items_)[at_]; }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    // Compares with end(): true while items are left (the list may have grown meanwhile).
    bool operator!=(const Iterator&) const { return at_ < items_->size(); }

   private:
    void Skip() {
      while (at_ < items_->size() && !(*items_)[at_]) ++at_;
    }
    const std::vector<T*>* items_;
    size_t at_;
  };

  // Appends an item and records its position in it.
  void Add(T& item) {
    SlotOf(item) = static_cast<uint32_t>(items_.size());
    items_.push_back(&item);
  }
  // Asks for the line of an item's position ahead of a Remove (the list must hold it).
  void Fetch(T& item) const { __builtin_prefetch(&items_[SlotOf(item)]); }
  // Takes an item out, leaving a hole; the item must be in the list.
  void Remove(T& item) {
    items_[SlotOf(item)] = nullptr;
    ++holes_;
  }
  // Closes the holes once they are as many as the items left.
  void CloseHolesIfMany() {
    if (holes_ == 0 || 2 * holes_ < items_.size()) return;
    size_t kept = 0;
    for (T* item : items_)
      if (item) {
        SlotOf(*item) = static_cast<uint32_t>(kept);
        items_[kept++] = item;
      }
    items_.resize(kept);
    holes_ = 0;
  }
  void Clear() {
    items_.clear();
    holes_ = 0;
  }

  Iterator begin() const { return Iterator(&items_, 0); }
  Iterator end() const { return Iterator(&items_, items_.size()); }
  // True when no item is in the list.
  bool empty() const { return items_.size() == holes_; }
  // Number of items, holes not counted.
  size_t Count() const { return items_.size() - holes_; }
  // Number of positions, holes included: the bound of an index loop over `Slot`.
  size_t Slots() const { return items_.size(); }
  // The item at a position, or nullptr for a hole.
  T* Slot(size_t at) const { return items_[at]; }

 private:
  std::vector<T*> items_;
  size_t holes_ = 0;
};

}  // namespace relic
