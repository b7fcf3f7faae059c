#include "spin_records.h"

namespace host {

detail::SpinCopy::SpinCopy(const mxArray* argument)
    : copy(hostArray([argument] { return mxDuplicateArray(argument); }))
{
}

SpinRecords::SpinRecords(const Call& call, int argument, Access access,
                         std::initializer_list<const char*> fields)
    : detail::SpinCopy(call.argument(argument)),
      Records(call, argument, copy.get(), "spin", false, access, fields)
{
}

}  // namespace host
