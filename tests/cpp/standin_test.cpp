// Tests of the stand-in host itself. Every gateway test trusts it, so these
// aim at the faults that would make those tests pass wrongly: shallow
// copies, leaks hidden by the count, lookups that return garbage instead of
// NULL, and a harness that misses what a gateway did wrong.
#include "harness.h"
#include "mex.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using standin::Array;

// A struct array of two elements, holding complex data and a cell nested
// two levels deep, so that a copy or destroy that stops early shows.
Array nestedStruct() {
    Array s = standin::structArray({"b1", "tracks"}, 2);
    standin::setField(s.get(), 0, "b1", standin::complexArray({2, 2}, {1, 2, 3, 4}, {-1, -2, -3, -4}));
    Array cell = standin::cellMatrix(1, 2);
    standin::setCell(cell.get(), 0, standin::complexArray({1, 3}, {5, 6, 7}, {0.5, 0.25, 0.125}));
    Array inner = standin::structArray({"dt"});
    standin::setField(inner.get(), 0, "dt", standin::scalar(1e-6));
    standin::setCell(cell.get(), 1, std::move(inner));
    standin::setField(s.get(), 1, "tracks", std::move(cell));
    return s;
}

TEST(StandinArrays, DuplicateIsDeepAndSharesNothing) {
    Array original = nestedStruct();
    const std::size_t liveBefore = standin::liveArrays();
    Array copy(mxDuplicateArray(original.get()));

    ASSERT_TRUE(standin::deepEqual(original.get(), copy.get()));
    // Struct, b1, cell, its complex element, the inner struct and its dt.
    EXPECT_EQ(standin::liveArrays() - liveBefore, 6u);

    // Writing every buffer of the copy, at every depth, must leave the
    // original as it was. The imaginary part alone must already count.
    mxGetPi(mxGetField(copy.get(), 0, "b1"))[3] = 40.0;
    EXPECT_FALSE(standin::deepEqual(original.get(), copy.get()));
    mxArray* copiedCell = mxGetField(copy.get(), 1, "tracks");
    mxGetPr(mxGetCell(copiedCell, 0))[2] = 70.0;
    mxGetPr(mxGetField(mxGetCell(copiedCell, 1), 0, "dt"))[0] = 2e-6;

    const mxArray* originalCell = mxGetField(original.get(), 1, "tracks");
    EXPECT_EQ(standin::imagValues(mxGetField(original.get(), 0, "b1")),
              (std::vector<double>{-1, -2, -3, -4}));
    EXPECT_EQ(standin::realValues(mxGetCell(originalCell, 0)), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(mxGetScalar(mxGetField(mxGetCell(originalCell, 1), 0, "dt")), 1e-6);
}

TEST(StandinArrays, DestroyReleasesEveryNestedArray) {
    const std::size_t start = standin::liveArrays();
    mxArray* s = nestedStruct().release();
    EXPECT_EQ(standin::liveArrays() - start, 6u);

    // Replacing a field hands the old value back; the host does not free it.
    mxArray* old = mxGetField(s, 0, "b1");
    mxSetField(s, 0, "b1", mxCreateDoubleScalar(3.0));
    EXPECT_EQ(standin::liveArrays() - start, 7u);
    mxDestroyArray(old);

    mxDestroyArray(s);
    EXPECT_EQ(standin::liveArrays(), start);
    mxDestroyArray(nullptr);
}

TEST(StandinArrays, FieldLookupIsNullWhenAbsent) {
    Array s = standin::structArray({"a", "b"}, 2);
    standin::setField(s.get(), 0, "a", standin::scalar(1.0));

    EXPECT_EQ(mxGetFieldNumber(s.get(), "b"), 1);
    EXPECT_EQ(mxGetFieldNumber(s.get(), "nope"), -1);
    EXPECT_EQ(mxGetField(s.get(), 0, "nope"), nullptr);
    EXPECT_EQ(mxGetField(s.get(), 2, "a"), nullptr);  // one past the last element
    EXPECT_EQ(mxGetField(s.get(), 1, "a"), nullptr);  // never set
    EXPECT_EQ(mxGetFieldByNumber(s.get(), 0, 2), nullptr);
    EXPECT_EQ(mxGetFieldByNumber(s.get(), 0, -1), nullptr);
    EXPECT_NE(mxGetFieldByNumber(s.get(), 0, 0), nullptr);
    Array notStruct = standin::scalar(1.0);
    EXPECT_EQ(mxGetField(notStruct.get(), 0, "a"), nullptr);
}

TEST(StandinArrays, DimsAndSubscriptsAreColumnMajor) {
    const mwSize dims[] = {2, 3, 4, 1, 1};
    Array a(mxCreateNumericArray(5, dims, mxINT32_CLASS, mxREAL));
    ASSERT_EQ(mxGetNumberOfDimensions(a.get()), 3u);  // trailing singletons dropped
    EXPECT_EQ(mxGetM(a.get()), 2u);
    EXPECT_EQ(mxGetN(a.get()), 12u);
    EXPECT_STREQ(mxGetClassName(a.get()), "int32");

    const mwIndex first[] = {1, 0, 0};
    const mwIndex last[] = {1, 2, 3};
    const mwIndex mid[] = {0, 1, 2};
    EXPECT_EQ(mxCalcSingleSubscript(a.get(), 3, first), 1u);
    EXPECT_EQ(mxCalcSingleSubscript(a.get(), 3, last), 23u);
    EXPECT_EQ(mxCalcSingleSubscript(a.get(), 3, mid), 0u + 1u * 2u + 2u * 6u);
}

void failingGateway(int, mxArray* plhs[], int, const mxArray*[]) {
    mexPrintf("step %d\n", 1);
    plhs[0] = mxCreateDoubleScalar(1.0);  // the host discards it on error
    std::unique_ptr<mxArray, void (*)(mxArray*)> scratch(mxCreateDoubleMatrix(3, 3, mxREAL), mxDestroyArray);
    mexErrMsgIdAndTxt("toy:badValue", "value %g is out of range", 2.5);
}

void greedyGateway(int, mxArray* plhs[], int, const mxArray*[]) {
    plhs[0] = mxCreateDoubleScalar(1.0);
    plhs[1] = mxCreateDoubleScalar(2.0);
}

void throwingGateway(int, mxArray*[], int, const mxArray*[]) {
    throw std::runtime_error("boom");
}

TEST(StandinHarness, ReportsHostErrorWithIdMessageAndPrintedText) {
    const std::size_t start = standin::liveArrays();
    standin::CallResult r = standin::call(failingGateway, 1, {});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "toy:badValue");
    EXPECT_EQ(r.message, "value 2.5 is out of range");
    EXPECT_EQ(r.printed, "step 1\n");
    EXPECT_TRUE(r.results.empty());
    EXPECT_EQ(r.leaked, 0);
    EXPECT_EQ(standin::liveArrays(), start);
}

TEST(StandinHarness, FlagsWriteBeyondSlotsAndEscapedExceptions) {
    standin::CallResult two = standin::call(greedyGateway, 2, {});
    EXPECT_TRUE(two.ok());
    ASSERT_EQ(two.results.size(), 2u);

    // With nlhs == 0 the host still provides one slot, and only one.
    standin::CallResult none = standin::call(greedyGateway, 0, {});
    EXPECT_TRUE(none.wroteBeyondSlots);
    EXPECT_FALSE(none.ok());

    standin::CallResult escaped = standin::call(throwingGateway, 0, {});
    EXPECT_TRUE(escaped.failed);
    EXPECT_EQ(escaped.id, "standin:escapedException");
    EXPECT_EQ(standin::call([](int, mxArray**, int, const mxArray**) { throw 42; }, 0, {}).id,
              "standin:escapedException");
}

void aliasingGateway(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    plhs[0] = const_cast<mxArray*>(prhs[0]);
}

void inPlaceGateway(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    mxGetPr(prhs[0])[0] *= 2.0;
    plhs[0] = mxDuplicateArray(prhs[0]);
}

mxArray* leakedByGateway = nullptr;

void leakingGateway(int, mxArray* plhs[], int, const mxArray*[]) {
    leakedByGateway = mxCreateDoubleScalar(0.0);
    plhs[0] = mxCreateDoubleScalar(1.0);
}

void unassignedGateway(int, mxArray* plhs[], int, const mxArray*[]) {
    plhs[0] = mxCreateDoubleScalar(1.0);
}

TEST(StandinHarness, CatchesGatewaysThatBreakOwnershipRules) {
    Array x = standin::row({1, 2, 3});

    standin::CallResult aliased = standin::call(aliasingGateway, 1, {x.get()});
    EXPECT_EQ(aliased.id, "standin:aliasedOutput");
    EXPECT_EQ(standin::realValues(x.get()), (std::vector<double>{1, 2, 3}));  // not destroyed

    EXPECT_TRUE(standin::call(inPlaceGateway, 1, {x.get()}).argsModified);
    EXPECT_EQ(standin::call(leakingGateway, 1, {}).leaked, 1);
    mxDestroyArray(leakedByGateway);
    EXPECT_EQ(standin::call(unassignedGateway, 2, {}).id, "standin:outputNotAssigned");

    // A gateway that destroys an input would free the caller's variable.
    Array y = standin::scalar(1.0);
    EXPECT_EQ(standin::call([](int, mxArray**, int, const mxArray** prhs) {
                  mxDestroyArray(const_cast<mxArray*>(prhs[0]));
              }, 0, {y.get()}).id,
              "standin:destroyedArgument");
}

}  // namespace
