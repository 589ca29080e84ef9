#pragma once
// The Logo package's process-wide tables: operator precedence, the word sets the executor, the
// formatter and the loop code consult, argument ranges of the string queries, colour and
// placeholder expressions, the shared error values and the package clocks.
//
// Everything here is made before main runs and only read afterwards, so any thread may read it
// without a lock.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/errors/error.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace gq::logo {

using WordSet = std::unordered_set<std::string>;

// Higher binds tighter; an operator not in the table gives 0.
extern const std::unordered_map<std::string, int> precTable;
int Precedence(std::string_view op);

extern const WordSet LibraryCommandsOk;
extern const WordSet filterWords;
extern const WordSet ScopeCreators;
extern const WordSet TidyKWNewLineBefore;
extern const WordSet OnlyLastList;

extern const std::unordered_map<std::string, int64_t> funcArgMapMin;
extern const std::unordered_map<std::string, int64_t> funcArgMapMax;
// The ranges of a string-query function; 0 and 0 for a name not in the tables.
int64_t FuncArgMin(std::string_view name);
int64_t FuncArgMax(std::string_view name);

inline constexpr std::string_view kColCodePattern = "(?i)^([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$";
inline constexpr std::string_view kMapPlaceHolderPattern = "(?i)^[?](REST)?([0-9])+$";
const re2::RE2& reColCode();
const re2::RE2& reMapPlaceHolder();

// The shared error values; callers that recognise one compare with it.
extern const Error ErrHalt;
extern const Error ErrAPINotConnect;
extern const Error LogoErrorAlreadyExists;
extern const Error ErrMissingVarName;
extern const Error ErrMissingValue;
extern const Error ErrNotATable;
extern const Error ErrNoUser;
extern const Error ErrNeedTitle;
extern const Error ErrNoSuchSpace;
extern const Error ErrNoUndo;
extern const Error ErrNoRedo;
extern const Error ErrNoSuchImage;
extern const Error ErrInvalidPlanName;
extern const Error ErrExpect2Params;
extern const Error ErrApplyProcTemplateInvalid;
extern const Error UniformTypeError;
extern const Error WarnVectorHasZeroLength;

// The texts of the driver's own errors.
inline constexpr std::string_view kStackExceeded = "stack exceeded";
inline constexpr std::string_view kNoSuchTurtle = "no such turtle";
inline constexpr std::string_view kLibraryTurtlesDoNotExecute = "LIBRARY TURTLES DO NOT EXECUTE";

// The time the package started; time counts from it and resettime moves it.
std::chrono::steady_clock::time_point LogoStartTime();
void ResetLogoStartTime();
// Nanoseconds of the clock at start-up, for re-seeding random numbers.
int64_t RandomSeed();
// The minimum chunk of a driver's sleep accumulator.
inline constexpr std::chrono::nanoseconds SleepChunk{100'000};

}  // namespace gq::logo
