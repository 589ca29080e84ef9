#pragma once
// The transcript: one process-wide host file that receives a copy of the console's text while it
// is open, and the hand-over of the same text to the dribble file of the file streams.
//
// Opening, closing and writing exclude each other under one lock, and each text is written with
// one write, so texts of different threads never mix. Both files receive whole UTF-8
// characters: a text that ends inside a character keeps that part back until the next text
// completes it.

#include <functional>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::logo {

// Closes the open transcript, if any, then opens the host path for reading and writing, created
// (mode 0666 before the process's mask) or emptied. On an error no transcript is open.
Status tsOpen(const std::string& path);
void tsClose();
bool tsIsOpen();
// Writes the text to the transcript when one is open, then hands it to the dribble sink.
void tsOut(std::string_view text);

// Where the dribble file's bytes go while one is selected; none by default. The sink runs under
// the transcript's lock (taken before the file streams' own) and must not write to the transcript.
using DribbleSink = std::function<void(std::string_view)>;
void SetDribbleSink(DribbleSink sink);

}  // namespace gq::logo
