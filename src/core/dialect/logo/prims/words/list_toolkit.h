#pragma once
// The operations behind the list toolkit's modes. None changes its inputs: every result is a new
// token or a copy. Nesting is walked with explicit stacks, never by recursion.

#include <cstdint>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;

// The items an operation works on: a list's items, or one word per character of anything else.
types::TokenListPtr ListkitItems(const types::TokenPtr& t);
bool ListkitIsList(const types::TokenPtr& t);
// The two renderings comparisons use.
std::string ListkitShowForm(LogoDriver& d, const types::TokenPtr& t);
std::string ListkitPrintForm(LogoDriver& d, const types::TokenPtr& t);
// A new LIST token holding the items (the same references).
types::TokenPtr ListkitListToken(std::vector<types::TokenPtr> items);
// The texts of the items joined with nothing between them.
std::string ListkitJoinTexts(const types::TokenListPtr& list);

// Toolkit modes that run no code. Those that walk a whole list end with the halt error when a
// halt is raised meanwhile.
Result<types::TokenPtr> flattenList(LogoDriver& d, const types::TokenListPtr& list);
Result<types::TokenPtr> deDupeList(LogoDriver& d, const types::TokenListPtr& list);
Result<types::TokenPtr> tokenReverse(LogoDriver& d, const types::TokenPtr& t);
Result<types::TokenPtr> chaosList(LogoDriver& d, const types::TokenPtr& t);
Result<types::TokenPtr> orderList(LogoDriver& d, const types::TokenPtr& t, bool positionsOnly);
int64_t listShortLong(LogoDriver& d, const types::TokenListPtr& list, const std::string& mode);
Result<types::TokenPtr> numberOf(const types::TokenPtr& t);
Result<types::TokenPtr> filterNumbers(const types::TokenPtr& t, bool keepNumbers);
Result<types::TokenPtr> arrayOfSize(const types::TokenPtr& size);
// 1-based position of the thing in the list, 0 when absent.
int64_t listContains(LogoDriver& d, const types::TokenListPtr& list, const types::TokenPtr& thing);
int64_t tokenInstances(LogoDriver& d, const types::TokenPtr& t, const types::TokenPtr& thing);
std::vector<int64_t> tokenMatchIndexes(LogoDriver& d, const types::TokenPtr& t,
                                       const std::string& pattern);
types::TokenPtr tokenRemove(LogoDriver& d, const types::TokenPtr& t, const types::TokenPtr& thing);
types::TokenPtr tokenRemoveIndex(const types::TokenPtr& t, const types::TokenPtr& position);
Result<types::TokenPtr> tokenReplace(LogoDriver& d, const types::TokenPtr& t, int64_t index0,
                                     const types::TokenPtr& item);

// Modes that run Logo code for the items of a list; a halt raised meanwhile ends them with the
// halt error.
Result<types::TokenPtr> tokenFilter(LogoDriver& d, const types::TokenPtr& t,
                                    const types::TokenPtr& predicate);
Result<types::TokenPtr> mapExprList(LogoDriver& d, const types::TokenPtr& expr,
                                    const types::TokenPtr& list);
Result<types::TokenPtr> mapExprListSentence(LogoDriver& d, const types::TokenPtr& expr,
                                            const types::TokenPtr& list);
Result<types::TokenPtr> findExprList(LogoDriver& d, const types::TokenPtr& expr,
                                     const types::TokenPtr& list);
Result<types::TokenPtr> reduceByFunc2OP(LogoDriver& d, const types::TokenPtr& fn,
                                        const types::TokenPtr& list);
Result<types::TokenPtr> applyFunction(LogoDriver& d, const types::TokenPtr& tmpl,
                                      const types::TokenPtr& inputs);
Result<types::TokenPtr> listIterateExpr(LogoDriver& d, const types::TokenPtr& list,
                                        const types::TokenPtr& expr);

// crossmap: the template evaluated for every combination of one item of each list.
Result<types::TokenPtr> crossMapData(LogoDriver& d, const types::TokenPtr& tmpl,
                                     const std::vector<types::TokenPtr>& lists);

// apply's call of a template of names and a body, as the call machine makes it: the procedure
// apply builds and the inputs it binds. False when apply's own way must take the call: a
// template of another form, an input that is not a list, or any error.
bool ApplyProcCall(LogoDriver& d, const types::TokenPtr& tmpl, const types::TokenPtr& inputs,
                   types::LogoProcPtr& proc, types::TokenListPtr& args);

// map's work as the call machine does it, one evaluation at a time: the plan map checks before it
// evaluates anything, and the expression to evaluate for the item at a 0-based position. False
// when map's own way must take the call: the plan fails or has nothing to evaluate.
struct MapRoutePlan {
  types::TokenListPtr items;
  types::TokenPtr expr;
  std::vector<types::TokenListPtr> sublists;  // empty for lists of single items
  bool withRest = false;
  bool flat = false;  // a template of words only: its copies share the words that stay
  size_t count = 0;   // the evaluations to make
};
bool MapRoutePlanOf(LogoDriver& d, const types::TokenPtr& expr, const types::TokenPtr& list,
                    MapRoutePlan& plan);
Result<types::TokenListPtr> MapRouteItem(const MapRoutePlan& plan, size_t i);
// A template that is one call of a procedure on the item alone, [name ? ...]: the inputs it
// gives the call (the ? words), or -1 for a template of another form. The call of such a
// template on an item takes the item's value (MapRouteValue) for each input, as the walk of
// MapRouteItem's expression puts it.
int MapRouteCallInputs(const types::TokenList& words);
types::TokenPtr MapRouteValue(const types::TokenPtr& item);

// The same as tasks, which the evaluator awaits (see PrimTask): a recursion through them takes no
// native stack. The functions above run them to their end at once.
PrimTask tokenFilterTask(LogoDriver& d, types::TokenPtr t, types::TokenPtr predicate);
PrimTask mapExprListTask(LogoDriver& d, types::TokenPtr expr, types::TokenPtr list);
PrimTask mapExprListSentenceTask(LogoDriver& d, types::TokenPtr expr, types::TokenPtr list);
PrimTask findExprListTask(LogoDriver& d, types::TokenPtr expr, types::TokenPtr list);
PrimTask reduceByFunc2OPTask(LogoDriver& d, types::TokenPtr fn, types::TokenPtr list);
PrimTask applyFunctionTask(LogoDriver& d, types::TokenPtr tmpl, types::TokenPtr inputs);
PrimTask listIterateExprTask(LogoDriver& d, types::TokenPtr list, types::TokenPtr expr);
PrimTask crossMapDataTask(LogoDriver& d, types::TokenPtr tmpl, std::vector<types::TokenPtr> lists);

}  // namespace gq::logo
