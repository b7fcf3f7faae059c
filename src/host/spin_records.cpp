/*
 * Duplicates the spin argument and opens two readers on the duplicate, one for the named fields
 * with the caller's access mode, one for the optional fields with IfPresent.
 */
#include "spin_records.h"

namespace host {

detail::SpinCopy::SpinCopy(const mxArray* argument)
    : copy(hostArray([argument] { return mxDuplicateArray(argument); }))
{
}

SpinRecords::SpinRecords(const Call& call, int argument, Access access,
                         std::vector<const char*> fields, std::vector<const char*> optionalFields)
    : detail::SpinCopy(call.argument(argument)),
      Records(call, argument, copy.get(), "spin", false, access, std::move(fields)),
      optional_(call, argument, copy.get(), "spin", false, Access::IfPresent,
                std::move(optionalFields))
{
}

}  // namespace host
