// Counts the heap allocations of a test binary, so a test can prove that a path allocates
// nothing: warm up, open an AllocationScope, run the frames, expect a count of 0.
//
// alloc_counter.cpp replaces the global operator new and delete once for the whole binary;
// no other file may replace them. The names sit in `relic` itself rather than
// `relic::testing`, so test files in `relic` that name gtest's `testing::` stay unambiguous.
#pragma once

namespace relic {

// Allocations made by the binary so far, on every thread.
long AllocationCount();
// Allocations made so far by the calling thread alone, so a frame's count can leave out
// what a worker (the save writer, the navigation builder) allocates meanwhile.
long ThisThreadAllocationCount();

// Allocations made since the scope was opened.
class AllocationScope {
 public:
  AllocationScope() : start_(AllocationCount()) {}
  // Allocations since construction.
  long Count() const { return AllocationCount() - start_; }

 private:
  long start_;
};

}  // namespace relic
