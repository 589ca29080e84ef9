/*
 * Checks the list form of a turtle state in both directions: the layout and text that encoding
 * gives, a full round trip, the message for each kind of malformed list, and the looser input that
 * still decodes. The tests start from Sample, and the failing and loose lists are made by encoding
 * it and altering the result through Damaged. Literal texts and indices in the tests follow from
 * Sample's values, so changing a value there means changing those expectations too.
 */
#include "core/dialect/logo/prims/turtle/turtle_state_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

types::TurtleBackupState Sample() {
  types::TurtleBackupState s;
  auto& o = s.Orientation;
  o.Position = {1.5, -2, 1e21};
  o.ViewDir = {0, 1, 0};
  o.UpDir = {0, 0, 1};
  o.RightDir = {1, 0, 0};
  // One third has no short decimal form, so it shows the rounding that encoding does; the round
  // trip has to allow for it.
  o.Heading = 1.0 / 3;
  o.Pitch = 90;
  o.Roll = -45;
  o.AnchorPoint = {0, 0, 0};
  o.Tether = true;
  o.BaseViewDir = {0, 1, 0};
  o.BaseUpDir = {0, 0, 1};
  o.BaseRightDir = {1, 0, 0};
  o.OrientationOrder = "phr";
  auto& p = s.Pen;
  p.PenUp = true;
  // The largest 32-bit value must come out as 4294967295, not as a negative number.
  p.PenColor = 0xFFFFFFFF;
  p.FillColor = 7;
  p.PenWidth = 2;
  p.PenEndWidth = 3;
  p.RopeWidth = 4;
  p.MarkWidth = 5;
  p.RopeSides = 6;
  p.TwoSided = true;
  p.SphereIters = 2;
  p.SpheroidAxis = 1;
  // The font group carries six values; the closing null pointer has no place in it.
  s.Font = {12, 1, 1.5, 3, true, 10, nullptr};
  s.Fluid.GradualDraw = true;
  s.Fluid.GradualDelta = 0.1f;
  s.Fluid.GradualAngleDelta = 2;
  s.Fluid.GradualWait = std::chrono::nanoseconds(5000000);
  s.Bounds.BoundsMode = types::WRAP;
  s.Bounds.Bx1 = -100;
  s.Bounds.By1 = -50;
  s.Bounds.Bx2 = 100;
  s.Bounds.By2 = 50;
  s.Hide = true;
  s.Scale = 2.5;
  s.Frag = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  s.Pin = {{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}};
  s.Model = "verire";
  return s;
}

// Dereferences without a check, so it is only for tokens known to hold a list. The reference lasts
// no longer than that list.
const types::TokenList& L(const TokenPtr& t) { return *t->List; }

TEST(TurtleStateList, EncodingGivesTenGroupsInTheirOrderAndTextForms) {
  const TokenPtr list = EncodeTBS(Sample());
  ASSERT_EQ(list->Type, TokenType::LIST);
  ASSERT_EQ(L(list).Size(), 10);
  EXPECT_EQ(L(L(list).Get(0)).Size(), 14);
  EXPECT_EQ(L(L(list).Get(1)).Size(), 13);
  EXPECT_EQ(L(L(list).Get(2)).Size(), 6);
  EXPECT_EQ(L(L(list).Get(3)).Size(), 4);
  EXPECT_EQ(L(L(list).Get(4)).Size(), 5);
  const auto& o = L(L(list).Get(0));
  EXPECT_EQ(L(o.Get(0)).Get(2)->Content, "1E+21");
  EXPECT_EQ(o.Get(4)->Content, "0.333333333333");
  EXPECT_EQ(o.Get(8)->Content, "TRUE");
  // Of the three base axes in Sample only up, (0, 0, 1), has 1 as its third number, so this fails
  // if up is not at index 11.
  EXPECT_EQ(L(o.Get(11)).Get(2)->Content, "1") << "base axes stand view, up, right";
  EXPECT_EQ(o.Get(13)->Type, TokenType::IDENTIFIER);
  const auto& p = L(L(list).Get(1));
  EXPECT_EQ(p.Get(1)->Content, "4294967295");
  // Sample's widths are 2, 3, 4 and 5 for pen, end, rope and mark, so a swapped pair would show as
  // a wrong digit here or at index 6.
  EXPECT_EQ(p.Get(3)->Content, "2") << "widths stand pen, end, rope, mark";
  EXPECT_EQ(p.Get(6)->Content, "4");
  EXPECT_EQ(L(L(list).Get(3)).Get(1)->Content, "0.10000000149") << "single precision widened";
  EXPECT_EQ(L(L(list).Get(3)).Get(3)->Content, "5000000");
  EXPECT_EQ(L(list).Get(9)->Content, "verire");
}

TEST(TurtleStateList, ARoundTripKeepsEveryCarriedFieldAndZeroesTheRest) {
  types::TurtleBackupState in = Sample();
  // These four fields are not in the list. The expected state is built from a fresh Sample without
  // them, so equality shows that decoding leaves them at their defaults.
  in.Home.Position = {9, 9, 9};
  in.Pen.PenErase = true;
  in.Bounds.Bz1 = -3;
  in.Orientation.Simulate = true;
  auto out = DecodeTBS(EncodeTBS(in));
  ASSERT_TRUE(out) << out.error().Message;
  types::TurtleBackupState expect = Sample();
  expect.Orientation.Heading = 0.333333333333;  // twelve significant digits
  EXPECT_EQ(*out, expect);
}

// Builds a state list from the sample and damages it.
TokenPtr Damaged(const std::function<void(types::TokenList&)>& damage) {
  // Each call encodes anew, so damage done for one case cannot reach another.
  TokenPtr list = EncodeTBS(Sample());
  damage(*list->List);
  return list;
}

// Makes a list of n copies of the first fragment point, (1, 2, 3). Each item is valid, so only the
// count can make the group fail.
TokenPtr Points(int n) {
  auto t = std::make_shared<types::Token>();
  t->Type = TokenType::LIST;
  t->List = std::make_shared<types::TokenList>();
  for (int i = 0; i < n; ++i) t->List->Push(L(EncodeTBS(Sample())).Get(7)->List->Get(0));
  return t;
}

TEST(TurtleStateList, MalformedListsFailWithTheFirstGroupsMessage) {
  // Puts the default state's position, a zero vector, in the place of the view direction at index
  // 1.
  auto zeroView = [](types::TokenList& l) {
    l.Get(0)->List->Content.MutableAt(1) =
        L(EncodeTBS(types::TurtleBackupState{})).Get(0)->List->Get(0);
  };
  struct Case {
    const char* name;
    TokenPtr list;
    const char* error;
  };
  const Case cases[] = {
      {"a word", types::NewToken(TokenType::WORD, "x"), "expect list of 8"},
      {"seven items", Damaged([](auto& l) { l.Content.resize(7); }), "expect list of 8"},
      {"orientation 13, pen short too", Damaged([](auto& l) {
         // Both groups are too short here; orientation is checked before pen, so its message is
         // the one returned.
         l.Get(0)->List->Content.resize(13);
         l.Get(1)->List->Content.resize(2);
       }),
       "orientation needs 14 values"},
      {"pen a word",
       Damaged([](auto& l) { l.Content.MutableAt(1) = types::NewToken(TokenType::WORD, "p"); }),
       "pen needs 13 values"},
      {"font 5", Damaged([](auto& l) { l.Get(2)->List->Content.resize(5); }),
       "font needs 6 values"},
      {"fluid 3", Damaged([](auto& l) { l.Get(3)->List->Content.resize(3); }),
       "fluid needs 4 values"},
      {"bounds 4", Damaged([](auto& l) { l.Get(4)->List->Content.resize(4); }),
       "bounds needs 5 values"},
      {"zero view and two frag points", Damaged([&](auto& l) {
         // The zero view comes earlier in the list, but it is a value error, found only after all
         // shape checks, so the short fragment group is reported first.
         zeroView(l);
         l.Content.MutableAt(7) = Points(2);
       }),
       "frag needs 3 values"},
      {"eight items: no pin group", Damaged([](auto& l) { l.Content.resize(8); }),
       "pin needs 3 values"},
      {"nine items: no model name", Damaged([](auto& l) { l.Content.resize(9); }),
       "model name missing"},
      {"zero view direction", Damaged(zeroView), "vector has zero length"},
      {"a point of four numbers", Damaged([](auto& l) {
         // The position becomes a list of four numbers. The orientation group still has 14 items,
         // so the shape check passes and the failure comes from converting the point.
         l.Get(0)->List->Get(0)->List->Push(types::NewToken(TokenType::NUMBER, "1"));
       }),
       "EXPECT LIST"},
  };
  for (const auto& c : cases) {
    auto r = DecodeTBS(c.list);
    // The assertion stops the test if a list decodes, since the next line may read the error only
    // from a failed result.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message, c.error) << c.name;
  }
}

TEST(TurtleStateList, LongerGroupsDecodeAndLooseFormsAreRead) {
  TokenPtr list = Damaged([](types::TokenList& l) {
    // Orientation grows to 15 items and the whole list to 11; both exceed the minimum and the
    // extras are ignored.
    l.Get(0)->List->Push(types::NewToken(TokenType::NUMBER, "99"));
    l.Push(types::NewToken(TokenType::WORD, "extra"));
    l.Get(1)->List->Content.MutableAt(0) = types::NewToken(TokenType::IDENTIFIER, "tRuE");
    l.Get(1)->List->Content.MutableAt(5) = types::NewToken(TokenType::NUMBER, "3");
    l.Get(0)->List->Content.MutableAt(13) = types::NewToken(TokenType::NUMBER, "42");
    l.Content.MutableAt(9) = types::NewToken(TokenType::NUMBER, "7");
  });
  auto out = DecodeTBS(list);
  ASSERT_TRUE(out) << out.error().Message;
  EXPECT_TRUE(out->Pen.PenUp);
  EXPECT_TRUE(out->Pen.PenMulti) << "a non-zero number reads as true";
  EXPECT_EQ(out->Orientation.OrientationOrder, "42");
  EXPECT_EQ(out->Model, "7");
  // A position of zero is fine.
  auto zeroPosition = DecodeTBS(Damaged([](types::TokenList& l) {
    // The same zero vector that fails as a view direction is accepted at index 0, because a
    // position is not read as a direction.
    l.Get(0)->List->Content.MutableAt(0) =
        L(EncodeTBS(types::TurtleBackupState{})).Get(0)->List->Get(0);
  }));
  EXPECT_TRUE(zeroPosition) << zeroPosition.error().Message;
}

}  // namespace
}  // namespace gq::logo
