/*
 * Sizes the per-spin arrays from the kSpinFields table, so required ones become zeros and optional
 * ones empty.
 */
#include "spin_arrays.h"

#include "spin_fields.h"

namespace bloch {

void SpinArrays::resize(Index count)
{
    n = count;
    // Old values never survive, even when count is unchanged; null table slots are skipped.
    for (const SpinFieldInfo& f : kSpinFields)
        for (SpinArray a : f.arrays)
            if (a != nullptr && f.optional)
                (this->*a).clear();
            else if (a != nullptr)
                (this->*a).assign(count, 0.0);
}

}  // namespace bloch
