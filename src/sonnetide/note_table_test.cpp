/*
 * Checks the table lookups against known pitches, then the index and stepping functions at octave
 * borders, at both ends of the range and between natural neighbours.
 */
#include "sonnetide/note_table.h"

#include <gtest/gtest.h>

namespace gq::sonnetide {
namespace {

TEST(NoteTable, Frequencies) {
  struct Case {
    const char* note;
    int64_t octave;
    double f;
  };
  // The last four cases are the edges: octave 12 is read as 8 and octave -1 as 0, while the
  // unknown name H and the lower-case a give -1.
  for (const Case& c :
       {Case{"C", 0, 16.35}, Case{"C#", 0, 17.32}, Case{"C", 4, 261.6}, Case{"A", 4, 440.0},
        Case{"C", 8, 4186.0}, Case{"B", 8, 7902.0}, Case{"Db", 3, 138.6}, Case{"C#", 3, 138.6},
        Case{"A", 12, 7040.0}, Case{"A", -1, 27.5}, Case{"H", 4, -1}, Case{"a", 4, -1}}) {
    EXPECT_DOUBLE_EQ(NoteTable::Frequency(c.note, c.octave), c.f) << c.note << c.octave;
  }
  // Octave 4, index 9 is entry 12 x 4 + 9 = 57, the 440 Hz reference.
  EXPECT_EQ(NoteTable::GetValue(4, 9), 440.0);
}

TEST(NoteTable, IndexesAndSteps) {
  EXPECT_EQ(NoteTable::NoteIndex("Bb"), 10);
  EXPECT_EQ(NoteTable::NoteIndex("A#"), 10);
  EXPECT_EQ(NoteTable::NoteIndex("a"), -1);
  EXPECT_EQ(NoteTable::NoteIndex("H"), -1);
  EXPECT_TRUE(NoteTable::IsSemiTone(1));
  EXPECT_TRUE(NoteTable::IsFullTone(4));
  using P = std::pair<int64_t, int64_t>;
  // The top note has no successor, while B in octave 3 carries over to C in octave 4.
  EXPECT_EQ(NoteTable::Higher(8, 11), P(-1, -1));
  EXPECT_EQ(NoteTable::Higher(3, 11), P(4, 0));
  EXPECT_EQ(NoteTable::Higher(3, 4), P(3, 5));
  EXPECT_EQ(NoteTable::Lower(0, 0), P(-1, -1));
  EXPECT_EQ(NoteTable::Lower(4, 0), P(3, 11));
  EXPECT_EQ(NoteTable::SemiToneUp(4, 0), P(4, 1));
  EXPECT_EQ(NoteTable::SemiToneUp(4, 1), P(4, 2));
  EXPECT_EQ(NoteTable::SemiToneUp(4, 4), P(-1, -1));   // E to F
  EXPECT_EQ(NoteTable::SemiToneUp(4, 11), P(-1, -1));  // B to C
  // Allowed although it ends on the topmost note, because the start, A#, is a sharp.
  EXPECT_EQ(NoteTable::SemiToneUp(8, 10), P(8, 11));
  EXPECT_EQ(NoteTable::SemiToneDown(4, 0), P(-1, -1));  // C to B
  EXPECT_EQ(NoteTable::SemiToneDown(4, 5), P(-1, -1));  // F to E
  EXPECT_EQ(NoteTable::SemiToneDown(4, 2), P(4, 1));
  EXPECT_EQ(NoteTable::SemiToneDown(0, 1), P(0, 0));
}

}  // namespace
}  // namespace gq::sonnetide
