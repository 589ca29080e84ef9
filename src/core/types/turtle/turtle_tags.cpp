// Tags on a turtle's track: opening and closing them, finding, extracting, hiding, deleting and
// splicing their stretches, and editing the track as a whole. Every read of the track takes tm:
// the drift, animation and hover threads append to it meanwhile.

#include <algorithm>
#include <set>

#include "core/hardware/servicebus/payloads.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

// A context of identifier words, as the Logo statement that would have recorded the command.
std::shared_ptr<TokenList> WordsContext(std::initializer_list<std::string_view> words) {
  auto list = std::make_shared<TokenList>();
  // Each argument becomes one token, so a tag name with spaces in it stays a single identifier.
  for (auto w : words) list->Push(NewToken(TokenType::IDENTIFIER, w));
  list->Open = true;
  return list;
}

Error NoSuchTag(const std::string& tag) { return Error{"no such tag " + tag}; }

// Whether the name could be quoted in a "turtle:tag" notice without changing its meaning.
bool PlainName(std::string_view name) { return name.find_first_of(":*") == std::string_view::npos; }

// The match is exact, so "Box" does not find "box", and an empty tag finds the first untagged
// command. Takes no lock: the caller holds tm.
int64_t FirstOf(const TurtleTrack& track, const std::string& tag) {
  for (size_t i = 0; i < track.size(); ++i) {
    if (track[i] && track[i]->Tag == tag) return static_cast<int64_t>(i);
  }
  return -1;
}

int64_t LastOf(const TurtleTrack& track, const std::string& tag) {
  // Testing before the decrement lets an unsigned index reach 0 and stop: a size of 3 visits 2, 1,
  // 0, and an empty track visits nothing.
  for (size_t i = track.size(); i-- > 0;) {
    if (track[i] && track[i]->Tag == tag) return static_cast<int64_t>(i);
  }
  return -1;
}

// The new record shares the OValue, GValue and AValue objects with its source. CmdCtx and IValues
// are not carried over, so a caller that needs the context sets it afterwards.
TurtleCommandPtr CopyOne(const TurtleCommand& c) {
  auto out = std::make_shared<TurtleCommand>();
  out->Type = c.Type;
  out->FValue = c.FValue;
  out->IValue = c.IValue;
  out->CopyPoints(c);
  if (c.HasExtras()) {
    const TurtleCommandExtras& from = c.Ex();
    TurtleCommandExtras& to = out->MutEx();
    to.OValue = from.OValue;
    to.SValue = from.SValue;
    to.GValue = from.GValue;
    to.AValue = from.AValue;
  }
  out->Hidden = c.Hidden;
  out->Tag = c.Tag;
  return out;
}

}  // namespace

TurtleTrack CopyTrack(const TurtleTrack& commands) {
  TurtleTrack out;
  // A null entry becomes a default command, so indexes still match the source and CopyTrackWithTag
  // can dereference every element.
  for (const auto& c : commands) out.push_back(c ? CopyOne(*c) : std::make_shared<TurtleCommand>());
  return out;
}

TurtleTrack CopyTrackWithTag(const TurtleTrack& commands, const std::string& tag) {
  TurtleTrack out = CopyTrack(commands);
  const SharedText shared(tag);
  for (auto& c : out) c->Tag = shared;
  return out;
}

// Built without Stamp, for splicing. It stores the name in SValue too, which helperEndTag does
// not.
TurtleCommandPtr helperBeginTag(const std::string& tag) {
  auto c = std::make_shared<TurtleCommand>();
  c->Type = TURTLE_BEGINTAG;
  c->Tag = tag;
  c->MutEx().SValue = tag;
  c->CmdCtx = WordsContext({"begintag", tag});
  return c;
}

TurtleCommandPtr helperEndTag(const std::string& tag) {
  auto c = std::make_shared<TurtleCommand>();
  c->Type = TURTLE_ENDTAG;
  c->Tag = tag;
  c->CmdCtx = WordsContext({"endtag"});
  return c;
}

// With "a" open, setting "b" records ENDTAG a, then BEGINTAG b; an empty name only closes. A bad
// name is refused before anything changes.
Status Turtle::SetTag(const std::string& newTag) {
  if (!PlainName(newTag)) return Fail("bad tag name " + newTag);
  std::lock_guard lock(tm);
  if (!tag.empty()) {
    // The closing marker carries the tag it closes and reads back as "endtag".
    auto c = Stamp(TURTLE_ENDTAG, false);
    c->MutEx().SValue = tag;
    c->CmdCtx = WordsContext({"endtag"});
    Append(std::move(c));
  }
  // Stamp takes the command's tag from this member, so it may change only after the closing marker
  // is recorded and before the opening one is.
  tag = newTag;
  if (!tag.empty()) {
    auto c = Stamp(TURTLE_BEGINTAG);
    c->MutEx().SValue = tag;
    Append(std::move(c));
  }
  return {};
}

void Turtle::EndTag() {
  std::lock_guard lock(tm);
  if (tag.empty()) return;
  auto c = Stamp(TURTLE_ENDTAG);
  c->MutEx().SValue = tag;
  Append(std::move(c));
  // Cleared last, because both the stamped marker and its SValue read it.
  tag.clear();
}

std::string Turtle::GetTag() {
  std::lock_guard lock(tm);
  return tag;
}

// The set drops duplicates and gives byte order, so "Box" comes before "box".
std::vector<std::string> Turtle::GetTags() {
  std::set<std::string> tags;
  {
    std::lock_guard lock(tm);
    for (const auto& c : Track) {
      if (c && !c->Tag.empty()) tags.insert(c->Tag);
    }
  }
  return {tags.begin(), tags.end()};
}

// The index is only a snapshot: once the lock is released, a deletion or injection by another
// thread can shift it.
int64_t Turtle::FindFirstTag(const std::string& t) {
  std::lock_guard lock(tm);
  return FirstOf(Track, t);
}

int64_t Turtle::FindLastTag(const std::string& t) {
  std::lock_guard lock(tm);
  return LastOf(Track, t);
}

TurtleTrack Turtle::ExtractTag(const std::string& t) {
  // Unlike the other tag operations, extraction ignores letter case, so "BOX" gathers the commands
  // of both "Box" and "box".
  const std::string want = LowerCase(t);
  TurtleTrack out;
  std::lock_guard lock(tm);
  for (const auto& c : Track) {
    if (!c || LowerCase(c->Tag.str()) != want) continue;
    auto copy = CopyOne(*c);
    copy->Tag.clear();
    copy->CmdCtx = c->CmdCtx;
    out.push_back(std::move(copy));
  }
  return out;
}

// An unknown tag is an error, but a known tag whose commands carry no context gives an empty list
// and succeeds. ExtractTag takes tm itself, and the loop here works on its private copies.
Result<std::vector<std::shared_ptr<TokenList>>> Turtle::ExtractTagAsCommands(const std::string& t) {
  const TurtleTrack commands = ExtractTag(t);
  if (commands.empty()) return std::unexpected(ErrNoSuchTag);
  std::vector<std::shared_ptr<TokenList>> out;
  for (const auto& c : commands) {
    if (c->CmdCtx) out.push_back(c->CmdCtx);
  }
  return out;
}

// The render flags are touched only when some command matches, so an unknown tag costs no redraw.
void Turtle::SetHideTag(const std::string& t, bool hidden) {
  std::lock_guard lock(tm);
  for (const auto& c : Track) {
    if (!c || c->Tag != t) continue;
    c->Hidden = hidden;
    FullRender = true;
    ForceSync = true;
    Rendered = false;
  }
}

Status Turtle::DeleteTag(const std::string& t) {
  std::lock_guard lock(tm);
  // Closes whichever tag is open, without an ENDTAG, even when the deletion then fails.
  tag.clear();
  TurtleTrack kept;
  for (const auto& c : Track) {
    if (!c || c->Tag != t) kept.push_back(c);
  }
  // Equal sizes mean nothing matched; the track has not been touched yet.
  if (kept.size() == Track.size()) return std::unexpected(NoSuchTag(t));
  Track = std::move(kept);
  if (!Name.starts_with("__") && !NoRender) {
    Rendered = false;
    FullRender = true;
    ForceSync = true;
  }
  return {};
}

// Removes nothing itself. A rendering turtle "bob" posts "bob:now" for the tag "now"; with
// NoRender set, the name waits in PendingClears.
Status Turtle::ClearTag(const std::string& t) {
  if (!PlainName(t)) return Fail("bad tag name " + t);
  if (NoRender) {
    std::lock_guard lock(tm);
    PendingClears.push_back(t);
    return {};
  }
  if (Batch) Batch->SendServiceBusMessage(0, servicebus::ClearTurtleTag, Name + ":" + t);
  return {};
}

void Turtle::AppendTrack(const TurtleTrack& commands) {
  std::lock_guard lock(tm);
  for (const auto& c : commands) {
    if (c) Track.push_back(c);
  }
  Rendered = false;
}

void Turtle::AppendTrackWithTag(const std::string& t, const TurtleTrack& commands) {
  std::lock_guard lock(tm);
  const SharedText shared(t);
  for (const auto& c : commands) {
    if (!c) continue;
    // Retags the caller's own records, which the track then shares with the caller.
    c->Tag = shared;
    Track.push_back(c);
  }
  Rendered = false;
}

// Leaves FullRender alone, so a caller that needs a complete replay must ask for it.
void Turtle::ReplaceTrack(TurtleTrack commands) {
  std::erase(commands, nullptr);
  std::lock_guard lock(tm);
  Track = std::move(commands);
  Rendered = false;
}

Status Turtle::InjectTrackWithTag(const std::string& t, int64_t position,
                                  const TurtleTrack& commands) {
  std::lock_guard lock(tm);
  // A position equal to the size is valid and appends: a track of 4 accepts 0 to 4.
  if (position < 0 || position > static_cast<int64_t>(Track.size())) {
    return Fail("position out of range");
  }
  TurtleTrack fresh;
  fresh.insert(fresh.end(), Track.begin(), Track.begin() + position);
  const SharedText shared(t);
  for (const auto& c : commands) {
    if (!c) continue;
    c->Tag = shared;
    fresh.push_back(c);
  }
  fresh.insert(fresh.end(), Track.begin() + position, Track.end());
  Track = std::move(fresh);
  FullRender = true;
  Rendered = false;
  return {};
}

// Replaces everything from the first to the last command of the tag, including other tags'
// commands in between. The new commands keep the tags they already carry.
Status Turtle::SpliceTrack(const TurtleTrack& commands, const std::string& t) {
  std::lock_guard lock(tm);
  const int64_t first = FirstOf(Track, t);
  if (first < 0) return std::unexpected(NoSuchTag(t));
  const int64_t last = LastOf(Track, t);
  // An empty replacement, or the empty tag, gets no markers, so splicing in nothing simply removes
  // the stretch.
  const bool marked = !t.empty() && !commands.empty();
  TurtleTrack fresh;
  fresh.insert(fresh.end(), Track.begin(), Track.begin() + first);
  if (marked) fresh.push_back(helperBeginTag(t));
  for (const auto& c : commands) {
    if (c) fresh.push_back(c);
  }
  if (marked) fresh.push_back(helperEndTag(t));
  fresh.insert(fresh.end(), Track.begin() + last + 1, Track.end());
  Track = std::move(fresh);
  ForceSync = true;
  Rendered = false;
  FullRender = true;
  return {};
}

TurtleTrack Turtle::CopyTrack() {
  std::lock_guard lock(tm);
  // The qualifier is needed because the member's name hides the free function.
  return types::CopyTrack(Track);
}

std::vector<std::string> Turtle::GetTrackLastN(int64_t n) {
  // Must come before the cast below, which would turn a negative count into a huge one.
  if (n <= 0) return {};
  std::vector<std::string> out;
  std::lock_guard lock(tm);
  // The count covers track entries, not strings: nulls and commands with empty text use it up, so
  // fewer lines may come back.
  const size_t take = std::min<size_t>(static_cast<size_t>(n), Track.size());
  for (size_t i = Track.size() - take; i < Track.size(); ++i) {
    if (!Track[i]) continue;
    std::string s = Track[i]->String();
    if (!s.empty()) out.push_back(std::move(s));
  }
  return out;
}

}  // namespace gq::types
