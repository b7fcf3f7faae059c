// EchoShape through the stand-in host: the printed text and the deep copy.

#include <gtest/gtest.h>

#include "harness.h"

STANDIN_GATEWAY(EchoShape);

namespace {

struct ShapeCase {
    std::vector<mwSize> dims;
    const char* printed;
};

}  // namespace

TEST(EchoShape, PrintsDimensionsAndReturnsAnEqualCopy)
{
    const ShapeCase cases[] = {
        {{3, 4}, "numDimensions = 2 \nnumElements[0] = 3 \nnumElements[1] = 4 \n"},
        {{2, 3, 4},
         "numDimensions = 3 \nnumElements[0] = 2 \nnumElements[1] = 3 \nnumElements[2] = 4 \n"},
        {{1, 1}, "numDimensions = 2 \nnumElements[0] = 1 \nnumElements[1] = 1 \n"},
        {{0, 5}, "numDimensions = 2 \nnumElements[0] = 0 \nnumElements[1] = 5 \n"},
    };
    for (const ShapeCase& c : cases) {
        std::vector<double> re, im;
        mwSize n = 1;
        for (mwSize d : c.dims)
            n *= d;
        // For 0 x 5 the product n is 0, so this loop adds nothing and the array is built from
        // empty parts. Otherwise the two parts follow different ramps, so swapping them would
        // show: at k = 1 the element is -2.5 - 1i.
        for (mwSize k = 0; k < n; ++k) {
            re.push_back(0.5 * k - 3.0);
            im.push_back(-1.0 * k);
        }
        const standin::Array a = standin::complexArray(c.dims, re, im);
        const standin::CallResult out = standin::call(mexFunction_EchoShape, 1, {a.get()});
        ASSERT_TRUE(out.ok()) << out.message;
        EXPECT_EQ(out.printed, c.printed);
        EXPECT_TRUE(standin::deepEqual(out.results[0], a.get()));
    }
}

TEST(EchoShape, CopiesStructAndCellArraysDeeply)
{
    standin::Array s = standin::structArray({"a", "b"}, 2);
    // Only field a of element 0 and field b of element 1 are set; the other two stay unset and
    // must compare equal too.
    standin::setField(s.get(), 0, "a", standin::complexArray({1, 2}, {1, 2}, {3, 4}));
    standin::setField(s.get(), 1, "b", standin::text("spin"));
    standin::Array c = standin::cellMatrix(1, 2);
    standin::setCell(c.get(), 0, standin::row({5, 6, 7}));
    // The cell takes a duplicate, since s keeps its own array and is passed as an argument itself.
    standin::setCell(c.get(), 1, standin::Array(mxDuplicateArray(s.get())));
    for (const mxArray* a : {static_cast<const mxArray*>(s.get()), static_cast<const mxArray*>(c.get())}) {
        // Zero outputs are requested here, yet a first result is still expected.
        standin::CallResult out = standin::call(mexFunction_EchoShape, 0, {a});
        ASSERT_TRUE(out.ok()) << out.message;
        EXPECT_TRUE(standin::deepEqual(out.results[0], a));
        // Changing the copy must leave the argument as it was.
        const standin::Array before(mxDuplicateArray(a));
        standin::Array copy = out.take(0);
        // Picks a nested numeric array, {5, 6, 7} or field a, because a copy of the outer
        // container alone would still share it.
        mxArray* inner = mxIsCell(copy.get()) ? mxGetCell(copy.get(), 0) : mxGetField(copy.get(), 0, "a");
        mxGetPr(inner)[0] = 99.0;
        EXPECT_TRUE(standin::deepEqual(a, before.get()));
    }
}

TEST(EchoShape, RejectsACallWithoutArgument)
{
    const standin::CallResult out = standin::call(mexFunction_EchoShape, 1, {});
    EXPECT_EQ(out.id, "EchoShape:nargin");
    EXPECT_EQ(out.leaked, 0);
}
