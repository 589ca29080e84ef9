#pragma once
// How the program's heaps grow, set once at the start of main before any thread is made.

namespace gq::utils {

// The start makes about twenty threads, each with a heap of the allocator's own; grown a few
// pages at a time, they cost the start some 200 calls to the kernel. The pad is reserved address
// space, not memory, until it is touched. Fixing the pad ends the allocator's own tuning of when
// a block is mapped apart, so these are the values that tuning settles at.
void GrowHeapsInLargeSteps();

}  // namespace gq::utils
