#include "time_grid.h"

#include <cmath>

namespace bloch {

RfComponents makeRfComponents(const double* RFamp, const double* RFphase, Index N)
{
    RfComponents rf{std::vector<double>(N), std::vector<double>(N)};
    for (Index k = 0; k < N; ++k) {
        rf.rfx[k] = RFamp[k] * std::cos(RFphase[k]);
        rf.rfy[k] = RFamp[k] * std::sin(RFphase[k]);
    }
    return rf;
}

}  // namespace bloch
