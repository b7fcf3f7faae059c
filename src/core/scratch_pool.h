#pragma once

// Arrays kept from one chunk to the next: a run makes a set for each chunk
// carried at the same time, not one for every chunk, so that large arrays
// are not faulted in and cleared again per chunk. Shared by the threads of
// a run; a Lease holds one set while its chunk runs and gives it back.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace bloch {

template <class Arrays>
class ScratchPool {
public:
    class Lease {
    public:
        explicit Lease(ScratchPool& pool) : pool_(pool), arrays_(pool.take()) {}
        ~Lease() { pool_.give(std::move(arrays_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Arrays& operator*() { return *arrays_; }
        Arrays* operator->() { return arrays_.get(); }

    private:
        ScratchPool& pool_;
        std::unique_ptr<Arrays> arrays_;
    };

private:
    std::unique_ptr<Arrays> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty())
            return std::make_unique<Arrays>();
        std::unique_ptr<Arrays> a = std::move(free_.back());
        free_.pop_back();
        return a;
    }

    void give(std::unique_ptr<Arrays> a) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            free_.push_back(std::move(a));
        } catch (...) {
            // (not kept: the next chunk makes its own)
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Arrays>> free_;
};

}  // namespace bloch
