#pragma once

// The arguments of the RF design functions, built as a user gives them: the
// design problem (waveform, duration, offsets, scale factors, targets) and the
// settings that follow it.

#include <complex>
#include <functional>
#include <vector>

#include "harness.h"

namespace design_fixtures {

using cplx = std::complex<double>;

struct Target {
    cplx up, down;
};

// The designer's ten arguments; the cost-gradient function takes the first
// five and mu.
struct Design {
    std::vector<double> re{0, 0, 0, 0};  // starting waveform, Hz
    std::vector<double> im;              // empty: a real waveform
    std::vector<mwSize> dims;            // empty: 1 x re.size()
    double tp = 1e-3;
    std::vector<double> f{0.0}, sc{1.0};
    std::vector<Target> targets{{1.0, 0.0}};  // Ks x Kf, column-major
    bool complexCells = false;                // every cell element complex
    double iterations = 1, kappa = 0, report = 1, limit = 1e3, mu = 0;
};

inline standin::Array targetCell(const Design& d)
{
    standin::Array cell = standin::cellMatrix(d.sc.size(), d.f.size());
    for (std::size_t k = 0; k < d.targets.size(); ++k) {
        const Target& t = d.targets[k];
        const bool complex = d.complexCells || t.up.imag() != 0.0 || t.down.imag() != 0.0;
        standin::setCell(cell.get(), k,
                         complex ? standin::complexArray({1, 2}, {t.up.real(), t.down.real()},
                                                         {t.up.imag(), t.down.imag()})
                                 : standin::row({t.up.real(), t.down.real()}));
    }
    return cell;
}

struct Arguments {
    std::vector<standin::Array> owned;
    std::vector<const mxArray*> list() const
    {
        std::vector<const mxArray*> out;
        for (const standin::Array& a : owned)
            out.push_back(a.get());
        return out;
    }
};

// Arguments 1 to 5.
inline Arguments problemArguments(const Design& d)
{
    const std::vector<mwSize> dims = d.dims.empty() ? std::vector<mwSize>{1, d.re.size()} : d.dims;
    Arguments a;
    a.owned.push_back(d.im.empty() ? standin::realArray(dims, d.re)
                                   : standin::complexArray(dims, d.re, d.im));
    a.owned.push_back(standin::scalar(d.tp));
    a.owned.push_back(standin::row(d.f));
    a.owned.push_back(standin::row(d.sc));
    a.owned.push_back(targetCell(d));
    return a;
}

// Argument k (from 0) replaced by a spoilt one.
inline void replace(Arguments& a, int k, standin::Array value) { a.owned[k] = std::move(value); }

// A cell array of the given size, every element made by `element`.
inline standin::Array cellOf(std::vector<mwSize> dims, std::function<standin::Array()> element)
{
    standin::Array cell(mxCreateCellArray(dims.size(), dims.data()));
    for (std::size_t k = 0; k < mxGetNumberOfElements(cell.get()); ++k)
        standin::setCell(cell.get(), k, element());
    return cell;
}

}  // namespace design_fixtures
