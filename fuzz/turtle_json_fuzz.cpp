// The JSON forms of turtle records: commands, tracks, saved states, models and token lists, each
// read and, when it reads, written again. The first byte picks the record.
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_state.h"
#include "core/types/turtle/turtle_world.h"
#include "fuzz/fuzz_support.h"

using namespace gq::types;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no record to pick, and size - 1 below would wrap around.
  if (size < 1) return 0;
  const std::string text = gq::fuzz::Text(data + 1, size - 1);
  // Bytes 0 to 4 pick their own case and larger ones wrap: 7 gives 2, a saved state.
  switch (data[0] % 5) {
    case 0:
      // The result can hold a null pointer even when reading succeeded, so both are tested before
      // the double dereference.
      if (auto c = CommandFromJSON(text); c && *c) (void)CommandToJSON(**c);
      break;
    case 1:
      if (auto t = TrackFromJSON(text)) (void)TrackToJSON(*t);
      break;
    case 2: {
      // The reader fills a record passed to it, so each input starts from a fresh one and nothing
      // carries over.
      TurtleBackupState s;
      if (BackupStateFromJSON(s, text)) (void)BackupStateToJSON(s);
      break;
    }
    case 3: {
      TurtleModel m;
      if (ModelFromJSON(m, text)) (void)ModelToJSON(m);
      break;
    }
    // The remainder is at most 4, so this case is exactly 4, the token lists.
    default:
      if (auto l = TokenListFromJSON(text); l && *l) (void)TokenListToJSON(**l);
      break;
  }
  return 0;
}

namespace {
// Puts the picking byte before the JSON, the layout the target takes apart. The kinds given below
// must match the case numbers above. If writing the record failed, the seed still gets an empty
// object as its text.
std::string WithKind(int kind, const gq::Result<std::string>& json) {
  return std::string(1, static_cast<char>(kind)) + (json ? *json : std::string("{}"));
}
}  // namespace

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  TurtleCommand command;
  PutSeed(dir, "command.json", WithKind(0, CommandToJSON(command)));
  // The track gets two separate copies of the command, not one shared between both places.
  TurtleTrack track{std::make_shared<TurtleCommand>(command),
                    std::make_shared<TurtleCommand>(command)};
  PutSeed(dir, "track.json", WithKind(1, TrackToJSON(track)));
  PutSeed(dir, "state.json", WithKind(2, BackupStateToJSON(TurtleBackupState{})));
  PutSeed(dir, "model.json", WithKind(3, ModelToJSON(TurtleModel{})));
  auto list = NewTokenList();
  list->Push(NewToken(TokenType::IDENTIFIER, "fd"));
  list->Push(NewToken(TokenType::NUMBER, "10"));
  PutSeed(dir, "list.json", WithKind(4, TokenListToJSON(*list)));
}
