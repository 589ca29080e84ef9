#pragma once
// Colours, palettes and shades from Logo: the text screen's colours and shade, the palettes of
// the text and graphics layers and of each turtle, the scene's background colour and shade, and
// a turtle's pen and fill shades, opacity and gradient mode. Colours are palette indices; a
// colour the user gives is a percent triple or six hexadecimal digits.

#include <cstdint>
#include <vector>

#include "core/errors/error.h"
#include "core/types/token.h"

namespace gq::logo {

class PrimitiveBindings;

// A list of three percents (each clamped to 0..100) or a word of six hexadecimal digits, as a
// list of three numbers (red, green, blue); "expect list of 3" or "Invalid color" otherwise.
Result<types::TokenPtr> GetRGBColor(const types::TokenPtr& token);

// Each value v as the floor of v / curmax * newmax.
std::vector<double> rescaleFloat64ListT(const std::vector<double>& values, double curmax,
                                        double newmax);

// The stored byte of a scene background shade: the magnitude modulo 17, bit 0x80 for a
// negative shade; and the shade a stored byte stands for.
int64_t BackgroundShadeByte(int64_t shade);
int64_t BackgroundShadeOf(int64_t stored);

void BindColourPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
