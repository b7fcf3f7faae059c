#pragma once

// Rows of per-chunk sums (a signal per step, say) added into one total in an
// order fixed by the chunk count alone, whichever thread carries which chunk.

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "ensemble_run.h"

namespace bloch {

// The signal rows of one chunk, or of several chunks summed: the call's own
// rows for the first chunk, rows of their own for the others.
struct PartialSignal {
    double* re = nullptr;
    double* im = nullptr;
    std::vector<double> ownRe, ownIm;  // empty for the call's rows
};

// The chunks' signals summed pairwise along a tree fixed by the chunk count:
// node (level, j) is the sum of chunks [j*2^level, (j+1)*2^level), the sum of
// its two children, or its one child where the level holds an odd count. A
// node's sum is formed by the thread that delivers the second of its
// children, outside the lock, and a + b rounds as b + a; so the total is the
// same to the bit whichever thread carries which chunk, and however many
// there are. Pairwise, the rounding error grows with log2(chunks) rather than
// with the chunk count, as a sum in chunk order does.
//
// Chunk 0 adds straight into the call's rows, and every sum lands in its
// left child's rows, so the root is the call's rows and no last copy is
// needed. Rows that a sum has taken in go back to a pool, so a long
// recording reuses its few rows rather than allocating (and faulting in)
// fresh ones per chunk.
class PairwiseSum {
public:
    PairwiseSum(Index chunks, const SignalRowsOut& total) : chunks_(chunks), total_(total) {}

    // Rows of N zeros for chunk c to add its signal into.
    PartialSignal take(Index c)
    {
        PartialSignal rows;
        if (c == 0) {
            rows.re = total_.re;
            rows.im = total_.im;
        } else {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!free_.empty()) {
                    rows = std::move(free_.back());
                    free_.pop_back();
                }
            }
            rows.ownRe.resize(total_.N);
            rows.ownIm.resize(total_.N);
            rows.re = rows.ownRe.data();
            rows.im = rows.ownIm.data();
        }
        std::fill(rows.re, rows.re + total_.N, 0.0);
        std::fill(rows.im, rows.im + total_.N, 0.0);
        return rows;
    }

    // Chunk c's signal, summed up the tree as far as the chunks done allow.
    void deliver(Index c, PartialSignal&& rows)
    {
        Index j = c;
        for (int level = 0; nodesAt(level) > 1; ++level, j /= 2) {
            const Index sibling = j ^ 1;
            if (sibling >= nodesAt(level))
                continue;  // the last node of an odd level goes up alone
            PartialSignal other;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto it = waiting_.find({level, sibling});
                if (it == waiting_.end()) {
                    waiting_.emplace(std::pair{level, j}, std::move(rows));
                    return;
                }
                other = std::move(it->second);
                waiting_.erase(it);
            }
            if (j % 2 == 1)
                std::swap(rows, other);  // into the left child's rows
            for (Index k = 0; k < total_.N; ++k) {
                rows.re[k] += other.re[k];
                rows.im[k] += other.im[k];
            }
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(std::move(other));
        }
        // The root, in the call's rows.
    }

private:
    Index nodesAt(int level) const
    {
        const Index span = Index(1) << level;
        return (chunks_ + span - 1) / span;
    }

    const Index chunks_;
    const SignalRowsOut& total_;
    std::mutex mutex_;
    std::map<std::pair<int, Index>, PartialSignal> waiting_;
    std::vector<PartialSignal> free_;
};

}  // namespace bloch
