/*
 * Maps note names and octaves to frequencies through a fixed table and steps between neighbouring
 * notes. A note is an index 0 .. 11 counted from C, and the table holds nine octaves of twelve, so
 * an entry sits at 12 x octave + index. Names are turned into indexes first, and the stepping
 * functions work on octave and index pairs. Failure is reported as -1, or as a pair of -1.
 */
#include "sonnetide/note_table.h"

#include <algorithm>

namespace gq::sonnetide {

namespace {

// The position is the note index, so both lists must keep the same order. IsSemiTone also relies
// on the '#' spelling here.
const char* const nSharps[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const nFlats[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// 440 x 2^((n - 57) / 12), rounded to four significant figures.
const double nFrequencies[108] = {
    16.35,  17.32,  18.35,  19.45,  20.6,   21.83,  23.12,  24.5,   25.96,  27.5,   29.14,  30.87,
    32.7,   34.65,  36.71,  38.89,  41.2,   43.65,  46.25,  49.0,   51.91,  55.0,   58.27,  61.74,
    65.41,  69.3,   73.42,  77.78,  82.41,  87.31,  92.5,   98.0,   103.8,  110.0,  116.5,  123.5,
    130.8,  138.6,  146.8,  155.6,  164.8,  174.6,  185.0,  196.0,  207.7,  220.0,  233.1,  246.9,
    261.6,  277.2,  293.7,  311.1,  329.6,  349.2,  370.0,  392.0,  415.3,  440.0,  466.2,  493.9,
    523.3,  554.4,  587.3,  622.3,  659.3,  698.5,  740.0,  784.0,  830.6,  880.0,  932.3,  987.8,
    1047.0, 1109.0, 1175.0, 1245.0, 1319.0, 1397.0, 1480.0, 1568.0, 1661.0, 1760.0, 1865.0, 1976.0,
    2093.0, 2217.0, 2349.0, 2489.0, 2637.0, 2794.0, 2960.0, 3136.0, 3322.0, 3520.0, 3729.0, 3951.0,
    4186.0, 4435.0, 4699.0, 4978.0, 5274.0, 5588.0, 5920.0, 6272.0, 6645.0, 7040.0, 7459.0, 7902.0,
};

}  // namespace

// Spellings outside the two lists, such as Cb or E#, give -1.
int64_t NoteTable::NoteIndex(std::string_view note) {
  for (int i = 0; i < 12; ++i) {
    if (note == nFlats[i] || note == nSharps[i]) return i;
  }
  return -1;
}

double NoteTable::Frequency(std::string_view note, int64_t octave) {
  const int64_t i = NoteIndex(note);
  if (i < 0) return -1;
  // Limited here, whereas GetValue rejects a bad octave: A in octave 12 reads entry 12 x 8 + 9 =
  // 105, which is 7040.
  octave = std::clamp<int64_t>(octave, 0, 8);
  return nFrequencies[12 * octave + i];
}

double NoteTable::GetValue(int64_t octave, int64_t note) {
  if (octave < 0 || octave > 8 || note < 0 || note > 11) return -1;
  return nFrequencies[12 * octave + note];
}

bool NoteTable::IsSemiTone(int64_t noteIndex) {
  if (noteIndex < 0 || noteIndex > 11) return false;
  const char* n = nSharps[noteIndex];
  // For a one-letter name this reads the terminating null, so the result is false.
  return n[1] == '#';
}

// Expects a valid pair; only running off the top, from B in octave 8, is reported.
std::pair<int64_t, int64_t> NoteTable::Higher(int64_t octave, int64_t noteIndex) {
  if (noteIndex + 1 < 12) return {octave, noteIndex + 1};
  if (octave + 1 > 8) return {-1, -1};
  return {octave + 1, 0};
}

std::pair<int64_t, int64_t> NoteTable::Lower(int64_t octave, int64_t noteIndex) {
  if (noteIndex >= 1) return {octave, noteIndex - 1};
  if (octave - 1 < 0) return {-1, -1};
  return {octave - 1, 11};
}

std::pair<int64_t, int64_t> NoteTable::SemiToneUp(int64_t octave, int64_t noteIndex) {
  auto r = Higher(octave, noteIndex);
  if (r.first < 0) return {-1, -1};
  // Two natural neighbours are refused: E to F and B to C are a semitone apart but involve no
  // sharp.
  if (!IsSemiTone(r.second) && !IsSemiTone(noteIndex)) return {-1, -1};
  return r;
}

std::pair<int64_t, int64_t> NoteTable::SemiToneDown(int64_t octave, int64_t noteIndex) {
  auto r = Lower(octave, noteIndex);
  if (r.first < 0) return {-1, -1};
  if (!IsSemiTone(r.second) && !IsSemiTone(noteIndex)) return {-1, -1};
  return r;
}

}  // namespace gq::sonnetide
