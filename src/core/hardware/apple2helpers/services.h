#pragma once
// The services of other subsystems that the console routines call: the file system's output
// channel and dribble file, the sound store and audio engine behind the beep, and the web
// editor bridge. Each is installed once at start-up; without one the routines do without it
// (no file output, no sound, no editor server).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::apple2helpers {

using ByteList = std::vector<uint8_t>;

class ConsoleFiles {
 public:
  virtual ~ConsoleFiles() = default;
  // The path of the open dribble file; empty when none.
  virtual std::string Dribble() = 0;
  // Whether a dribble file is open, as a non-empty Dribble(); asked on every output call.
  virtual bool Dribbling() { return !Dribble().empty(); }
  // The path without its last element.
  virtual std::string GetPath(const std::string& path) = 0;
  // The last element of the path.
  virtual std::string GetFilename(const std::string& path) = 0;
  // Writes the bytes to the interpreter file open under folder + "/" + name.
  virtual Status DOSPRINT(const std::string& folder, const std::string& name,
                          const ByteList& bytes) = 0;
  // Appends the bytes to the dribble file when one is open.
  virtual Status DOSDRIBBLEDATA(const ByteList& bytes) = 0;
};

// A decoded sound: the samples of its first channel and the sample rate.
struct DecodedSound {
  std::vector<float> Samples;
  int64_t Rate = 0;
};

class ConsoleAudio {
 public:
  // Plays the bytes of a found sound with the loop flag and volume.
  using Player = std::function<Status(const ByteList& data, bool loop, double volume)>;

  virtual ~ConsoleAudio() = default;
  // Looks the sound up by name and hands its bytes to the player; the lookup or player error.
  virtual Status PlaySound(const std::string& name, bool loop, double volume,
                           const Player& player) = 0;
  // Decodes Ogg Vorbis bytes; the first channel's samples at the given volume.
  virtual Result<DecodedSound> DecodeOggVorbis(const ByteList& data, double volume) = 0;
  // The port registered under the label, or -1.
  virtual int64_t GetAudioPort(const std::string& label) = 0;
  virtual void CommandF(int64_t port, int64_t opcode, double value) = 0;
  // The integer route, for words that are numbers (the envelope phases).
  virtual void CommandI(int64_t, int64_t, uint64_t) {}
};

// Audio engine opcodes of the beep tone.
inline constexpr int64_t RF_setVolume = 129;
inline constexpr int64_t RF_setFrequency = 130;
inline constexpr int64_t RF_setEnvelopeAttack = 131;
inline constexpr int64_t RF_setEnvelopeDecay = 132;
inline constexpr int64_t RF_setEnvelopeSustain = 133;
inline constexpr int64_t RF_setEnvelopeRelease = 134;

class WebEditorBridge {
 public:
  virtual ~WebEditorBridge() = default;
  // True while the local web editor server runs.
  virtual bool ServerRunning() = 0;
};

// Installs a service (nullptr removes it). Safe from any thread.
void SetConsoleFiles(std::shared_ptr<ConsoleFiles> files);
void SetConsoleAudio(std::shared_ptr<ConsoleAudio> audio);
void SetWebEditorBridge(std::shared_ptr<WebEditorBridge> bridge);
std::shared_ptr<ConsoleFiles> GetConsoleFiles();
std::shared_ptr<ConsoleAudio> GetConsoleAudio();
std::shared_ptr<WebEditorBridge> GetWebEditorBridge();

// The named sounds the console may play (the beep sound): the bytes of a sound by name. The
// dialect that keeps a sound store installs it; without one every name is unknown.
using SoundLookup = std::function<Result<ByteList>(const std::string& name)>;
void SetSoundLookup(SoundLookup lookup);
Result<ByteList> LookupSound(const std::string& name);

}  // namespace gq::apple2helpers
