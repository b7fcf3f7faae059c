// What GoogleTest tests use to drive gateways through the stand-in host.
// Gateways must not include this: it has no counterpart in a real host.
#ifndef STANDIN_HARNESS_H
#define STANDIN_HARNESS_H

#include "mex.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Gateways are compiled with -DmexFunction=mexFunction_<Name> so several can
// share one test binary; this declares one of them. Use as
// STANDIN_GATEWAY(Name);
#define STANDIN_GATEWAY(Name) \
    extern "C" void mexFunction_##Name(int, mxArray**, int, const mxArray**)

namespace standin {

// Thrown by mexErrMsgIdAndTxt/mexErrMsgTxt and by the stand-in when a
// gateway misuses the API. It does not derive from std::exception on
// purpose: a gateway that translates std::exception into a host error must
// not catch and re-wrap a host error on its way out.
class HostError {
public:
    HostError(std::string id, std::string message);
    const std::string& id() const noexcept { return id_; }
    const std::string& message() const noexcept { return message_; }

private:
    std::string id_;
    std::string message_;
};

// Arrays alive right now, nested ones included.
std::size_t liveArrays();

// The stand-in's interrupt state, kept as a real host keeps its own (Ctrl-C):
// pending at once, or after the gateway has asked `polls` more times, which
// stands for an interrupt arriving in the middle of a call.
void setInterruptPending(bool pending);
void interruptAfterPolls(long polls);
// What the host layer asks; every question counts as a poll.
bool interruptPending();
long interruptPolls();  // polls since the state was last set
// The stand-in's own handling of a pending interrupt: clears it and raises a
// host error "standin:interrupted".
[[noreturn]] void handleInterrupt();

// Text from mexPrintf and mexWarnMsgIdAndTxt since the last clearPrinted().
std::string printed();
void clearPrinted();

struct Destroyer {
    void operator()(mxArray* a) const noexcept;
};
using Array = std::unique_ptr<mxArray, Destroyer>;

using Gateway = void (*)(int, mxArray**, int, const mxArray**);

struct CallResult {
    // max(nlhs, 1) outputs, owned; empty when the call failed, as the host
    // discards outputs of a failed call. results[0] may be null only when
    // nlhs == 0.
    std::vector<mxArray*> results;

    // A host error (id/message as raised), an exception other than a host
    // error escaping the gateway ("standin:escapedException"), an output
    // the host would refuse ("standin:outputNotAssigned",
    // "standin:aliasedOutput", "standin:invalidOutput",
    // "standin:useAfterDestroy").
    bool failed = false;
    std::string id;
    std::string message;
    std::string printed;

    bool wroteBeyondSlots = false;  // wrote plhs[k] for k >= max(nlhs, 1)
    bool argsModified = false;      // an argument differs after the call
    bool calledOffThread = false;   // used the API from another thread
    std::ptrdiff_t leaked = 0;      // arrays left alive beyond the outputs

    // Nothing at all went wrong.
    bool ok() const;

    // Hands output i over to the caller, e.g. to feed another gateway.
    Array take(std::size_t i);

    CallResult() = default;
    CallResult(const CallResult&) = delete;
    CallResult& operator=(const CallResult&) = delete;
    CallResult(CallResult&& other) noexcept;
    CallResult& operator=(CallResult&& other) noexcept;
    ~CallResult();
};

// Calls g as the host would: exactly max(nlhs, 1) output slots, all null,
// and prhs holding args. Argument arrays stay owned by the caller.
CallResult call(Gateway g, int nlhs, std::vector<const mxArray*> args);

// Builders. Data are given column-major, as the host stores them.
Array realArray(std::vector<mwSize> dims, std::vector<double> re);
Array complexArray(std::vector<mwSize> dims, std::vector<double> re,
                   std::vector<double> im);
Array row(std::vector<double> values);
Array scalar(double value);
Array zeros(std::vector<mwSize> dims, mxClassID cls = mxDOUBLE_CLASS,
            mxComplexity complexity = mxREAL);
Array text(const std::string& s);
Array structArray(std::vector<std::string> fieldNames, mwSize n = 1);  // 1 x n
Array cellMatrix(mwSize m, mwSize n);

// Hands value over to the container; a missing field is added first.
void setField(mxArray* s, mwIndex i, const char* name, Array value);
void setCell(mxArray* c, mwIndex i, Array value);

// Elements of a numeric, logical or char array, converted to double;
// imagValues is empty for a real array.
std::vector<double> realValues(const mxArray* a);
std::vector<double> imagValues(const mxArray* a);

// Same class, dims, complexity and data bit for bit; for structs the same
// field names in order and deepEqual values; for cells deepEqual elements.
bool deepEqual(const mxArray* a, const mxArray* b);

}  // namespace standin

#endif  // STANDIN_HARNESS_H
