/*
 * Checks the command record from several sides: its listing text, its stored JSON form and the
 * input that form refuses, the copying of its payloads, the block allocator, and the statement
 * kept with it. Most JSON tests go out through CommandToJSON and back through CommandFromJSON,
 * then compare fields or the text written a second time. The small builders below make commands
 * with just the members a case needs, leaving the rest at their defaults.
 */
#include "core/types/turtle/turtle_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/decimal/decimal.h"
#include "core/types/pending_call.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_json.h"

namespace gq::types {
namespace {

TurtleCommand Cmd(TurtleCommandType t, float f = 0, int32_t i = 0) {
  TurtleCommand c;
  c.Type = t;
  c.FValue = f;
  c.IValue = i;
  return c;
}

TurtleCommand WithVec(TurtleCommandType t, Vec3 v) {
  TurtleCommand c = Cmd(t);
  c.MutVValue() = v;
  return c;
}

// The points are moved into the holder, and an empty list leaves it reading as unset.
TurtleCommand WithPoints(TurtleCommandType t, std::vector<Vec3> p, float f = 0) {
  TurtleCommand c = Cmd(t, f);
  c.MutPValue() = std::move(p);
  return c;
}

TEST(TurtleCommand, TextForms) {
  struct Case {
    TurtleCommand c;
    std::string text;
  };
  // Some inputs show the number rules: 0.0000001f rounds to 0.000000 and lists as "0", and
  // 33.333333f is really about 33.333332 as a float. SHARD ignores its number, and kinds without a
  // listing form give an empty string.
  const std::vector<Case> cases = {
      {Cmd(TURTLE_FD, 10), "FD 10"},
      {Cmd(TURTLE_FD, 1.5), "FD 1.5"},
      {Cmd(TURTLE_FD, 0.0000001f), "FD 0"},
      {Cmd(TURTLE_BK, -0.25), "BK -0.25"},
      {Cmd(TURTLE_RT, 0.1f), "RT 0.1"},
      {Cmd(TURTLE_RR, 33.333333f), "RR 33.333332"},
      {Cmd(TURTLE_OLR, -30), "OLT 30"},
      {Cmd(TURTLE_OLR, 30), "ORT 30"},
      {Cmd(TURTLE_OUD, -5), "OUP 5"},
      {Cmd(TURTLE_OUD, 5), "ODN 5"},
      {Cmd(TURTLE_PULL_IO, 5), "PUI 5"},
      {Cmd(TURTLE_PULL_IO, -5), "PUO 5"},
      {Cmd(TURTLE_PENCOL, 0, 12), "SETPC 12"},
      {Cmd(TURTLE_FILLCOL, 0, 3), "SETFC 3"},
      {WithVec(TURTLE_QUAD, {3, 4, 0}), "QUAD [3 4]"},
      {WithVec(TURTLE_CUBE, {2, 3, 4}), "VOXELOID [2 3 4]"},
      {Cmd(TURTLE_QUAD), "QUAD "},
      {WithVec(TURTLE_LINECUBE, {1, 1, 1}), "CUBEOID [1 1 1]"},
      {WithVec(TURTLE_LINEQUAD, {5, 6, 0}), "RECT [5 6]"},
      {WithVec(TURTLE_POLY, {5, 6, 0}), "POLYSPOT [5 6]"},
      {WithVec(TURTLE_LINEPOLY, {5, 6, 0}), "POLY [5 6]"},
      {WithVec(TURTLE_SETANCHORPOINT, {1, -2, 3.5}), "SETANCHORPOS [1 -2 3.5]"},
      {Cmd(TURTLE_CIRCLE, 4), "SPOT 4"},
      {Cmd(TURTLE_LINECIRCLE, 4), "CIRCLE 4"},
      {Cmd(TURTLE_SPHERE, 4), "SPHERE 4"},
      {Cmd(TURTLE_RAISE, 4), "RAISE 4"},
      {Cmd(TURTLE_LOWER, 4), "LOWER 4"},
      {Cmd(TURTLE_SHUFFLE_LEFT, 4), "SL 4"},
      {Cmd(TURTLE_SHUFFLE_RIGHT, 4), "SR 4"},
      {Cmd(TURTLE_FRAG), "FRAG"},
      {Cmd(TURTLE_SHARD, 3), "SHARD"},
      {WithPoints(TURTLE_CYLINDER, {{5, 12, 20}, {1, 1, 0}}), "CYLINDER 5 20 12"},
      {Cmd(TURTLE_CYLINDER), "CYLINDER"},
      // The opacity lives in the integer; the pyramid's sizes in its points.
      {Cmd(TURTLE_PENOPACITY, 0, 40), "SETPOPA 40"},
      {Cmd(TURTLE_FILLOPACITY, 0, 75), "SETFOPA 75"},
      {WithPoints(TURTLE_PYRAMID, {{6, 7, 8}, {0, 0, 0}}), "PYRAMID 6"},
      {Cmd(TURTLE_PENUP), ""},
      {Cmd(TURTLE_STAMP), ""},
  };
  // The kind's number is printed on failure, since the table has no names for its cases.
  for (const auto& c : cases) EXPECT_EQ(c.c.String(), c.text) << int(c.c.Type);
}

TEST(TurtleCommand, SpeckleStyleText) {
  EXPECT_EQ(String(TSSRepeat), "repeat");
  EXPECT_EQ(String(TSSDither), "dither");
  EXPECT_EQ(String(TSSRandom), "random");
  EXPECT_EQ(String(TSSGrid), "plot");
  // A value outside the styles named above still gets a text, "random", rather than an empty one.
  EXPECT_EQ(String(static_cast<TurtleSpeckleStyle>(7)), "random");
}

TEST(TurtleCommand, JSONOmitsEmptyMembersAndKeepsLegacyContexts) {
  // Members at their default are left out, the kind included, so a plain clear command is an empty
  // object and "{}" reads back as one.
  EXPECT_EQ(*CommandToJSON(Cmd(TURTLE_CLEAR)), "{}");
  EXPECT_EQ(*CommandToJSON(Cmd(TURTLE_PENUP)), R"({"commandType":3})");
  // The float is written with the digits that identify it as a float, not with the longer tail its
  // double value would show.
  EXPECT_EQ(*CommandToJSON(Cmd(TURTLE_FD, 0.1f)), R"({"commandType":5,"floatVal":0.1})");

  auto clear = CommandFromJSON("{}");
  ASSERT_TRUE(clear);
  EXPECT_EQ((*clear)->Type, TURTLE_CLEAR);

  // Holds quotes and markup signs so that the byte-for-byte comparison at the end also fixes the
  // escaping: quotes are escaped, while < > and & stay as they are.
  const std::string legacy =
      R"({"commandType":13,"intVal":12,"cmdCtx":"setpc 12 ; <odd> & \"q\""})";
  auto read = CommandFromJSON(legacy);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)->Ex().CmdCtxLegacy, "setpc 12 ; <odd> & \"q\"");
  // Text read from a file must be marked, because it may be shown but never run as Logo.
  EXPECT_TRUE((*read)->CtxFromFile);
  EXPECT_EQ(*CommandToJSON(**read), legacy);
}

TEST(TurtleCommand, ContextsKeepTheTokenListForm) {
  TurtleCommand c = Cmd(TURTLE_FD, 10);
  c.CmdCtx = std::make_shared<TokenList>();
  c.CmdCtx->Push(NewToken(TokenType::IDENTIFIER, "fd"));
  c.CmdCtx->Push(NewToken(TokenType::NUMBER, "10"));
  c.CmdCtx->Push(numberList({1, 2}));
  // The outer list is closed while the inner one from numberList stays open, so the test can tell
  // that each list keeps its own flag.
  c.CmdCtx->Open = false;
  auto text = CommandToJSON(c);
  ASSERT_TRUE(text);
  auto back = CommandFromJSON(*text);
  ASSERT_TRUE(back);
  ASSERT_NE((*back)->CmdCtx, nullptr);
  const auto& list = *(*back)->CmdCtx;
  ASSERT_EQ(list.Content.size(), 3u);
  EXPECT_EQ(list.Content[0]->Content, "fd");
  EXPECT_EQ(list.Content[0]->Type, TokenType::IDENTIFIER);
  EXPECT_EQ(list.Content[1]->Type, TokenType::NUMBER);
  ASSERT_NE(list.Content[2]->List, nullptr);
  EXPECT_TRUE(list.Content[2]->List->Open);
  EXPECT_EQ(list.Content[2]->List->Content[1]->Content, "2.000000");
  EXPECT_FALSE(list.Open);
  EXPECT_TRUE((*back)->CtxFromFile);
  // Writing the command read back gives the same text, so loading and saving again does not alter
  // a stored track.
  EXPECT_EQ(*CommandToJSON(**back), *text);
}

TEST(TurtleCommand, ContextBuilders) {
  // Whole numbers get their six decimals too, so 1 is held as "1.000000".
  auto n = numberList({1, 2.5});
  EXPECT_EQ(n->Type, TokenType::LIST);
  EXPECT_EQ(n->Content, "");
  ASSERT_NE(n->List, nullptr);
  EXPECT_TRUE(n->List->Open);
  ASSERT_EQ(n->List->Content.size(), 2u);
  EXPECT_EQ(n->List->Content[0]->Content, "1.000000");
  EXPECT_EQ(n->List->Content[1]->Type, TokenType::NUMBER);
  auto l = listOfTokens({NewToken(TokenType::IDENTIFIER, "a")});
  EXPECT_TRUE(l->List->Open);
  EXPECT_EQ(l->List->Content[0]->Content, "a");
}

TEST(TurtleCommand, OutsideInputIsRefused) {
  struct Case {
    std::string json;
    std::string error;
  };
  // Covers unknown kinds on both sides of the range, short point lists, wrong shapes and broken
  // JSON. A missing list counts as 0 points. Kind 115 depends on its data: three points are too
  // few when the third begins with -1, yet enough below where it begins with 2. 4294967296 is
  // 2^32, which a 32-bit integer cannot hold.
  const std::vector<Case> cases = {
      {R"({"commandType":199})", "json: unknown command kind 199"},
      {R"({"commandType":-1})", "json: unknown command kind -1"},
      {R"({"commandType":76,"pntVal":[[1,2,3]]})", "json: command kind 76 needs 2 points, has 1"},
      {R"({"commandType":192,"pntVal":[[1,2,3],[1,2,3],[1,2,3]]})",
       "json: command kind 192 needs 4 points, has 3"},
      {R"({"commandType":115,"pntVal":[[1,2,3],[1,2,3],[-1,0,0]]})",
       "json: command kind 115 needs 4 points, has 3"},
      {R"({"commandType":82})", "json: command kind 82 needs 3 points, has 0"},
      {R"({"commandType":5,"vecVal":[1,2]})",
       "json: cannot read \"vecVal\": expected three numbers"},
      {R"({"commandType":5,"intVal":4294967296})",
       "json: cannot read \"intVal\": expected an integer in range"},
      {R"([1,2])", "json: cannot read command: expected an object"},
      {R"({"commandType":5)", "json: invalid JSON"},
  };
  for (const auto& c : cases) {
    auto r = CommandFromJSON(c.json);
    ASSERT_FALSE(r) << c.json;
    // The whole message is compared, so the kind, the needed count and the found count in it are
    // fixed as well.
    EXPECT_EQ(r.error().Message, c.error) << c.json;
  }
  // Enough points read, whatever the kind.
  EXPECT_TRUE(CommandFromJSON(R"({"commandType":115,"pntVal":[[1,2,3],[1,2,3],[2,0,0]]})"));
  EXPECT_TRUE(CommandFromJSON(R"({"commandType":76,"pntVal":[[1,2,3],[1,1,0]]})"));
}

TEST(TurtleCommand, StoredContextsAreBoundedInDepth) {
  // Each level is a list holding one token that holds the next list, closed again by the second
  // loop. The JSON is well formed, so only the depth can be the reason for the refusal.
  std::string deep = R"({"commandType":5,"cmdCtxNew":)";
  const int levels = kMaxStoredNesting + 5;
  for (int i = 0; i < levels; ++i) deep += R"({"content":[{"type":23,"list":)";
  deep += "{}";
  for (int i = 0; i < levels; ++i) deep += "}]}";
  deep += "}";
  auto r = CommandFromJSON(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "json: lists nested too deeply");
}

TEST(TurtleCommand, StoredTracksAreCapped) {
  const int64_t before = MaxStoredTrack.load();
  // The limit is inclusive: with 3 set, three commands are read and a fourth is refused.
  MaxStoredTrack = 3;
  auto ok = TrackFromJSON("[{},{},{}]");
  auto over = TrackFromJSON("[{},{},{},{}]");
  // Put back before the assertions, because a failing ASSERT leaves the function at once and would
  // keep the limit of 3 for the tests after it.
  MaxStoredTrack = before;
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 3u);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message, "json: \"track\" holds more than 3 commands");
}

TEST(TurtleCommand, NumbersJSONCannotHoldAreAnError) {
  // JSON has no form for infinity, so writing must fail and name the member instead of producing
  // text that cannot be read back.
  auto r = CommandToJSON(Cmd(TURTLE_FD, std::numeric_limits<float>::infinity()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message, "json: unsupported value for \"floatVal\"");
}

// The rare payloads sit behind pointers: a copy of a command must still own its own payloads, an
// unset payload must read as empty, and a stored command must read back with every payload.
TEST(TurtleCommand, PayloadsCopyDeeplyAndReadBackWhole) {
  TurtleCommand c = WithPoints(TURTLE_ARC, {{1, 2, 3}, {4, 5, 6}}, 2);
  c.MutVValue() = Vec3{7, 8, 9};
  c.MutEx().SValue = std::string("name");
  c.MutEx().IValues = {3, -3};
  // The list holds shared pointers, so a copied command gets its own list but shares the cubes in
  // it.
  c.MutEx().BValue = {NewBoundingCube(0, 0, 0, 1, 1, 1)};
  c.MutEx().CmdCtxLegacy = "fd 10";

  // Taken before the changes below, which alter the payloads in different ways: writing an
  // element, growing, replacing and clearing. If the copy shared any holder with the original, the
  // change would show in it.
  const TurtleCommand copy = c;
  c.MutPValue()[0][0] = 99;
  c.MutPValue().push_back({0, 0, 0});
  (*c.MutVValue())[1] = 99;
  *c.MutEx().SValue = "other";
  c.MutEx().IValues.push_back(1);
  c.MutEx().BValue.clear();
  c.MutEx().CmdCtxLegacy = "";
  EXPECT_EQ(copy.PValue(), (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(copy.VValue(), (Vec3{7, 8, 9}));
  EXPECT_EQ(copy.Ex().SValue, std::optional<std::string>("name"));
  EXPECT_EQ(copy.Ex().IValues, (std::vector<int64_t>{3, -3}));
  ASSERT_EQ(copy.Ex().BValue.size(), 1u);
  EXPECT_EQ(copy.Ex().CmdCtxLegacy, "fd 10");
  EXPECT_TRUE(c.Ex().BValue.empty());
  EXPECT_TRUE(c.Ex().CmdCtxLegacy.empty());

  // Const, so the reads below take the const accessors, which return the shared empty objects and
  // make no holder.
  const TurtleCommand plain = Cmd(TURTLE_FD, 1);
  EXPECT_FALSE(plain.VValue());
  EXPECT_EQ(plain.VValue(), std::nullopt);
  EXPECT_EQ(plain.VValue().value_or(Vec3{1, 1, 1}), (Vec3{1, 1, 1}));
  EXPECT_EQ(plain.Ex().SValue.value_or("none"), "none");
  EXPECT_EQ(plain.PValue().begin(), plain.PValue().end());
  EXPECT_EQ(plain.PValue().size(), 0u);
  EXPECT_EQ(plain.Ex().CmdCtxLegacy, "");
  // A move or a turn costs a small record.
  EXPECT_LE(sizeof(TurtleCommand), 80u);

  auto json = CommandToJSON(copy);
  ASSERT_TRUE(json) << json.error().Message;
  auto back = CommandFromJSON(*json);
  ASSERT_TRUE(back) << back.error().Message;
  EXPECT_EQ((*back)->PValue(), copy.PValue());
  EXPECT_EQ((*back)->VValue(), copy.VValue());
  EXPECT_EQ((*back)->Ex().SValue, copy.Ex().SValue);
  EXPECT_EQ((*back)->Ex().IValues, copy.Ex().IValues);
  ASSERT_EQ((*back)->Ex().BValue.size(), 1u);
  // Compares the cubes themselves, since reading back makes new ones at other addresses.
  EXPECT_EQ(*(*back)->Ex().BValue[0], *copy.Ex().BValue[0]);
  EXPECT_EQ((*back)->Ex().CmdCtxLegacy, "fd 10");
}

// Records made from shared blocks are each their own, fresh record; each lives while it is held,
// past the owner and past a reset of it, and a copy of the owner never hands out a record the
// original already gave.
TEST(TurtleCommand, BlockRecordsAreDistinctAndOutliveTheirOwner) {
  std::vector<TurtleCommandPtr> made;
  std::weak_ptr<TurtleCommand> early;
  {
    CommandBlocks blocks;
    // The first six blocks hold 8 + 16 + 32 + 64 + 128 + 256 = 504 records, so 600 reaches into a
    // second block of 256.
    for (int i = 0; i < 600; ++i) {  // past the first few blocks and several of the largest
      auto c = blocks.Make();
      EXPECT_EQ(c->Type, TURTLE_CLEAR) << i;
      // Checked before the record is filled in: one handed out twice would already carry a kind
      // and a context.
      EXPECT_FALSE(c->HasExtras() || c->VValue() || c->CmdCtx || !c->Tag.empty()) << i;
      c->Type = TURTLE_FD;
      c->FValue = static_cast<float>(i);
      c->CmdCtx = std::make_shared<TokenList>();
      made.push_back(std::move(c));
    }
    // Record 3 lies in the first block of 8. The weak pointer watches that block's shared count
    // without keeping it alive.
    early = made[3];
    // The copy starts without a block and makes its own, while the original goes on in its current
    // one.
    CommandBlocks copy = blocks;
    auto fromCopy = copy.Make();
    auto fromOriginal = blocks.Make();
    EXPECT_NE(fromCopy.get(), fromOriginal.get());
    // Drops the block while records from it are still held; their values are checked once the
    // owner is gone as well.
    blocks = CommandBlocks();
    EXPECT_EQ(blocks.Make()->Type, TURTLE_CLEAR);
  }
  // Each record kept its own value: no two were handed out twice.
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->FValue, static_cast<float>(i)) << i;
  // Records 0 to 7 are the only holders left of the first block, so erasing them frees it and the
  // weak pointer expires. Erasing seven would keep all eight alive.
  made.erase(made.begin(), made.begin() + 8);  // the whole first block goes
  EXPECT_TRUE(early.expired());
}

// A turn whose input was worked out keeps the value, not a copied token; it is stored and read
// back exactly as the same statement held as a list of copies.
TEST(TurtleCommand, AWorkedOutInputIsStoredAsTheListItStandsFor) {
  const auto step = decimal::Decimal::Parse("0.001");
  ASSERT_TRUE(step.has_value());
  // Worked out in decimals, 0.001 * 1999 is exactly 1.999, so the stored text can be compared
  // digit for digit.
  const auto angle = step->Mul(decimal::Decimal(int64_t{1999}));
  ASSERT_TRUE(angle.has_value());
  TokenList inputs;
  inputs.Push(NewNumberToken(*angle));
  SetThreadPendingCall("verire", "rt", &inputs);
  TurtleCommand kept = Cmd(TURTLE_RT, 1.999f);
  // Has to be taken between setting and clearing the pending call, and under the same name.
  kept.CmdCtx = ThreadPendingContext("verire");
  // Clears the thread's state so that later tests do not see this call; the context already taken
  // must survive it.
  ClearThreadPendingCall();
  ASSERT_TRUE(kept.CmdCtx);

  // The same statement built by hand as a list, the name followed by a copy of the number token.
  // Its JSON is what the kept value must match.
  TurtleCommand copied = Cmd(TURTLE_RT, 1.999f);
  auto list = NewTokenList();
  list->Push(NewToken(TokenType::IDENTIFIER, "rt"));
  list->Push(Copy(inputs.Content[0]));
  copied.CmdCtx = list;

  const auto json = CommandToJSON(kept);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, *CommandToJSON(copied));
  const auto back = CommandFromJSON(*json);
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE((*back)->CmdCtx);
  ASSERT_EQ((*back)->CmdCtx->Size(), 2);
  EXPECT_EQ((*back)->CmdCtx->Content[1]->Content, "1.999");
  EXPECT_EQ(*CommandToJSON(**back), *json);
}

}  // namespace
}  // namespace gq::types
