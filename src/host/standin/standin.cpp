// The mx/mex API of the stand-in host.
//
// Where the real host would silently corrupt memory or do something
// arbitrary (a null or destroyed array, an index past the end, an array
// owned twice), this raises a host error with an id starting "standin:", so
// a test sees a clean failure with a reason instead of a crash or a pass
// that only holds by luck.
#include "array_impl.h"
#include "harness.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>

namespace standin {

HostError::HostError(std::string id, std::string message)
    : id_(std::move(id)), message_(std::move(message)) {}

}  // namespace standin

// Storage is allocated in whole std::max_align_t units, so the start of the buffer is aligned for
// every element type. The trailing () value-initialises the units, which is what makes new arrays
// start out as zeros. With a 16-byte unit, 20 bytes round up to (20 + 15) / 16 = 2 units, while
// bytes_ still records 20. A size of zero allocates nothing and leaves storage_ as it was
// constructed.
ByteBuffer::ByteBuffer(std::size_t bytes) : bytes_(bytes) {
    if (bytes_ == 0) return;
    const std::size_t units = (bytes_ + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    storage_.reset(new std::max_align_t[units]());
}


namespace {

using standin::HostError;

// Function-local so that arrays created or destroyed by static objects of
// other translation units never see it unconstructed or already gone.
struct State {
    std::mutex mutex;  // guards live and printed
    // Holds addresses only. Membership can therefore be tested for a dangling pointer without
    // dereferencing it, which is how destroyed arrays are recognised.
    std::unordered_set<const mxArray*> live;
    std::string printed;
    // Number the next array will get. It is also read and advanced under the mutex, and it only
    // grows, so serials give the order of creation.
    std::uint64_t serial = 0;

    std::atomic<bool> inCall{false};
    std::thread::id callThread;  // written only while no call runs
    // Stays set once any foreign thread has been seen, until beginCall or endCall resets it.
    std::atomic<bool> offThread{false};
};

// Initialisation of a local static is thread-safe in C++, so the first use may come from any
// thread.
State& state() {
    static State s;
    return s;
}

// The real API is not thread-safe; work threads of a gateway must not call
// it. Recorded rather than raised, because throwing on a worker thread
// would only terminate the process without saying why.
void enter() {
    State& s = state();
    // The acquire load pairs with the release store in beginCall: a thread that sees inCall as
    // true also sees the callThread written before it. Outside a call, any thread may use the API
    // without being recorded.
    if (s.inCall.load(std::memory_order_acquire) && std::this_thread::get_id() != s.callThread) {
        s.offThread.store(true, std::memory_order_relaxed);
    }
}

// Single exit for API misuse. Because it is [[noreturn]], callers can treat the condition they
// tested as settled on the following lines.
[[noreturn]] void misuse(const char* id, const std::string& message) {
    throw HostError(id, message);
}

// Formats in two passes: the first measures, the second writes into a string of exactly that size.
// The caller keeps ownership of ap and must call va_end on it. A null format, an empty result and
// a formatting failure (negative n) all give an empty string.
std::string vformat(const char* fmt, va_list ap) {
    if (fmt == nullptr) return std::string();
    va_list probe;
    // vsnprintf consumes the va_list it is given, so the measuring pass has to work on a copy or
    // the second pass would read past the arguments.
    va_copy(probe, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, probe);
    va_end(probe);
    if (n <= 0) return std::string();
    // One extra character makes room for the terminating null that vsnprintf writes; the resize
    // below drops it again.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

void appendPrinted(const std::string& text) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.printed += text;
}

// Relies on the order of mxClassID, where double through uint64 are consecutive. Logical and char
// come before that range and so do not count as numeric. An enumerator inserted into the range
// would become numeric here.
bool isNumericClass(mxClassID cls) {
    return cls >= mxDOUBLE_CLASS && cls <= mxUINT64_CLASS;
}

// Cells and structs fail this test: their contents live in kids, and they get a zero-byte buffer.
bool hasDataBuffer(mxClassID cls) {
    return isNumericClass(cls) || cls == mxCHAR_CLASS || cls == mxLOGICAL_CLASS;
}

// Dividing first detects the overflow without causing it. With a 64-bit mwSize, 2^32 times 2^32 is
// caught because max / 2^32 is 2^32 - 1, which is less than b. The test for a != 0 avoids a
// division by zero, and a zero factor gives zero.
mwSize checkedProduct(mwSize a, mwSize b) {
    if (a != 0 && b > std::numeric_limits<mwSize>::max() / a) {
        misuse("standin:tooLarge", "array size overflows the index type");
    }
    return a * b;
}

// Brings dimensions into the form the rest of the code expects: at least two entries, and no
// trailing ones beyond the second. An empty list becomes 1 x 1, {5} becomes 5 x 1, {2, 3, 1, 1}
// becomes 2 x 3, and {2, 1, 3} stays as it is. mxGetM and mxGetN depend on there being a first and
// a second entry.
std::vector<mwSize> normalDims(mwSize ndim, const mwSize* dims) {
    if (ndim > 0 && dims == nullptr) misuse("standin:nullPointer", "dims is null but ndim > 0");
    std::vector<mwSize> d(dims, dims + ndim);
    while (d.size() < 2) d.push_back(1);
    while (d.size() > 2 && d.back() == 1) d.pop_back();
    return d;
}

mwSize countOf(const std::vector<mwSize>& dims) {
    mwSize n = 1;
    for (mwSize d : dims) n = checkedProduct(n, d);
    return n;
}

// Every array is new'd here and only deleted by destroyTree, so the live
// set is exact.
mxArray* allocate(mxClassID cls, std::vector<mwSize> dims, bool complex, std::size_t nkids,
                  std::vector<std::string> fields) {
    // Both sizes are worked out before dims is moved away and before anything is allocated, so an
    // oversized request raises without leaving an array behind.
    const mwSize n = countOf(dims);
    const std::size_t bytes = hasDataBuffer(cls) ? checkedProduct(n, standin::detail::elementSize(cls)) : 0;
    try {
        // The unique_ptr owns the half-built array until registration has succeeded. If any step
        // throws, the array is freed and no entry is left in the live set.
        std::unique_ptr<mxArray> a(new mxArray);
        a->cls = cls;
        a->dims = std::move(dims);
        a->complex = complex;
        a->re = ByteBuffer(bytes);
        if (complex) a->im = ByteBuffer(bytes);
        a->fields = std::move(fields);
        // Null slots mean "nothing stored yet". They also let destroyTree run on a container that
        // has been filled only in part, as duplicate needs.
        a->kids.assign(nkids, nullptr);
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Registration comes last, when nothing but the release remains. Taking the serial and
        // inserting under one lock keeps numbering and live set in step across threads.
        a->serial = s.serial++;
        s.live.insert(a.get());
        return a.release();
    } catch (const std::bad_alloc&) {
        misuse("standin:outOfMemory", "out of memory creating an array");
    }
}

// Frees a and everything below it, children first. It does not touch the slot of a parent that may
// still point to a, so for a contained array detachFromParent has to run before it.
void destroyTree(mxArray* a) noexcept {
    for (mxArray* kid : a->kids) {
        // The marker is a static object rather than one made by allocate, so deleting it would be
        // invalid.
        if (kid != nullptr && kid != standin::detail::detachedMarker()) {
            kid->parent = nullptr;
            destroyTree(kid);
        }
    }
    {
        // The lock covers only the erase. The mutex is not recursive, so holding it across the
        // recursion above would deadlock.
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.live.erase(a);
    }
    delete a;
}

// Leaves the marker in the parent's slot instead of null, so that a later read can tell "destroyed
// while contained" from "never set". The slot is found by a linear scan, since an array knows its
// parent but not its position there.
void detachFromParent(mxArray* a) {
    mxArray* p = a->parent;
    if (p == nullptr) return;
    for (mxArray*& slot : p->kids) {
        if (slot == a) slot = standin::detail::detachedMarker();
    }
    a->parent = nullptr;
}

// Gatekeeper for array arguments: it raises on null or on an address missing from the live set,
// and otherwise returns pa so that calls can be chained. The liveness test must come before any
// access to the fields of pa. fn is the API name shown in the message.
const mxArray* need(const mxArray* pa, const char* fn) {
    if (pa == nullptr) misuse("standin:nullArray", std::string(fn) + " called with a null array");
    if (!standin::detail::isLive(pa)) {
        misuse("standin:invalidArray", std::string(fn) + " called with an array that is not alive");
    }
    return pa;
}

// Like need, but also refuses arrays flagged readOnly. The order matters, because readOnly may be
// read only once the array is known to be alive.
mxArray* needMutable(mxArray* pa, const char* fn) {
    need(pa, fn);
    if (pa->readOnly) {
        misuse("standin:argumentModified", std::string(fn) + " would modify an input argument");
    }
    return pa;
}

bool validFieldName(const char* name) {
    if (name == nullptr) return false;
    const std::size_t len = std::strlen(name);
    if (len == 0 || len > 63) return false;  // the host's name length limit
    // Explicit ASCII ranges keep the result independent of the current locale, unlike isalpha.
    // "x_1" is accepted, "_x" and "1x" are not.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(name[0])) return false;
    for (std::size_t i = 1; i < len; ++i) {
        if (!letter(name[i]) && !digit(name[i]) && name[i] != '_') return false;
    }
    return true;
}

// Exact, case-sensitive match. Returns -1 for an unknown or null name; the read path passes that
// on to readField, which turns it into a null result.
int fieldIndex(const mxArray* a, const char* name) {
    if (name == nullptr) return -1;
    for (std::size_t f = 0; f < a->fields.size(); ++f) {
        if (a->fields[f] == name) return static_cast<int>(f);
    }
    return -1;
}

// The caller must have checked k against the number of slots. A slot that was never filled gives
// null, while one holding the marker raises.
mxArray* readSlot(const mxArray* a, std::size_t k, const char* fn) {
    mxArray* kid = a->kids[k];
    if (kid == standin::detail::detachedMarker()) {
        misuse("standin:useAfterDestroy",
               std::string(fn) + " read an element whose array was destroyed while still contained");
    }
    return kid;
}

// Reading is lenient where writing is strict: a non-struct, an unknown field or an index past the
// end gives null, whereas the setters raise for the same mistakes.
mxArray* readField(const mxArray* pa, mwIndex index, int field, const char* fn) {
    if (pa->cls != mxSTRUCT_CLASS || field < 0) return nullptr;
    const std::size_t nf = pa->fields.size();
    if (static_cast<std::size_t>(field) >= nf || index >= standin::detail::numel(pa)) return nullptr;
    // Slots are grouped by element, all fields of element 0 first, then those of element 1. With
    // three fields, field 1 of element 2 sits at 2 * 3 + 1 = 7. writeField and mxAddField use the
    // same layout.
    return readSlot(pa, index * nf + static_cast<std::size_t>(field), fn);
}

// The container takes ownership of value; the previous occupant goes back
// to the caller, who must destroy it, as with the real host.
void writeSlot(mxArray* c, std::size_t k, mxArray* value, const char* fn) {
    // All checks run before the slot is changed, so a refused store leaves the container and value
    // as they were. A null value skips them and simply empties the slot.
    mxArray*& slot = c->kids[k];
    if (value != nullptr) {
        need(value, fn);
        if (value->readOnly) {
            misuse("standin:argumentContained",
                   std::string(fn) + " would store an input argument inside another array");
        }
        // Storing the present occupant again changes nothing. This has to come before the parent
        // test, which would otherwise report the array as already contained, because its parent is
        // c.
        if (value == slot) return;
        if (value->parent != nullptr) {
            misuse("standin:alreadyContained",
                   std::string(fn) + " would store an array that another array already owns");
        }
        // Walks from the container up to its root. If cell A holds cell B, storing A into B visits
        // B and then A, finds value and raises. Without this, destroyTree and the other recursive
        // walks would not end.
        for (const mxArray* p = c; p != nullptr; p = p->parent) {
            if (p == value) misuse("standin:cycle", std::string(fn) + " would store an array inside itself");
        }
    }
    // The previous occupant becomes a free-standing array again, so it can be destroyed or stored
    // elsewhere. The marker is shared by all such slots and must not be altered.
    if (slot != nullptr && slot != standin::detail::detachedMarker()) slot->parent = nullptr;
    slot = value;
    if (value != nullptr) value->parent = c;
}

// Checks only the element index. The callers must already have established that a is a struct and
// that field is one of its fields.
void writeField(mxArray* a, mwIndex index, int field, mxArray* value, const char* fn) {
    const std::size_t n = standin::detail::numel(a);
    if (index >= n) {
        misuse("standin:indexOutOfRange",
               std::string(fn) + ": element " + std::to_string(index) + " of " + std::to_string(n));
    }
    writeSlot(a, index * a->fields.size() + static_cast<std::size_t>(field), value, fn);
}

mxArray* createStruct(std::vector<mwSize> dims, int nfields, const char** names) {
    if (nfields < 0) misuse("standin:invalidArgument", "negative number of fields");
    if (nfields > 0 && names == nullptr) misuse("standin:nullPointer", "field names are null");
    std::vector<std::string> fields;
    // Names are validated one by one before anything is allocated. The duplicate test compares
    // each name with those accepted so far, which matters because fieldIndex would only ever find
    // the first of two equal names.
    for (int f = 0; f < nfields; ++f) {
        if (!validFieldName(names[f])) {
            misuse("standin:invalidFieldName",
                   std::string("invalid field name '") + (names[f] ? names[f] : "(null)") + "'");
        }
        if (std::find(fields.begin(), fields.end(), names[f]) != fields.end()) {
            misuse("standin:duplicateFieldName", std::string("duplicate field name '") + names[f] + "'");
        }
        fields.emplace_back(names[f]);
    }
    // One slot per element and field: a 1 x 3 struct with two fields gets six. The product is
    // taken while dims is still intact, as the next line moves it.
    const mwSize nkids = checkedProduct(countOf(dims), static_cast<mwSize>(nfields));
    return allocate(mxSTRUCT_CLASS, std::move(dims), false, nkids, std::move(fields));
}

mxArray* createCell(std::vector<mwSize> dims) {
    // The count must be taken first, because dims is moved into allocate in the next statement.
    const mwSize n = countOf(dims);
    return allocate(mxCELL_CLASS, std::move(dims), false, n, {});
}

mxArray* createNumeric(std::vector<mwSize> dims, mxClassID cls, mxComplexity complexity) {
    if (!isNumericClass(cls)) misuse("standin:invalidClass", "not a numeric class");
    if (complexity != mxREAL && complexity != mxCOMPLEX) misuse("standin:invalidArgument", "bad complexity");
    return allocate(cls, std::move(dims), complexity == mxCOMPLEX, 0, {});
}

template <typename T>
double readAs(const void* data, std::size_t i) {
    T v;
    // Copying the bytes avoids any demand on the alignment or declared type of data. The
    // conversion to double is exact except for 64-bit integers too large for its 53-bit
    // significand, which are rounded.
    std::memcpy(&v, static_cast<const unsigned char*>(data) + i * sizeof(T), sizeof(T));
    return static_cast<double>(v);
}

}  // namespace

namespace standin {
namespace detail {

// A sentinel recognised by its address alone. It is not entered in the live set, so need rejects
// it should it ever reach an API function. Code that walks kids has to compare against it before
// following a pointer.
mxArray* detachedMarker() {
    static mxArray marker;
    return &marker;
}

// Gives 0 for classes without a data buffer, such as cell and struct.
std::size_t elementSize(mxClassID cls) {
    switch (cls) {
        case mxLOGICAL_CLASS: return sizeof(mxLogical);
        case mxCHAR_CLASS: return sizeof(mxChar);
        case mxDOUBLE_CLASS: return sizeof(double);
        case mxSINGLE_CLASS: return sizeof(float);
        case mxINT8_CLASS:
        case mxUINT8_CLASS: return 1;
        case mxINT16_CLASS:
        case mxUINT16_CLASS: return 2;
        case mxINT32_CLASS:
        case mxUINT32_CLASS: return 4;
        case mxINT64_CLASS:
        case mxUINT64_CLASS: return 8;
        default: return 0;
    }
}

std::size_t numel(const mxArray* a) {
    std::size_t n = 1;
    for (mwSize d : a->dims) n *= d;  // bounded at creation
    return n;
}

bool isLive(const mxArray* a) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.live.count(a) != 0;
}

// Creation route for code outside the mx API: it does not call enter, so it is not counted as use
// by a gateway. Cells are accepted but structs are refused, since no field names can be passed
// here.
mxArray* create(mxClassID cls, std::vector<mwSize> dims, bool complex) {
    if (!hasDataBuffer(cls) && cls != mxCELL_CLASS) misuse("standin:invalidClass", "cannot create this class");
    if (complex && !isNumericClass(cls)) misuse("standin:invalidClass", "only numeric arrays can be complex");
    dims = normalDims(dims.size(), dims.data());
    if (cls == mxCELL_CLASS) return createCell(std::move(dims));
    return allocate(cls, std::move(dims), complex, 0, {});
}

// Returns the next serial without consuming it. Arrays with a smaller serial already existed at
// this moment; those created later have this one or a larger one.
std::uint64_t nextSerial() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.serial;
}

// Appends a and then everything below it, each container ahead of its contents. Empty slots and
// markers are skipped, and out is added to rather than cleared.
void collect(const mxArray* a, std::vector<const mxArray*>& out) {
    if (a == nullptr || a == detachedMarker()) return;
    out.push_back(a);
    for (const mxArray* kid : a->kids) collect(kid, out);
}

// Searches the whole tree, so a marker deep inside nested containers is found as well.
bool hasDetached(const mxArray* a) {
    if (a == nullptr) return false;
    if (a == detachedMarker()) return true;
    for (const mxArray* kid : a->kids) {
        if (hasDetached(kid)) return true;
    }
    return false;
}

// Unlike mxDestroyArray, this ignores readOnly and accepts containers that hold markers, which
// destroyTree passes over. Null is a no-op.
void destroyQuietly(mxArray* a) noexcept {
    if (a == nullptr) return;
    if (!isLive(a)) {
        // A test destroyed something twice; carrying on would corrupt the
        // heap and blame whatever runs next.
        std::fputs("standin: destroying an array that is not alive (destroyed twice?)\n", stderr);
        std::abort();
    }
    detachFromParent(a);
    destroyTree(a);
}

// Deep copy whose result has no parent and shares nothing with the source. The readOnly flag is
// not carried over. Empty slots stay empty, and a marker anywhere below raises.
mxArray* duplicate(const mxArray* a) {
    if (a == nullptr) return nullptr;
    if (a == detachedMarker()) {
        misuse("standin:useAfterDestroy", "copying an element whose array was destroyed while still contained");
    }
    mxArray* copy = allocate(a->cls, a->dims, a->complex, a->kids.size(), a->fields);
    try {
        if (a->re.size() != 0) std::memcpy(copy->re.data(), a->re.data(), a->re.size());
        if (a->im.size() != 0) std::memcpy(copy->im.data(), a->im.data(), a->im.size());
        for (std::size_t k = 0; k < a->kids.size(); ++k) {
            // If the nested copy throws, this slot is still null, so the handlers below can
            // destroy the partial copy with destroyTree. Each level of the recursion cleans up its
            // own part before passing the error on.
            copy->kids[k] = duplicate(a->kids[k]);
            // The link has to be set by hand because the slot is filled directly, without
            // writeSlot.
            if (copy->kids[k] != nullptr) copy->kids[k]->parent = copy;
        }
    } catch (const std::bad_alloc&) {
        destroyTree(copy);
        misuse("standin:outOfMemory", "out of memory copying an array");
    } catch (...) {
        destroyTree(copy);
        throw;
    }
    return copy;
}

// Does not check i, so the caller must keep it below the number of elements. Logical values give 0
// or 1, characters their 16-bit code, and classes without a data buffer 0.0.
double elementAsDouble(mxClassID cls, const void* data, std::size_t i) {
    switch (cls) {
        case mxDOUBLE_CLASS: return readAs<double>(data, i);
        case mxSINGLE_CLASS: return readAs<float>(data, i);
        case mxINT8_CLASS: return readAs<std::int8_t>(data, i);
        case mxUINT8_CLASS: return readAs<std::uint8_t>(data, i);
        case mxINT16_CLASS: return readAs<std::int16_t>(data, i);
        case mxUINT16_CLASS: return readAs<std::uint16_t>(data, i);
        case mxINT32_CLASS: return readAs<std::int32_t>(data, i);
        case mxUINT32_CLASS: return readAs<std::uint32_t>(data, i);
        case mxINT64_CLASS: return readAs<std::int64_t>(data, i);
        case mxUINT64_CLASS: return readAs<std::uint64_t>(data, i);
        case mxLOGICAL_CLASS: return readAs<mxLogical>(data, i);
        case mxCHAR_CLASS: return readAs<mxChar>(data, i);
        default: return 0.0;
    }
}

// Opens the period in which enter watches for foreign threads; endCall closes it. The release
// store must come last, since it publishes callThread to other threads.
void beginCall() {
    State& s = state();
    s.callThread = std::this_thread::get_id();
    s.offThread.store(false, std::memory_order_relaxed);
    s.inCall.store(true, std::memory_order_release);
}

// Closes the period and tells whether another thread used the API during it. The exchange clears
// the flag in the same step, so the answer can be obtained only once per call.
bool endCall() {
    State& s = state();
    s.inCall.store(false, std::memory_order_release);
    return s.offThread.exchange(false);
}

// Meant to be paired with printedSince: the size taken at one moment serves as the offset for
// fetching what was printed after it.
std::size_t printedSize() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.printed.size();
}

// If the text was cleared in the meantime the offset may lie past the end. That gives an empty
// string, where substr alone would throw.
std::string printedSince(std::size_t offset) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return offset < s.printed.size() ? s.printed.substr(offset) : std::string();
}

}  // namespace detail

std::size_t liveArrays() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.live.size();
}

std::string printed() {
    return detail::printedSince(0);
}

void clearPrinted() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.printed.clear();
}

}  // namespace standin

using standin::detail::numel;

extern "C" {

std::size_t mxGetNumberOfElements(const mxArray* pa) {
    enter();
    return numel(need(pa, "mxGetNumberOfElements"));
}

std::size_t mxGetM(const mxArray* pa) {
    enter();
    return need(pa, "mxGetM")->dims[0];
}

std::size_t mxGetN(const mxArray* pa) {
    enter();
    const mxArray* a = need(pa, "mxGetN");
    std::size_t n = 1;
    // Every dimension after the first is folded into the column count, so a 2 x 3 x 4 array
    // reports 12.
    for (std::size_t k = 1; k < a->dims.size(); ++k) n *= a->dims[k];
    return n;
}

mwSize mxGetNumberOfDimensions(const mxArray* pa) {
    enter();
    return need(pa, "mxGetNumberOfDimensions")->dims.size();
}

const mwSize* mxGetDimensions(const mxArray* pa) {
    enter();
    // Points into the array itself, so the pointer must not be used after the array is destroyed.
    // It is not null-terminated; the length comes from mxGetNumberOfDimensions.
    return need(pa, "mxGetDimensions")->dims.data();
}

mxClassID mxGetClassID(const mxArray* pa) {
    enter();
    return need(pa, "mxGetClassID")->cls;
}

const char* mxGetClassName(const mxArray* pa) {
    enter();
    switch (need(pa, "mxGetClassName")->cls) {
        case mxCELL_CLASS: return "cell";
        case mxSTRUCT_CLASS: return "struct";
        case mxLOGICAL_CLASS: return "logical";
        case mxCHAR_CLASS: return "char";
        case mxVOID_CLASS: return "void";
        case mxDOUBLE_CLASS: return "double";
        case mxSINGLE_CLASS: return "single";
        case mxINT8_CLASS: return "int8";
        case mxUINT8_CLASS: return "uint8";
        case mxINT16_CLASS: return "int16";
        case mxUINT16_CLASS: return "uint16";
        case mxINT32_CLASS: return "int32";
        case mxUINT32_CLASS: return "uint32";
        case mxINT64_CLASS: return "int64";
        case mxUINT64_CLASS: return "uint64";
        case mxFUNCTION_CLASS: return "function_handle";
        default: return "unknown";
    }
}

// These class tests leave both enter and the check of pa to mxGetClassID, so an error for a bad
// array names that function.
bool mxIsDouble(const mxArray* pa) { return mxGetClassID(pa) == mxDOUBLE_CLASS; }
bool mxIsSingle(const mxArray* pa) { return mxGetClassID(pa) == mxSINGLE_CLASS; }
bool mxIsStruct(const mxArray* pa) { return mxGetClassID(pa) == mxSTRUCT_CLASS; }
bool mxIsCell(const mxArray* pa) { return mxGetClassID(pa) == mxCELL_CLASS; }
bool mxIsChar(const mxArray* pa) { return mxGetClassID(pa) == mxCHAR_CLASS; }
bool mxIsLogical(const mxArray* pa) { return mxGetClassID(pa) == mxLOGICAL_CLASS; }
bool mxIsNumeric(const mxArray* pa) { return isNumericClass(mxGetClassID(pa)); }

bool mxIsComplex(const mxArray* pa) {
    enter();
    return need(pa, "mxIsComplex")->complex;
}

bool mxIsSparse(const mxArray* pa) {
    enter();
    // The result does not depend on the array, but a null or destroyed one must still raise.
    need(pa, "mxIsSparse");
    return false;
}

bool mxIsEmpty(const mxArray* pa) {
    return mxGetNumberOfElements(pa) == 0;
}

// No class check is made. The caller must know the array is double before using the pointer, as
// the cast would equally be applied to other data.
double* mxGetPr(const mxArray* pa) {
    return static_cast<double*>(mxGetData(pa));
}

double* mxGetPi(const mxArray* pa) {
    return static_cast<double*>(mxGetImagData(pa));
}

void* mxGetData(const mxArray* pa) {
    enter();
    // The pointer is writable even though pa is const, so needMutable plays no part in element
    // writes made through it.
    return need(pa, "mxGetData")->re.data();
}

void* mxGetImagData(const mxArray* pa) {
    enter();
    // Only complex arrays have an imaginary buffer allocated; for others im keeps its default
    // state.
    return need(pa, "mxGetImagData")->im.data();
}

mxLogical* mxGetLogicals(const mxArray* pa) {
    enter();
    const mxArray* a = need(pa, "mxGetLogicals");
    return a->cls == mxLOGICAL_CLASS ? static_cast<mxLogical*>(a->re.data()) : nullptr;
}

mxChar* mxGetChars(const mxArray* pa) {
    enter();
    const mxArray* a = need(pa, "mxGetChars");
    return a->cls == mxCHAR_CLASS ? static_cast<mxChar*>(a->re.data()) : nullptr;
}

double mxGetScalar(const mxArray* pa) {
    enter();
    const mxArray* a = need(pa, "mxGetScalar");
    // Empty arrays, cells and structs have no first element to convert and give 0.0. For a complex
    // array only the real part is read.
    if (numel(a) == 0 || !hasDataBuffer(a->cls)) return 0.0;
    return standin::detail::elementAsDouble(a->cls, a->re.data(), 0);
}

int mxGetString(const mxArray* pa, char* buf, mwSize buflen) {
    enter();
    const mxArray* a = need(pa, "mxGetString");
    if (buf == nullptr || buflen == 0) return 1;
    if (a->cls != mxCHAR_CLASS) {
        buf[0] = '\0';
        return 1;
    }
    const std::size_t n = numel(a);
    // One byte is kept for the terminator. For 5 characters and buflen 4, fit is 3, so the buffer
    // receives three characters and a null, and the result is 1 to signal truncation.
    const std::size_t fit = std::min<std::size_t>(n, buflen - 1);
    const mxChar* chars = static_cast<const mxChar*>(a->re.data());
    for (std::size_t i = 0; i < fit; ++i) {
        // Characters outside ASCII become '?' one unit at a time, which keeps the output length
        // equal to the character count. This replacement does not affect the return value.
        buf[i] = chars[i] < 0x80 ? static_cast<char>(chars[i]) : '?';
    }
    buf[fit] = '\0';
    return fit == n ? 0 : 1;
}

mwIndex mxCalcSingleSubscript(const mxArray* pa, mwSize nsubs, const mwIndex* subs) {
    enter();
    const mxArray* a = need(pa, "mxCalcSingleSubscript");
    if (nsubs > 0 && subs == nullptr) misuse("standin:nullPointer", "mxCalcSingleSubscript: subs is null");
    mwIndex index = 0;
    mwSize stride = 1;
    // Subscripts count from zero and the first varies fastest. For a 2 x 3 array and {1, 2}, the
    // first adds 1 * 1 and raises stride to 2, the second adds 2 * 2, giving 5. Missing subscripts
    // count as zero.
    for (mwSize k = 0; k < nsubs; ++k) {
        // Dimensions past the stored ones have extent 1, so extra subscripts are accepted as long
        // as they are zero.
        const mwSize extent = k < a->dims.size() ? a->dims[k] : 1;
        if (subs[k] >= extent) {
            misuse("standin:indexOutOfRange", "mxCalcSingleSubscript: subscript " + std::to_string(k) +
                                                  " is " + std::to_string(subs[k]) + ", extent " +
                                                  std::to_string(extent));
        }
        index += subs[k] * stride;
        stride *= extent;
    }
    return index;
}

int mxGetNumberOfFields(const mxArray* pa) {
    enter();
    const mxArray* a = need(pa, "mxGetNumberOfFields");
    return a->cls == mxSTRUCT_CLASS ? static_cast<int>(a->fields.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* pa, int fieldnumber) {
    enter();
    const mxArray* a = need(pa, "mxGetFieldNameByNumber");
    if (a->cls != mxSTRUCT_CLASS || fieldnumber < 0 ||
        static_cast<std::size_t>(fieldnumber) >= a->fields.size()) {
        return nullptr;
    }
    // Points into the stored name. Adding a field may move the names, so the pointer should not be
    // kept across mxAddField or the destruction of the struct.
    return a->fields[static_cast<std::size_t>(fieldnumber)].c_str();
}

int mxGetFieldNumber(const mxArray* pa, const char* fieldname) {
    enter();
    const mxArray* a = need(pa, "mxGetFieldNumber");
    return a->cls == mxSTRUCT_CLASS ? fieldIndex(a, fieldname) : -1;
}

mxArray* mxGetField(const mxArray* pa, mwIndex index, const char* fieldname) {
    enter();
    const mxArray* a = need(pa, "mxGetField");
    return readField(a, index, fieldIndex(a, fieldname), "mxGetField");
}

mxArray* mxGetFieldByNumber(const mxArray* pa, mwIndex index, int fieldnumber) {
    enter();
    return readField(need(pa, "mxGetFieldByNumber"), index, fieldnumber, "mxGetFieldByNumber");
}

void mxSetFieldByNumber(mxArray* pa, mwIndex index, int fieldnumber, mxArray* value) {
    enter();
    mxArray* a = needMutable(pa, "mxSetFieldByNumber");
    if (a->cls != mxSTRUCT_CLASS) misuse("standin:notStruct", "mxSetFieldByNumber on a non-struct");
    // writeField does not check the field number, so it must be checked here; a negative one would
    // otherwise turn into a huge slot index.
    if (fieldnumber < 0 || static_cast<std::size_t>(fieldnumber) >= a->fields.size()) {
        misuse("standin:noSuchField", "mxSetFieldByNumber: no field number " + std::to_string(fieldnumber));
    }
    writeField(a, index, fieldnumber, value, "mxSetFieldByNumber");
}

void mxSetField(mxArray* pa, mwIndex index, const char* fieldname, mxArray* value) {
    enter();
    mxArray* a = needMutable(pa, "mxSetField");
    if (a->cls != mxSTRUCT_CLASS) misuse("standin:notStruct", "mxSetField on a non-struct");
    const int f = fieldIndex(a, fieldname);
    if (f < 0) {
        misuse("standin:noSuchField",
               std::string("mxSetField: no field '") + (fieldname ? fieldname : "(null)") + "'");
    }
    writeField(a, index, f, value, "mxSetField");
}

int mxAddField(mxArray* pa, const char* fieldname) {
    enter();
    mxArray* a = needMutable(pa, "mxAddField");
    // Refusing an existing name, rather than returning its number, keeps a
    // gateway from relying on behaviour the hosts may not share.
    if (a->cls != mxSTRUCT_CLASS || !validFieldName(fieldname) || fieldIndex(a, fieldname) >= 0) {
        return -1;
    }
    const std::size_t nf = a->fields.size();
    const std::size_t n = numel(a);
    // A new field widens every element's group, so the slots have to be laid out anew. Two
    // elements with fields a and b go from a0 b0 a1 b1 to a0 b0 null a1 b1 null. The contained
    // arrays are moved by pointer, and their parent links stay valid because the struct keeps its
    // address.
    std::vector<mxArray*> kids(checkedProduct(n, nf + 1), nullptr);
    for (std::size_t e = 0; e < n; ++e) {
        for (std::size_t f = 0; f < nf; ++f) kids[e * (nf + 1) + f] = a->kids[e * nf + f];
    }
    a->kids.swap(kids);
    a->fields.emplace_back(fieldname);
    // The new field goes last, so its number is the old field count.
    return static_cast<int>(nf);
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames) {
    enter();
    const mwSize dims[2] = {m, n};
    return createStruct(normalDims(2, dims), nfields, fieldnames);
}

mxArray* mxCreateStructArray(mwSize ndim, const mwSize* dims, int nfields, const char** fieldnames) {
    enter();
    return createStruct(normalDims(ndim, dims), nfields, fieldnames);
}

mxArray* mxGetCell(const mxArray* pa, mwIndex index) {
    enter();
    const mxArray* a = need(pa, "mxGetCell");
    if (a->cls != mxCELL_CLASS || index >= numel(a)) return nullptr;
    return readSlot(a, index, "mxGetCell");
}

void mxSetCell(mxArray* pa, mwIndex index, mxArray* value) {
    enter();
    mxArray* a = needMutable(pa, "mxSetCell");
    if (a->cls != mxCELL_CLASS) misuse("standin:notCell", "mxSetCell on a non-cell");
    if (index >= numel(a)) {
        misuse("standin:indexOutOfRange",
               "mxSetCell: element " + std::to_string(index) + " of " + std::to_string(numel(a)));
    }
    writeSlot(a, index, value, "mxSetCell");
}

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) {
    enter();
    const mwSize dims[2] = {m, n};
    return createCell(normalDims(2, dims));
}

mxArray* mxCreateCellArray(mwSize ndim, const mwSize* dims) {
    enter();
    return createCell(normalDims(ndim, dims));
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
    enter();
    const mwSize dims[2] = {m, n};
    return createNumeric(normalDims(2, dims), mxDOUBLE_CLASS, complexity);
}

mxArray* mxCreateDoubleScalar(double value) {
    // enter has been called once this returns, so it is not repeated here. Writing through a->re
    // goes straight to the buffer of the fresh array.
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
    std::memcpy(a->re.data(), &value, sizeof value);
    return a;
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity complexity) {
    enter();
    const mwSize dims[2] = {m, n};
    return createNumeric(normalDims(2, dims), classid, complexity);
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                              mxComplexity complexity) {
    enter();
    return createNumeric(normalDims(ndim, dims), classid, complexity);
}

mxArray* mxCreateString(const char* str) {
    enter();
    if (str == nullptr) misuse("standin:nullPointer", "mxCreateString: null string");
    const std::size_t len = std::strlen(str);
    // An empty string becomes 0 x 0, any other a row of 1 x len. The terminating null is not
    // stored.
    mxArray* a = allocate(mxCHAR_CLASS, {len == 0 ? 0u : 1u, len}, false, 0, {});
    mxChar* chars = static_cast<mxChar*>(a->re.data());
    // Going through unsigned char keeps bytes from 0x80 upward in the range 128 to 255. Where char
    // is signed, a direct conversion would turn them into large 16-bit codes.
    for (std::size_t i = 0; i < len; ++i) chars[i] = static_cast<unsigned char>(str[i]);
    return a;
}

mxArray* mxCreateLogicalScalar(mxLogical value) {
    enter();
    mxArray* a = allocate(mxLOGICAL_CLASS, {1, 1}, false, 0, {});
    *static_cast<mxLogical*>(a->re.data()) = value;
    return a;
}

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) {
    enter();
    const mwSize dims[2] = {m, n};
    return allocate(mxLOGICAL_CLASS, normalDims(2, dims), false, 0, {});
}

mxArray* mxDuplicateArray(const mxArray* pa) {
    enter();
    if (pa == nullptr) return nullptr;
    // Null gives null above, but a destroyed array raises here before its contents are read.
    return standin::detail::duplicate(need(pa, "mxDuplicateArray"));
}

void mxDestroyArray(mxArray* pa) {
    enter();
    if (pa == nullptr) return;
    // Liveness must be settled before readOnly is read below, since the memory of a destroyed
    // array is already gone.
    if (!standin::detail::isLive(pa)) {
        misuse("standin:invalidArray", "mxDestroyArray on an array that is not alive (destroyed twice?)");
    }
    if (pa->readOnly) misuse("standin:destroyedArgument", "mxDestroyArray on an input argument");
    // The whole tree is searched before anything is freed, so a refusal leaves the container and
    // its contents alive.
    if (standin::detail::hasDetached(pa)) {
        // The real host would free the already destroyed element again.
        misuse("standin:useAfterDestroy",
               "mxDestroyArray on a container still holding an element destroyed earlier");
    }
    // Destroying a field's value before replacing it is a documented idiom,
    // so the slot is marked rather than refused; reading it is what fails.
    detachFromParent(pa);
    destroyTree(pa);
}

int mexPrintf(const char* fmt, ...) {
    enter();
    va_list ap;
    va_start(ap, fmt);
    const std::string text = vformat(fmt, ap);
    va_end(ap);
    appendPrinted(text);
    // Returns the number of characters printed, as printf does. A failed format is recorded as
    // empty text and gives 0.
    return static_cast<int>(text.size());
}

int mexEvalString(const char* command) {
    enter();
    (void)command;
    return 0;
}

void mexErrMsgTxt(const char* message) {
    enter();
    // The message is taken literally, so percent signs in it are not interpreted. The error
    // carries an empty id.
    throw HostError("", message ? message : "");
}

void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...) {
    enter();
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    // va_end has to run before the throw, because the exception leaves the function and nothing
    // after it would execute.
    va_end(ap);
    throw HostError(id ? id : "", std::move(text));
}

void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...) {
    enter();
    (void)id;
    va_list ap;
    va_start(ap, fmt);
    const std::string text = vformat(fmt, ap);
    va_end(ap);
    // Warnings share one buffer with mexPrintf output, in the order of the calls, and the id is
    // not recorded. The text "low" is stored as "Warning: low" followed by a newline.
    appendPrinted("Warning: " + text + "\n");
}

}  // extern "C"
