#pragma once

// Host structs: a 1 x 1 struct from arrays made for its fields, or from the
// host-free description of named fields (1 x n double rows, char rows and
// nested structs).

#include <string>
#include <utility>
#include <vector>

#include "../core/named_fields.h"
#include "call.h"

namespace host {

using FieldArrays = std::vector<std::pair<std::string, Owned>>;

// Takes the arrays over: they belong to the struct from then on.
Owned structOf(FieldArrays fields);

Owned structOf(const bloch::NamedFields& fields);

// A 1 x n struct array, element e's fields from elements[e] (every element
// names the same fields in the same order); takes the arrays over.
Owned structArrayOf(std::vector<FieldArrays> elements);

}  // namespace host
