#pragma once
// The sound store primitives: loadsound, deletesound and clearsound, clearsounds, listsounds and
// sounds, soundp, setbeep, the sound, music and squelch levels with their reporter, and the
// distance fading level. The sounds live in the process-wide sound store (SOUNDSTORE()).

namespace gq::logo {

class PrimitiveBindings;

void BindSoundStorePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
