#include "spin_records.h"

namespace host {

detail::SpinCopy::SpinCopy(const mxArray* argument)
    : copy(hostArray([argument] { return mxDuplicateArray(argument); }))
{
}

SpinRecords::SpinRecords(const Call& call, int argument, Access access,
                         std::vector<const char*> fields)
    : detail::SpinCopy(call.argument(argument)),
      Records(call, argument, copy.get(), "spin", false, access, std::move(fields))
{
}

}  // namespace host
