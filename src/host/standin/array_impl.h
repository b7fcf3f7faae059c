// Internals shared by the stand-in's API and its test harness. Neither
// gateways nor tests include this: it is what lets the harness see
// ownership and liveness, which the public API cannot express.
#ifndef STANDIN_ARRAY_IMPL_H
#define STANDIN_ARRAY_IMPL_H

#include "mex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Storage is max_align_t so that any element type can be read through the
// pointer that mxGetData hands out, whatever the class.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t bytes);  // zero-filled
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    void* data() const { return bytes_ ? storage_.get() : nullptr; }
    std::size_t size() const { return bytes_; }

private:
    std::unique_ptr<std::max_align_t[]> storage_;
    std::size_t bytes_ = 0;
};

struct mxArray_tag {
    mxClassID cls = mxUNKNOWN_CLASS;
    std::vector<mwSize> dims{0, 0};
    bool complex = false;
    ByteBuffer re;
    ByteBuffer im;

    // Structs keep children element-major: kids[element * nfields + field].
    // Cells keep one child per element. A null child is a field or cell
    // that was never set.
    std::vector<std::string> fields;
    std::vector<mxArray*> kids;

    // The container this array was set into, if any; ownership rules of the
    // real host hinge on it.
    mxArray* parent = nullptr;

    // Set by the harness on every array reachable from the arguments for
    // the duration of a call: the gateway may read them but never own,
    // mutate through the API, or destroy them.
    bool readOnly = false;

    // Creation order, so the harness can tell arrays made during a call
    // from ones that existed before it (a cached static, an argument).
    std::uint64_t serial = 0;
};

namespace standin {
namespace detail {

// Stands in a container slot whose child the gateway destroyed while it was
// still contained. The real host would keep a dangling pointer there.
mxArray* detachedMarker();

std::size_t elementSize(mxClassID cls);
std::size_t numel(const mxArray* a);

bool isLive(const mxArray* a);

// Allocates a zero-filled array of any class but struct; raises HostError
// as the API does.
mxArray* create(mxClassID cls, std::vector<mwSize> dims, bool complex);

// Serial the next created array will get.
std::uint64_t nextSerial();

// Nodes of the tree rooted at a, root first; markers and nulls excluded.
void collect(const mxArray* a, std::vector<const mxArray*>& out);
bool hasDetached(const mxArray* a);

// Destroys without the checks a gateway is subject to, for cleanup paths
// that must not throw. A contained array is detached from its container.
void destroyQuietly(mxArray* a) noexcept;

mxArray* duplicate(const mxArray* a);

double elementAsDouble(mxClassID cls, const void* data, std::size_t i);

// Thread confinement: while a call is in progress, any API use from a
// thread other than the calling one is recorded.
void beginCall();
bool endCall();  // true when some API use came from another thread

std::size_t printedSize();
std::string printedSince(std::size_t offset);

}  // namespace detail
}  // namespace standin

#endif  // STANDIN_ARRAY_IMPL_H
