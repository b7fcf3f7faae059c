// Drives a gateway the way the host does and reports every way the call
// could have broken the host's rules, so tests need not check each by hand.
#include "harness.h"

#include "array_impl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace standin {
namespace {

// Slots past max(nlhs, 1) that the host does not own; a gateway writing
// there would overwrite the host's memory.
constexpr std::size_t kGuardSlots = 4;

// Stands in the guard slots. Its address alone matters: a slot that holds anything else after the
// call, null included, has been written to.
mxArray* guardMarker() {
    static mxArray marker;
    return &marker;
}

// Test code sees std::invalid_argument, which GoogleTest prints, rather
// than a HostError it would report as an exception of unknown type.
template <typename F>
auto building(const char* what, F f) -> decltype(f()) {
    try {
        return f();
    } catch (const HostError& e) {
        throw std::invalid_argument(std::string(what) + ": " + e.id() + ": " + e.message());
    }
}

mwSize countOf(const std::vector<mwSize>& dims) {
    mwSize n = 1;
    for (mwSize d : dims) n *= d;
    return n;
}

// Copies as many values as the vectors hold, so the caller must have checked the counts against
// the array. Empty vectors are skipped, because memcpy needs valid pointers even for zero bytes.
void fill(mxArray* a, const std::vector<double>& re, const std::vector<double>* im) {
    if (!re.empty()) std::memcpy(mxGetPr(a), re.data(), re.size() * sizeof(double));
    if (im != nullptr && !im->empty()) std::memcpy(mxGetPi(a), im->data(), im->size() * sizeof(double));
}

void fail(CallResult& r, const char* id, std::string message) {
    if (r.failed) return;  // the first fault explains the rest
    r.failed = true;
    r.id = id;
    r.message = std::move(message);
}

std::vector<double> values(const mxArray* a, bool imag, const char* fn) {
    if (a == nullptr || !detail::isLive(a)) throw std::invalid_argument(std::string(fn) + ": no live array");
    const mxClassID cls = a->cls;
    if (cls == mxSTRUCT_CLASS || cls == mxCELL_CLASS || detail::elementSize(cls) == 0) {
        throw std::invalid_argument(std::string(fn) + ": not a numeric, logical or char array");
    }
    // A real array gives an empty vector, not zeros, so a test can tell it from a nonempty complex
    // array whose imaginary parts are all 0.
    if (imag && !a->complex) return {};
    const void* data = imag ? a->im.data() : a->re.data();
    const std::size_t n = detail::numel(a);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = detail::elementAsDouble(cls, data, i);
    return out;
}

struct InterruptState {
    std::atomic<long> countdown{-1};  // polls until pending; -1: never
    std::atomic<long> polls{0};
};

InterruptState& interrupts() {
    static InterruptState s;
    return s;
}

}  // namespace

void setInterruptPending(bool pending) {
    interrupts().countdown = pending ? 0 : -1;
    interrupts().polls = 0;
}

void interruptAfterPolls(long polls) {
    interrupts().countdown = polls < 0 ? -1 : polls;
    interrupts().polls = 0;
}

// After interruptAfterPolls(2) two polls return false and the third true. The countdown then stays
// at 0, so later polls return true as well until the request is cleared.
bool interruptPending() {
    InterruptState& s = interrupts();
    ++s.polls;
    long left = s.countdown.load();
    if (left < 0) return false;
    if (left == 0) return true;
    s.countdown = left - 1;
    return false;
}

long interruptPolls() {
    return interrupts().polls.load();
}

// The request is cleared before the throw so that it does not interrupt the next call. This sets
// the poll count back to 0 as well.
void handleInterrupt() {
    setInterruptPending(false);
    throw HostError("standin:interrupted", "interrupted");
}

void Destroyer::operator()(mxArray* a) const noexcept {
    detail::destroyQuietly(a);
}

// leaked has to be exactly 0: a negative count means the call destroyed arrays that existed before
// it.
bool CallResult::ok() const {
    return !failed && !wroteBeyondSlots && !argsModified && !calledOffThread && leaked == 0;
}

// Passes ownership to the caller. The slot is set to null so that the destructor does not destroy
// the array a second time; taking the same output again gives an empty Array.
Array CallResult::take(std::size_t i) {
    if (i >= results.size()) throw std::out_of_range("CallResult::take: no such output");
    Array a(results[i]);
    results[i] = nullptr;
    return a;
}

CallResult::CallResult(CallResult&& other) noexcept
    : results(std::move(other.results)),
      failed(other.failed),
      id(std::move(other.id)),
      message(std::move(other.message)),
      printed(std::move(other.printed)),
      wroteBeyondSlots(other.wroteBeyondSlots),
      argsModified(other.argsModified),
      calledOffThread(other.calledOffThread),
      leaked(other.leaked) {
    other.results.clear();
}

CallResult& CallResult::operator=(CallResult&& other) noexcept {
    if (this != &other) {
        for (mxArray* a : results) detail::destroyQuietly(a);
        results = std::move(other.results);
        // A moved-from vector may keep its elements after assignment; clearing it makes sure no
        // array has two owners.
        other.results.clear();
        failed = other.failed;
        id = std::move(other.id);
        message = std::move(other.message);
        printed = std::move(other.printed);
        wroteBeyondSlots = other.wroteBeyondSlots;
        argsModified = other.argsModified;
        calledOffThread = other.calledOffThread;
        leaked = other.leaked;
    }
    return *this;
}

CallResult::~CallResult() {
    for (mxArray* a : results) detail::destroyQuietly(a);
}

// Runs one gateway call and judges it. Mistakes of the test, such as a null gateway or a dead
// argument, are thrown; what the gateway does wrong is recorded in the result. The order matters:
// arguments are copied and marked read-only, the counts are taken, the gateway runs, outputs are
// accepted or refused, the marks come off, and the live arrays are counted last, when the outputs
// of a failed call are gone.
CallResult call(Gateway g, int nlhs, std::vector<const mxArray*> args) {
    if (g == nullptr) throw std::invalid_argument("standin::call: null gateway");
    if (nlhs < 0) throw std::invalid_argument("standin::call: negative nlhs");
    for (const mxArray* a : args) {
        if (a == nullptr || !detail::isLive(a)) {
            throw std::invalid_argument("standin::call: an argument is null or not alive");
        }
    }

    // Copies to compare against afterwards: writing through mxGetPr into
    // an input corrupts the caller's variable (and every variable sharing
    // its data), and nothing else would notice.
    std::vector<Array> before;
    // Made before liveBefore and firstSerial are read, so the copies count as neither leaks nor
    // arrays of the call.
    for (const mxArray* a : args) {
        before.emplace_back(building("standin::call", [a] { return detail::duplicate(a); }));
    }

    std::vector<const mxArray*> argNodes;
    for (const mxArray* a : args) detail::collect(a, argNodes);
    std::vector<mxArray*> marked;
    // An array met twice, say as two arguments, is recorded once, and one that was already
    // read-only keeps its mark when the others are cleared.
    for (const mxArray* n : argNodes) {
        mxArray* m = const_cast<mxArray*>(n);
        if (!m->readOnly) {
            m->readOnly = true;
            marked.push_back(m);
        }
    }

    // One slot exists even with nlhs 0, as the host lets a gateway return a first output nobody
    // asked for.
    const std::size_t nslots = static_cast<std::size_t>(std::max(nlhs, 1));
    std::vector<mxArray*> plhs(nslots + kGuardSlots, nullptr);
    std::fill(plhs.begin() + static_cast<std::ptrdiff_t>(nslots), plhs.end(), guardMarker());

    CallResult r;
    const std::size_t liveBefore = liveArrays();
    const std::uint64_t firstSerial = detail::nextSerial();
    const std::size_t printedStart = detail::printedSize();

    detail::beginCall();
    try {
        g(nlhs, plhs.data(), static_cast<int>(args.size()), args.data());
    } catch (const HostError& e) {
        fail(r, e.id().c_str(), e.message());
    } catch (const std::exception& e) {
        fail(r, "standin:escapedException",
             std::string("a C++ exception escaped the gateway instead of a host error: ") + e.what());
    } catch (...) {
        fail(r, "standin:escapedException", "an exception of unknown type escaped the gateway");
    }
    r.calledOffThread = detail::endCall();

    // Only an array made during this call, owned by nobody else, is the
    // gateway's to hand over; the host destroys outputs, so anything else
    // would be freed under its owner.
    std::unordered_set<const mxArray*> claimed;
    // Liveness is tested first because the later tests read through x. The array is claimed last,
    // so a refused one does not block another slot.
    auto handOver = [&](const mxArray* x, std::string& why) {
        if (!detail::isLive(x)) {
            why = "is not a live array";
            return false;
        }
        if (x->readOnly) {
            why = "is an input argument or part of one; duplicate it first";
            return false;
        }
        if (x->parent != nullptr) {
            why = "is contained in another array";
            return false;
        }
        // The whole tree is checked, since a new struct may contain an older array, such as one
        // cached in a static. Serials grow with creation, so one smaller than firstSerial is
        // older.
        std::vector<const mxArray*> nodes;
        detail::collect(x, nodes);
        for (const mxArray* n : nodes) {
            if (n->serial < firstSerial) {
                why = "is or holds an array that existed before the call";
                return false;
            }
        }
        if (!claimed.insert(x).second) {
            why = "is also in another output slot";
            return false;
        }
        return true;
    };

    for (std::size_t k = 0; k < nslots; ++k) {
        if (plhs[k] == nullptr) continue;
        std::string why;
        if (!handOver(plhs[k], why)) {
            const bool dead = !detail::isLive(plhs[k]);
            fail(r, dead ? "standin:invalidOutput" : "standin:aliasedOutput",
                 "output " + std::to_string(k + 1) + " " + why);
            // An output that was refused belongs to someone else or is gone, so it is dropped from
            // the slot before the cleanup below could destroy it.
            plhs[k] = nullptr;
        } else if (detail::hasDetached(plhs[k])) {
            fail(r, "standin:useAfterDestroy",
                 "output " + std::to_string(k + 1) + " holds an element destroyed while contained");
        }
    }

    // A usable array in a guard slot is destroyed here so that it is not reported as a leak on top
    // of the stray write.
    for (std::size_t k = nslots; k < plhs.size(); ++k) {
        if (plhs[k] == guardMarker()) continue;
        r.wroteBeyondSlots = true;
        std::string why;
        if (plhs[k] != nullptr && handOver(plhs[k], why)) detail::destroyQuietly(plhs[k]);
    }

    // Runs to nlhs and not nslots: with nlhs 0 an empty first slot is fine. Slots emptied above
    // also come through here, but fail() keeps the earlier message.
    for (int k = 0; k < nlhs; ++k) {
        if (plhs[static_cast<std::size_t>(k)] == nullptr) {
            fail(r, "standin:outputNotAssigned",
                 "output " + std::to_string(k + 1) + " of " + std::to_string(nlhs) + " was not assigned");
        }
    }

    // After a failure no output is handed out. What is left in the slots is destroyed before the
    // live count, so leaked covers just what the gateway itself left behind.
    if (r.failed) {
        for (std::size_t k = 0; k < nslots; ++k) detail::destroyQuietly(plhs[k]);
    } else {
        r.results.assign(plhs.begin(), plhs.begin() + static_cast<std::ptrdiff_t>(nslots));
    }

    for (mxArray* m : marked) m->readOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!deepEqual(args[i], before[i].get())) r.argsModified = true;
    }

    std::vector<const mxArray*> resultNodes;
    for (const mxArray* a : r.results) detail::collect(a, resultNodes);
    // Arrays in the results are expected to be alive, nested ones included. With 10 live before,
    // 14 after and a result of 3 nodes, 1 has leaked; the copies in before are in both counts and
    // cancel out.
    r.leaked = static_cast<std::ptrdiff_t>(liveArrays()) - static_cast<std::ptrdiff_t>(liveBefore) -
               static_cast<std::ptrdiff_t>(resultNodes.size());
    r.printed = detail::printedSince(printedStart);
    return r;
}

Array realArray(std::vector<mwSize> dims, std::vector<double> re) {
    // Checked first because fill() copies the whole vector: dims {2, 3} need exactly 6 values, and
    // a longer vector would run past the array.
    if (re.size() != countOf(dims)) throw std::invalid_argument("realArray: value count does not match dims");
    Array a(building("realArray", [&] {
        return mxCreateNumericArray(dims.size(), dims.data(), mxDOUBLE_CLASS, mxREAL);
    }));
    fill(a.get(), re, nullptr);
    return a;
}

Array complexArray(std::vector<mwSize> dims, std::vector<double> re, std::vector<double> im) {
    if (re.size() != countOf(dims) || im.size() != re.size()) {
        throw std::invalid_argument("complexArray: value count does not match dims");
    }
    Array a(building("complexArray", [&] {
        return mxCreateNumericArray(dims.size(), dims.data(), mxDOUBLE_CLASS, mxCOMPLEX);
    }));
    fill(a.get(), re, &im);
    return a;
}

Array row(std::vector<double> values) {
    const mwSize n = values.size();
    return realArray({1, n}, std::move(values));
}

Array scalar(double value) {
    return Array(mxCreateDoubleScalar(value));
}

Array zeros(std::vector<mwSize> dims, mxClassID cls, mxComplexity complexity) {
    if (cls == mxCELL_CLASS) throw std::invalid_argument("zeros: use cellMatrix for cells");
    return Array(building("zeros", [&] { return detail::create(cls, std::move(dims), complexity == mxCOMPLEX); }));
}

Array text(const std::string& s) {
    const mwSize len = s.size();
    Array a(building("text", [&] { return detail::create(mxCHAR_CLASS, {len == 0 ? mwSize{0} : mwSize{1}, len}, false); }));
    mxChar* chars = mxGetChars(a.get());
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 233, with no sign
    // extension.
    for (std::size_t i = 0; i < s.size(); ++i) chars[i] = static_cast<unsigned char>(s[i]);
    return a;
}

Array structArray(std::vector<std::string> fieldNames, mwSize n) {
    std::vector<const char*> names;
    for (const std::string& f : fieldNames) names.push_back(f.c_str());
    return Array(building("structArray", [&] {
        return mxCreateStructMatrix(1, n, static_cast<int>(names.size()), names.data());
    }));
}

Array cellMatrix(mwSize m, mwSize n) {
    return Array(building("cellMatrix", [&] { return mxCreateCellMatrix(m, n); }));
}

void setField(mxArray* s, mwIndex i, const char* name, Array value) {
    building("setField", [&] {
        if (s == nullptr || mxGetClassID(s) != mxSTRUCT_CLASS) throw std::invalid_argument("setField: not a struct");
        if (mxGetFieldNumber(s, name) < 0 && mxAddField(s, name) < 0) {
            throw std::invalid_argument(std::string("setField: cannot add field '") + (name ? name : "") + "'");
        }
        // Held raw until the store succeeds: if it throws, old is still
        // contained and must stay so.
        mxArray* old = mxGetField(s, i, name);
        if (old == value.get()) return;
        mxSetField(s, i, name, value.get());
        // Released after the store, so that Array still destroys the value if mxSetField throws.
        // From here on the struct owns it.
        value.release();
        detail::destroyQuietly(old);
    });
}

void setCell(mxArray* c, mwIndex i, Array value) {
    building("setCell", [&] {
        if (c == nullptr || mxGetClassID(c) != mxCELL_CLASS) throw std::invalid_argument("setCell: not a cell");
        // Held raw until the store succeeds: if it throws, old is still
        // contained and must stay so.
        mxArray* old = mxGetCell(c, i);
        if (old == value.get()) return;
        mxSetCell(c, i, value.get());
        value.release();
        detail::destroyQuietly(old);
    });
}

std::vector<double> realValues(const mxArray* a) {
    return values(a, false, "realValues");
}

std::vector<double> imagValues(const mxArray* a) {
    return values(a, true, "imagValues");
}

bool deepEqual(const mxArray* a, const mxArray* b) {
    if (a == nullptr || b == nullptr) return a == b;
    // The marker equals nothing, itself included, so an argument that lost a child during the call
    // counts as modified.
    if (a == detail::detachedMarker() || b == detail::detachedMarker()) return false;
    if (a->cls != b->cls || a->dims != b->dims || a->complex != b->complex || a->fields != b->fields) return false;
    auto sameBytes = [](const ByteBuffer& x, const ByteBuffer& y) {
        return x.size() == y.size() && (x.size() == 0 || std::memcmp(x.data(), y.data(), x.size()) == 0);
    };
    if (!sameBytes(a->re, b->re) || !sameBytes(a->im, b->im)) return false;
    if (a->kids.size() != b->kids.size()) return false;
    for (std::size_t k = 0; k < a->kids.size(); ++k) {
        if (!deepEqual(a->kids[k], b->kids[k])) return false;
    }
    return true;
}

}  // namespace standin
