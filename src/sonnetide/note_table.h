#pragma once
// Note names and octaves (0 .. 8, scientific pitch) to frequencies, and stepping in note space.

#include <cstdint>
#include <string_view>
#include <utility>

namespace gq::sonnetide {

struct NoteTable {
  // The index 0 .. 11 of the first sharp or flat name equal to note (letter case matters), or -1.
  static int64_t NoteIndex(std::string_view note);
  // -1 for an unknown name; the octave is limited to 0 .. 8.
  static double Frequency(std::string_view note, int64_t octave);
  static double GetValue(int64_t octave, int64_t note);
  static bool IsSemiTone(int64_t noteIndex);
  static bool IsFullTone(int64_t noteIndex) { return !IsSemiTone(noteIndex); }
  static std::pair<int64_t, int64_t> Higher(int64_t octave, int64_t noteIndex);
  static std::pair<int64_t, int64_t> Lower(int64_t octave, int64_t noteIndex);
  static std::pair<int64_t, int64_t> SemiToneUp(int64_t octave, int64_t noteIndex);
  static std::pair<int64_t, int64_t> SemiToneDown(int64_t octave, int64_t noteIndex);
};

}  // namespace gq::sonnetide
