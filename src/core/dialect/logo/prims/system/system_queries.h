#pragma once
// The mode predicates, the system reporters of StandardFunctionGETSTRINGS, the scene exports
// and the reset commands.

#include <cstdint>
#include <string>
#include <vector>

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// The names of the mode predicates, one handler for all.
const std::vector<std::string>& ModePredicateNames();
void BindModePredicates(PrimitiveBindings& b);
void BindSystemQueries(PrimitiveBindings& b);
// Every key of the driver's primitive table, sorted by bytes.
std::vector<std::string> Builtins(LogoDriver& d);
// The value rounded to the places (ties to even on its exact value); 0 for negative places.
double TruncatePlaces(double value, int64_t places);

// Every binder of the predicates, reporters, exports and resets.
void BindSystemQueryPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
