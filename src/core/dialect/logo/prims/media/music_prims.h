#pragma once
// The note and music primitives: playnotes into the note song with its tempo, instrument and
// channel, the tracker screen on a named song, loading and saving songs, the song registry, and
// the active song or a stored sound as background music (MUSICSTORE()).

#include <cstdint>
#include <memory>

namespace gq::patterndeck::tracker {
class TSong;
}

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// The note song, created on first use with the tempo; none before that when create is false.
std::shared_ptr<patterndeck::tracker::TSong> NoteSong(bool create, int tempo);
// Stops and forgets the note song (the slot's teardown); the tests also put the channel and tempo
// back to their start values.
void DropNoteSong(bool resetLevels = false);
// The note tempo (notespeed) and whether the note song plays (notesp).
int64_t NoteTempo();
bool NotesPlaying();

// Opens the tracker screen on the song; the default runs it on the driver's interpreter.
using TrackerScreen = void (*)(LogoDriver& d, std::shared_ptr<patterndeck::tracker::TSong> song);
void SetTrackerScreen(TrackerScreen screen);

void BindMusicPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
