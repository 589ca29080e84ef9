#pragma once
// The table primitives: newtable makes a table in a variable; putcell (setcell), cell, row,
// column and table read and write cells; tablesize, sheet and setsheet tell and choose sheets;
// srow and scol search, replacerow, replacecolumn and replacetable replace, sort orders one
// column and tablep tests. A table input is the name of the variable that holds the table.

namespace gq::logo {

class PrimitiveBindings;

void BindTablePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
