#pragma once

// Host structs from the host-free description of named fields: a 1 x 1
// struct whose fields hold 1 x n double rows, char rows or nested structs.

#include "../core/named_fields.h"
#include "call.h"

namespace host {

Owned structOf(const bloch::NamedFields& fields);

}  // namespace host
