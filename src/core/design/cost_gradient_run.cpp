#include "cost_gradient_run.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "../constants.h"
#include "../pairwise_sum.h"
#include "../scratch_pool.h"
#include "../shared_stop.h"
#include "pair_lanes.h"
#include "pair_pass.h"

namespace bloch {

namespace {

// Steps per run of the costate pass: a run's lane sums, 2 x 128 x 8
// doubles, fit the first-level cache beside the blocks.
constexpr Index kRunSteps = 128;

// A block's state track, 4*W doubles a step, up to 512 kB: with the lane
// sums of all steps beside it, it stays in the second-level cache.
constexpr Index kTrackDoubles = Index(1) << 16;

using simd::Isa;

// The arrays of a chunk, kept from one chunk to the next (a run makes one
// set for each chunk carried at the same time): a track and lane sums are
// some 0.5 MB, which a fresh allocation would fault in and clear per chunk.
struct ScratchArrays {
    std::vector<double> track, sx, sy;
};
using Scratch = ScratchPool<ScratchArrays>;

// One chunk's pairs [p0, p1), pair p = i*Kf + o (scale factors outer, as
// designCostGradient takes them): their sum of R^2, and where gx is given
// their gradient terms written into gx and gy (N each, zero on entry).
struct ChunkJob {
    const Samples& w;
    const simd::PairSteps& steps;
    const DesignGrid& grid;
    double dt;
    double weight;
    Index p0, p1;
    double* gx;
    double* gy;
    Scratch& scratch;
};

struct PairOf {
    double sc, f;
    Spinor target;
};

PairOf pairOf(const DesignGrid& grid, Index p)
{
    const Index i = p / grid.Kf, o = p % grid.Kf;
    return {grid.sc[i], grid.f[o], grid.targets[i + o * grid.Ks]};
}

double scalarChunk(const ChunkJob& job, StopPacer& pacer)
{
    SpinorTrack psi(job.w.N);
    const Gradient g{job.gx, job.gy};
    const double pairWork = (job.gx ? 3.0 : 1.0) * static_cast<double>(job.w.N) + 1.0;
    double overlap = 0.0;
    for (Index p = job.p0; p < job.p1; ++p) {
        const PairOf q = pairOf(job.grid, p);
        const double R =
            pairOverlapGradient(job.w, q.sc, q.f, q.target, job.dt, job.weight, psi, g);
        overlap += R * R;
        pacer.done(pairWork);
    }
    return overlap;
}

// The blocks of a chunk, lane j of block b holding pair p0 + b*W + j, each
// at the start of the state pass: psi = (1, 0).
std::vector<simd::PairBlock> chunkBlocks(const ChunkJob& job, int W)
{
    const Index blocks = (job.p1 - job.p0 + W - 1) / W;
    std::vector<simd::PairBlock> block(blocks);
    for (Index b = 0; b < blocks; ++b) {
        simd::PairBlock& k = block[b];
        for (int j = 0; j < simd::kPairLanes; ++j) {
            const Index p = job.p0 + b * W + j;
            const bool used = j < W && p < job.p1;
            k.sc[j] = used ? job.grid.sc[p / job.grid.Kf] : 0.0;
            k.f[j] = used ? job.grid.f[p % job.grid.Kf] : 0.0;
            k.factor[j] = 0.0;
            k.psi[0][j] = 1.0;
            k.psi[1][j] = k.psi[2][j] = k.psi[3][j] = 0.0;
            for (auto& row : k.lambda)
                row[j] = 0.0;
        }
    }
    return block;
}

// After the state pass: each lane's R, its costate (at the start, or at
// the end where `fromEnd`: the target) and its gradient factor; psi back at
// (1, 0) for a costate pass forward. Returns the block's sum of R^2 in lane
// order.
double startCostate(const ChunkJob& job, Index first, int W, simd::PairBlock& k, bool fromEnd)
{
    double overlap = 0.0;
    for (int j = 0; j < W && first + j < job.p1; ++j) {
        const PairOf q = pairOf(job.grid, first + j);
        const Spinor X{k.psi[0][j], k.psi[1][j], k.psi[2][j], k.psi[3][j]};
        const Spinor start = costateStart(X, q.target);
        const double R = start.re0;
        overlap += R * R;
        k.factor[j] = job.weight * 2.0 * R * (-kPi * job.dt * q.sc);
        const Spinor& L = fromEnd ? q.target : start;
        k.lambda[0][j] = L.re0;
        k.lambda[1][j] = L.re1;
        k.lambda[2][j] = L.im0;
        k.lambda[3][j] = L.im1;
        k.psi[0][j] = 1.0;
        k.psi[1][j] = k.psi[2][j] = k.psi[3][j] = 0.0;
    }
    return overlap;
}

// The lane sums of steps [k0, k1) into the chunk's rows, lanes in order.
void addLaneSums(const ChunkJob& job, int W, Index k0, Index k1, const double* sx,
                 const double* sy)
{
    for (Index k = k0; k < k1; ++k) {
        const double* lx = &sx[(k - k0) * W];
        const double* ly = &sy[(k - k0) * W];
        double x = job.gx[k], y = job.gy[k];
        for (int j = 0; j < W; ++j) {
            x += lx[j];
            y += ly[j];
        }
        job.gx[k] = x;
        job.gy[k] = y;
    }
}

// Block after block: the state pass keeping its track, then the costate
// back from the end over it, the lane sums of all steps kept for the chunk.
double trackedChunk(const ChunkJob& job, Isa isa, StopPacer& pacer)
{
    const int W = simd::laneWidth(isa);
    const Index N = job.w.N;
    const simd::PairSteps& steps = job.steps;
    std::vector<simd::PairBlock> blocks = chunkBlocks(job, W);
    const double blockRun = static_cast<double>(W) * static_cast<double>(kRunSteps);
    Scratch::Lease lease(job.scratch);
    std::vector<double>& track = (*lease).track;
    std::vector<double>& sx = (*lease).sx;
    std::vector<double>& sy = (*lease).sy;
    track.resize(4 * W * N);
    sx.assign(W * N, 0.0);
    sy.assign(W * N, 0.0);
    double overlap = 0.0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (Index k0 = 0; k0 < N; k0 += kRunSteps) {
            simd::pairTrack(isa, steps, blocks[b], k0, std::min(N, k0 + kRunSteps),
                            &track[4 * W * k0]);
            pacer.done(blockRun);
        }
        overlap += startCostate(job, job.p0 + static_cast<Index>(b) * W, W, blocks[b], true);
        for (Index k1 = N; k1 > 0;) {
            const Index k0 = k1 > kRunSteps ? k1 - kRunSteps : 0;
            simd::pairGradientsBack(isa, steps, blocks[b], k0, k1, &track[4 * W * k0],
                                    {&sx[W * k0], &sy[W * k0]});
            pacer.done(blockRun);
            k1 = k0;
        }
    }
    addLaneSums(job, W, 0, N, sx.data(), sy.data());
    return overlap;
}

double laneChunk(const ChunkJob& job, Isa isa, StopPacer& pacer)
{
    const int W = simd::laneWidth(isa);
    const Index N = job.w.N;
    if (job.gx && 4 * W * N <= kTrackDoubles)
        return trackedChunk(job, isa, pacer);
    const simd::PairSteps& steps = job.steps;
    std::vector<simd::PairBlock> blocks = chunkBlocks(job, W);
    const double blockRun = static_cast<double>(W) * static_cast<double>(kRunSteps);
    double overlap = 0.0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (Index k0 = 0; k0 < N; k0 += kRunSteps) {
            simd::pairStates(isa, steps, blocks[b], k0, std::min(N, k0 + kRunSteps));
            pacer.done(blockRun);
        }
        overlap += startCostate(job, job.p0 + static_cast<Index>(b) * W, W, blocks[b], false);
    }
    if (!job.gx)
        return overlap;
    Scratch::Lease lease(job.scratch);
    std::vector<double>& sx = (*lease).sx;
    std::vector<double>& sy = (*lease).sy;
    sx.resize(kRunSteps * W);
    sy.resize(kRunSteps * W);
    for (Index k0 = 0; k0 < N; k0 += kRunSteps) {
        const Index k1 = std::min(N, k0 + kRunSteps);
        std::fill(sx.begin(), sx.end(), 0.0);
        std::fill(sy.begin(), sy.end(), 0.0);
        for (simd::PairBlock& k : blocks) {
            simd::pairGradients(isa, steps, k, k0, k1, {sx.data(), sy.data()});
            pacer.done(2.0 * blockRun);
        }
        addLaneSums(job, W, k0, k1, sx.data(), sy.data());
    }
    return overlap;
}

}  // namespace

Index pairsPerChunk(Index N)
{
    const Index work = Index(1) << 16;  // pair-steps
    const Index most = 1024;
    Index chunk = simd::kPairLanes;
    while (chunk * 2 <= most && chunk * 2 * (N > 0 ? N : 1) <= work)
        chunk *= 2;
    return chunk;
}

double designCostGradientRun(const Samples& w, const DesignGrid& grid, double dt, double mu,
                             const Gradient& g, const DesignRun& run)
{
    const Index N = w.N;
    const Index pairs = grid.Ks * grid.Kf;
    const Index chunk = pairsPerChunk(N);
    const Index chunks = chunkCount(pairs, chunk);
    const bool gradient = g.x != nullptr;
    const Isa isa = simd::isaSupported(run.isa) ? run.isa : Isa::Scalar;
    const double weight = 1.0 / (static_cast<double>(grid.Ks) * static_cast<double>(grid.Kf));
    // A chunk's rows: its gradient terms (N of x, N of y), then its sum of
    // R^2 as one more entry of the first.
    const Index G = gradient ? N : 0;
    std::vector<double> totalX(G + 1), totalY(G + 1);
    const SignalRowsOut total{totalX.data(), totalY.data(), G + 1};
    PairwiseSum sum(chunks, total);
    std::vector<double> ax(N), ay(N), r2(N);
    for (Index j = 0; j < N; ++j) {
        ax[j] = -kPi * dt * w.x[j];
        ay[j] = -kPi * dt * w.y[j];
        r2[j] = ax[j] * ax[j] + ay[j] * ay[j];
    }
    const simd::PairSteps steps{w.x, w.y, N, dt, ax.data(), ay.data(), r2.data()};
    Scratch scratch;
    SharedStop shared(run.hooks.stop);
    RunHooks hooks = run.hooks;
    hooks.stop = shared.onCallingThread();
    const StopCheck onWorker = shared.onWorker();
    runChunks(chunks, threadsFor(run.threads, chunks), [&](Index c, bool onCallingThread) {
        PartialSignal rows = sum.take(c);
        const ChunkJob job{w,         steps,  grid, dt, weight,
                           c * chunk, std::min(pairs, (c + 1) * chunk),
                           gradient ? rows.re : nullptr, gradient ? rows.im : nullptr, scratch};
        StopPacer pacer(onCallingThread ? hooks.stop : onWorker);
        rows.re[G] = isa == Isa::Scalar ? scalarChunk(job, pacer) : laneChunk(job, isa, pacer);
        sum.deliver(c, std::move(rows));
    }, hooks);
    if (gradient)
        for (Index j = 0; j < N; ++j) {
            g.x[j] = penaltyGradient(w.x[j], dt, mu) + totalX[j];
            g.y[j] = penaltyGradient(w.y[j], dt, mu) + totalY[j];
        }
    return totalX[G] * weight - designPenalty(w, dt, mu);
}

}  // namespace bloch
