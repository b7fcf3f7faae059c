#pragma once

// The coil signal a recorder returns as its second result, as the recorders'
// tests read it: a complex 1 x N row of doubles, sample by sample.

#include <complex>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace fixtures {

inline std::vector<std::complex<double>> signalOf(const standin::CallResult& out)
{
    const std::vector<double> re = standin::realValues(out.results[1]);
    const std::vector<double> im = standin::imagValues(out.results[1]);
    std::vector<std::complex<double>> s;
    for (std::size_t k = 0; k < re.size(); ++k)
        s.emplace_back(re[k], im.empty() ? 0.0 : im[k]);
    return s;
}

// The signal is a complex 1 x N row whatever its values.
inline void expectComplexRow(const mxArray* signal, std::size_t N)
{
    ASSERT_NE(signal, nullptr);
    EXPECT_TRUE(mxIsDouble(signal));
    EXPECT_TRUE(mxIsComplex(signal));
    EXPECT_EQ(mxGetM(signal), 1u);
    EXPECT_EQ(mxGetN(signal), N);
}

}  // namespace fixtures
