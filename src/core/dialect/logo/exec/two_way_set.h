#pragma once
// The ways of the driver's small kept-key sets: two entries per set, the one used less lately
// giving way to a new word.

namespace gq::logo {

// Marks the way of set (two entries, each with a bool Recent) as used last and gives its entry.
template <class Entry>
[[gnu::always_inline]] inline Entry& TwoWayUse(Entry* set, int way) {
  if (!set[way].Recent) {
    set[way].Recent = true;
    set[1 - way].Recent = false;
  }
  return set[way];
}

// The way of set (two entries, each with a bool Recent) whose entry matches, marked as used last,
// with found true; otherwise the way used less lately, marked as used last and left to the caller
// to fill, with found false.
template <class Entry, class Matches>
[[gnu::always_inline]] inline Entry& TwoWayPick(Entry* set, Matches matches, bool& found) {
  int way = 0;
  found = true;
  if (!matches(set[0])) {
    way = 1;
    if (!matches(set[1])) {
      found = false;
      way = set[0].Recent ? 1 : 0;
    }
  }
  return TwoWayUse(set, way);
}

}  // namespace gq::logo
