// The mx API over Octave's own values. An argument is read where Octave holds
// it: a double matrix through its own storage, a scalar as a double, a
// struct's fields through the struct's own cells. A struct this call
// duplicates starts as Octave's copy-on-write copy of the argument, so that
// only the fields a gateway sets (M) are new; an array this call makes keeps
// its values in rows of its own, which become Octave's storage when the
// array is handed back.
//
// Every array of a call lives in that call's arena until the call ends, so that a pointer handed out stays valid however the gateway
// orders its destroys; destroying an array releases what it holds at once.

#include <octave/oct.h>

#include <octave/Cell.h>
#include <octave/interpreter.h>
#include <octave/oct-map.h>
#include <octave/ov-re-mat.h>
#include <octave/pager.h>
#include <octave/quit.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#define NATIVE_MX_ARRAY mxArray_tag
#include "mex.h"
#include "native_call.h"
#include "native_struct.h"

namespace {

enum class Kind { Value, Numeric, Struct };

// Rows of doubles from std::allocator, the allocator Octave's arrays free
// their storage with, so that a row can become an array's storage as it is.
double* allocateRow(std::size_t n, bool zero)
{
    double* row = std::allocator<double>().allocate(n > 0 ? n : 1);
    if (zero)
        std::fill(row, row + n, 0.0);
    return row;
}

void freeRow(double*& row, std::size_t n)
{
    if (row != nullptr)
        std::allocator<double>().deallocate(row, n > 0 ? n : 1);
    row = nullptr;
}

// What reading a value's data or fields keeps alive.
struct Held {
    NDArray real;  // a double value Octave does not hold as a matrix (a range)
    std::vector<double> re, im;  // a complex value's parts, as two rows
    boolNDArray logicals;
    charNDArray chars;
    Cell cell;
    bool haveCell = false;
    std::string className;
};

// A struct's fields, element-major: slot e * fields + f. The slots are made
// when an element's field is first asked for: a struct read or written a
// whole field at a time (native_columns.cpp) never needs them.
struct Fields {
    octave_map map;
    std::vector<std::string> names;
    std::vector<mxArray_tag*> kids;
    std::vector<char> set;  // slots given a new value by this call
    std::vector<char> fieldSet;  // fields with a slot set
    // Columns that a whole new one replaced; values handed out from them
    // point into them.
    std::vector<Cell> replaced;

    void start(const std::vector<std::string>& fieldNames)
    {
        names = fieldNames;
        fieldSet.assign(names.size(), 0);
    }

    void makeSlots()
    {
        if (kids.empty()) {
            kids.assign(static_cast<std::size_t>(map.numel()) * names.size(), nullptr);
            set.assign(kids.size(), 0);
        }
    }
};

// An array's sizes, held in place for up to four dimensions.
class Sizes {
public:
    void resize(std::size_t n)
    {
        n_ = n;
        if (n > kInline)
            more_.reset(new mwSize[n]);
    }
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    mwSize* data() { return n_ > kInline ? more_.get() : inline_; }
    const mwSize* data() const { return n_ > kInline ? more_.get() : inline_; }
    mwSize operator[](std::size_t d) const { return data()[d]; }

private:
    static constexpr std::size_t kInline = 4;
    mwSize inline_[kInline];
    std::unique_ptr<mwSize[]> more_;
    std::size_t n_ = 0;
};

// What an array needs beyond its value, made on first need so that the many
// small fields of a struct array stay small: its sizes, what reading its
// data keeps alive, and a made array's rows.
struct Extra {
    Sizes dims;
    std::unique_ptr<Held> held;
    octave_value own;  // a value made here (a string, a struct copy)

    // A double array made here: real and imaginary rows.
    bool complex = false;
    std::size_t n = 0;
    double* re = nullptr;
    double* im = nullptr;

    ~Extra()
    {
        freeRow(re, n);
        freeRow(im, n);
    }
};

}  // namespace

struct mxArray_tag {
    Kind kind = Kind::Value;
    // What the accessors ask of a value, learnt with one visit to it (a
    // struct array's fields are many small values spread over memory).
    bool known = false;
    int classId = -1;  // its mxClassID
    bool sparse = false;
    bool complex = false;
    std::size_t numel = 0;
    const double* data = nullptr;  // a full real double's values, in place
    // Kind::Value: an Octave value where it stands (an argument, a field of
    // an argument's struct, an element of its cell), which outlives the
    // call, or one made here and kept in the Extra.
    const octave_value* value = nullptr;
    // A matrix's sizes, once asked (ndims 0: not yet, more than 2: in the Extra).
    int ndims = 0;
    mwSize dims2[2] = {0, 0};
    // Kind::Struct, and a Value that is a struct once its fields are read.
    std::unique_ptr<Fields> fields;
    // A Value whose data this call read, or a copy it made of one: Octave's
    // MEX interface converts such an array into its own form and back, and
    // so hands it back narrowed (narrowed below); this form does the same.
    bool narrows = false;
    std::unique_ptr<Extra> x;
};

namespace native {

// Every array one call reads or makes, kept until the call ends.
class Arena {
public:
    explicit Arena(const char* function);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    mxArray_tag* make();
    mxArray_tag* argument(const octave_value& v);
    // The value a result slot stands for; its rows become Octave's.
    octave_value result(mxArray_tag* a);

    const char* function() const;

private:
    const char* function_;
    Arena* previous_;  // a call of the same extension that this one runs inside
    // In blocks, so that the many small arrays of a struct's fields cost
    // few allocations; a block never moves.
    static constexpr std::size_t kBlock = 1024;
    std::vector<std::unique_ptr<mxArray_tag[]>> blocks_;
    std::size_t used_ = kBlock;
};

namespace {

Arena* current = nullptr;

Arena& arena()
{
    if (current == nullptr)
        throw std::logic_error("native host: mx call outside a gateway call");
    return *current;
}

mxArray_tag* newArray(Kind kind)
{
    mxArray_tag* a = arena().make();
    a->kind = kind;
    return a;
}

// An array that reads v where it stands; v must outlive the call.
mxArray_tag* valueArray(const octave_value& v)
{
    mxArray_tag* a = newArray(Kind::Value);
    a->value = &v;
    return a;
}

mxArray_tag* ownValueArray(const octave_value& v);

Extra& extra(const mxArray_tag* a)
{
    auto* m = const_cast<mxArray_tag*>(a);
    if (!m->x)
        m->x.reset(new Extra);
    return *m->x;
}

mxClassID classOf(const std::string& name);

// The facts of a value, learnt once.
const mxArray_tag& learnt(const mxArray_tag* a)
{
    auto* m = const_cast<mxArray_tag*>(a);
    if (m->known)
        return *m;
    const octave_value& v = *m->value;
    m->classId = classIdOf(v);
    const bool isDouble = m->classId == mxDOUBLE_CLASS;
    m->sparse = v.issparse();
    m->complex = v.iscomplex();
    m->numel = static_cast<std::size_t>(v.numel());
    // A real double scalar or matrix is read where Octave holds it.
    if (isDouble && !m->sparse && !m->complex && !v.is_range())
        m->data = static_cast<const double*>(v.mex_get_data(mxDOUBLE_CLASS, mxREAL));
    m->known = true;
    return *m;
}

mxArray_tag* ownValueArray(const octave_value& v)
{
    mxArray_tag* a = newArray(Kind::Value);
    Extra& x = extra(a);
    x.own = v;
    a->value = &x.own;
    return a;
}

Held& held(const mxArray_tag* a)
{
    Extra& x = extra(a);
    if (!x.held)
        x.held.reset(new Held);
    return *x.held;
}

mxArray_tag* numericArray(const mwSize* dims, std::size_t ndim, bool complex, bool zero)
{
    std::size_t n = 1;
    for (std::size_t d = 0; d < ndim; ++d)
        n *= static_cast<std::size_t>(dims[d]);
    mxArray_tag* a = newArray(Kind::Numeric);
    Extra& x = extra(a);
    x.dims.resize(ndim);
    std::copy(dims, dims + ndim, x.dims.data());
    x.complex = complex;
    x.n = n;
    x.re = allocateRow(n, zero);
    if (complex)
        x.im = allocateRow(n, zero);
    return a;
}

dim_vector dimVector(const Sizes& dims)
{
    dim_vector dv;
    dv.resize(static_cast<int>(std::max<std::size_t>(dims.size(), 2)));
    for (std::size_t d = 0; d < std::max<std::size_t>(dims.size(), 2); ++d)
        dv(static_cast<int>(d)) = d < dims.size() ? static_cast<octave_idx_type>(dims[d]) : 1;
    return dv;
}

// An array's sizes: a matrix's in place, more dimensions in the Extra. A
// scalar's are known without asking Octave, which would allocate them.
const mwSize* dimsOf(const mxArray_tag* a, int& ndims)
{
    auto* m = const_cast<mxArray_tag*>(a);
    if (m->kind == Kind::Numeric) {
        ndims = static_cast<int>(m->x->dims.size());
        return m->x->dims.data();
    }
    if (m->ndims == 0) {
        if (m->kind == Kind::Value && m->value->ndims() == 2 && m->value->numel() == 1) {
            m->ndims = 2;
            m->dims2[0] = m->dims2[1] = 1;
        }
        else {
            const dim_vector dv =
                m->kind == Kind::Struct ? m->fields->map.dims() : m->value->dims();
            m->ndims = dv.ndims();
            mwSize* to = m->dims2;
            if (m->ndims > 2) {
                extra(a).dims.resize(static_cast<std::size_t>(m->ndims));
                to = m->x->dims.data();
            }
            for (int d = 0; d < dv.ndims(); ++d)
                to[d] = static_cast<mwSize>(dv(d));
        }
    }
    ndims = m->ndims;
    return m->ndims > 2 ? m->x->dims.data() : m->dims2;
}

// The fields of a struct value (shared with it) or of a struct made here.
Fields* fieldsOf(const mxArray_tag* a)
{
    auto* m = const_cast<mxArray_tag*>(a);
    if (m->fields)
        return m->fields.get();
    if (m->kind != Kind::Value || !m->value->isstruct())
        return nullptr;
    m->fields.reset(new Fields);
    m->fields->map = m->value->map_value();
    const string_vector keys = m->fields->map.keys();
    std::vector<std::string> names;
    for (octave_idx_type f = 0; f < keys.numel(); ++f)
        names.push_back(keys(f));
    m->fields->start(names);
    return m->fields.get();
}

mxClassID classOf(const std::string& name)
{
    static const struct {
        const char* name;
        mxClassID id;
    } known[] = {{"double", mxDOUBLE_CLASS},   {"single", mxSINGLE_CLASS},
                 {"logical", mxLOGICAL_CLASS}, {"char", mxCHAR_CLASS},
                 {"cell", mxCELL_CLASS},       {"struct", mxSTRUCT_CLASS},
                 {"int8", mxINT8_CLASS},       {"uint8", mxUINT8_CLASS},
                 {"int16", mxINT16_CLASS},     {"uint16", mxUINT16_CLASS},
                 {"int32", mxINT32_CLASS},     {"uint32", mxUINT32_CLASS},
                 {"int64", mxINT64_CLASS},     {"uint64", mxUINT64_CLASS},
                 {"function_handle", mxFUNCTION_CLASS}};
    for (const auto& k : known)
        if (name == k.name)
            return k.id;
    return mxUNKNOWN_CLASS;
}

// A complex value's parts, split once into two rows.
void splitParts(const mxArray_tag* a)
{
    Held& h = held(a);
    if (!h.re.empty() || a->value->numel() == 0)
        return;
    const ComplexNDArray z = a->value->complex_array_value();
    const octave_idx_type n = z.numel();
    h.re.resize(n);
    h.im.resize(n);
    const Complex* p = z.data();
    for (octave_idx_type k = 0; k < n; ++k) {
        h.re[k] = p[k].real();
        h.im[k] = p[k].imag();
    }
}

octave_value valueOf(mxArray_tag* a, bool consume);

// A value as Octave's MEX interface hands back an array converted into its
// own form: complex with every imaginary part 0 as real, a double-quoted
// string as a single-quoted one; the same values.
octave_value narrowed(const octave_value& v)
{
    if (v.is_dq_string())
        return octave_value(v.char_array_value(), '\'');
    if (!v.iscomplex())
        return v;
    octave_value real = v;
    real.maybe_mutate();
    return real;
}

// Sets every slot this call gave a new value, or read the data of, into the
// struct's map.
octave_map structOf(mxArray_tag* a, bool consume)
{
    Fields& s = *a->fields;
    octave_map map = s.map;
    const std::size_t nf = s.names.size();
    for (std::size_t slot = 0; slot < s.kids.size(); ++slot) {
        mxArray_tag* kid = s.kids[slot];
        if (kid == nullptr)
            continue;
        Cell& column = map.contents(static_cast<octave_idx_type>(slot % nf));
        const octave_idx_type e = static_cast<octave_idx_type>(slot / nf);
        if (s.set[slot]) {
            column(e) = valueOf(kid, consume);
        } else if (kid->narrows && kid->kind == Kind::Value &&
                   (kid->value->iscomplex() || kid->value->is_dq_string())) {
            // Only where narrowing changes the value's form is the column
            // (shared with the argument) written.
            const octave_value v = narrowed(*kid->value);
            if (v.iscomplex() != kid->value->iscomplex() ||
                v.is_dq_string() != kid->value->is_dq_string())
                column(e) = v;
        }
    }
    return map;
}

// The Octave value an array stands for. Consumed, a made array's rows become
// the value's storage without a copy (complex values are interleaved, as
// Octave keeps them).
octave_value valueOf(mxArray_tag* a, bool consume)
{
    switch (a->kind) {
    case Kind::Value:
        return a->narrows ? narrowed(*a->value) : *a->value;
    case Kind::Struct:
        return octave_value(structOf(a, consume));
    case Kind::Numeric:
        break;
    }
    Extra& x = *a->x;
    const dim_vector dv = dimVector(x.dims);
    if (x.complex) {
        ComplexNDArray z(dv);
        Complex* p = z.fortran_vec();
        for (std::size_t k = 0; k < x.n; ++k)
            p[k] = Complex(x.re[k], x.im[k]);
        return octave_value(z);
    }
    if (!consume) {
        NDArray copy(dv);
        std::copy(x.re, x.re + x.n, copy.fortran_vec());
        return octave_value(copy);
    }
    double* storage = x.re;
    x.re = nullptr;
    const NDArray values(Array<double>(storage, dv));
    // Octave narrows only a 1 x 1 array (to a scalar); any other is handed
    // over as the matrix it is, without asking.
    if (x.n == 1)
        return octave_value(values);
    return octave_value(new octave_matrix(values));
}

void release(mxArray_tag* a)
{
    if (a == nullptr)
        return;
    a->x.reset();
    if (a->fields) {
        for (mxArray_tag* kid : a->fields->kids)
            release(kid);
        a->fields.reset();
    }
}

std::string formatted(const char* fmt, va_list args)
{
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(&text[0], text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

}  // namespace

Arena::Arena(const char* function) : function_(function), previous_(current)
{
    current = this;
}

Arena::~Arena()
{
    blocks_.clear();
    current = previous_;
}

mxArray_tag* Arena::make()
{
    if (used_ == kBlock) {
        blocks_.emplace_back(new mxArray_tag[kBlock]);
        used_ = 0;
    }
    return &blocks_.back()[used_++];
}

mxArray_tag* Arena::argument(const octave_value& v)
{
    return valueArray(v);
}

octave_value Arena::result(mxArray_tag* a)
{
    return valueOf(a, true);
}

const char* Arena::function() const
{
    return function_;
}

const Cell* fieldColumn(const mxArray_tag* a, int field)
{
    const Fields* s = fieldsOf(a);
    if (s == nullptr || field < 0 || field >= static_cast<int>(s->names.size()) ||
        s->fieldSet[static_cast<std::size_t>(field)])
        return nullptr;
    return &s->map.contents(static_cast<octave_idx_type>(field));
}

bool replaceFieldColumn(mxArray_tag* a, int field, const Cell& values)
{
    Fields* s = a->kind == Kind::Struct ? a->fields.get() : nullptr;
    if (s == nullptr || field < 0 || field >= static_cast<int>(s->names.size()) ||
        s->fieldSet[static_cast<std::size_t>(field)] || values.dims() != s->map.dims())
        return false;
    Cell& column = s->map.contents(static_cast<octave_idx_type>(field));
    s->replaced.push_back(column);
    column = values;
    // Values asked for before are the old ones; the next asking reads the new.
    if (!s->kids.empty())
        for (std::size_t slot = static_cast<std::size_t>(field); slot < s->kids.size();
             slot += s->names.size())
            s->kids[slot] = nullptr;
    return true;
}

mxClassID classIdOf(const octave_value& v)
{
    return v.is_double_type() ? mxDOUBLE_CLASS : classOf(v.class_name());
}

octave_value_list callGateway(const char* function, const octave_value_list& args, int nargout)
{
    Arena arena(function);
    const int nrhs = args.length();
    std::vector<const mxArray_tag*> prhs(static_cast<std::size_t>(nrhs));
    for (int k = 0; k < nrhs; ++k)
        prhs[k] = arena.argument(args(k));
    // The host gives max(nargout, 1) result slots.
    std::vector<mxArray_tag*> plhs(static_cast<std::size_t>(std::max(nargout, 1)), nullptr);
    mexFunction(nargout, plhs.data(), nrhs, prhs.data());
    octave_value_list out;
    for (std::size_t k = 0; k < plhs.size() && plhs[k] != nullptr; ++k)
        out(static_cast<octave_idx_type>(k)) = arena.result(plhs[k]);
    return out;
}

}  // namespace native

using native::dimsOf;
using native::fieldsOf;
using native::held;

extern "C" {

std::size_t mxGetNumberOfElements(const mxArray_tag* a)
{
    if (a->kind == Kind::Numeric)
        return a->x->n;
    if (a->kind == Kind::Struct)
        return static_cast<std::size_t>(a->fields->map.numel());
    return native::learnt(a).numel;
}

mwSize mxGetNumberOfDimensions(const mxArray_tag* a)
{
    int ndims;
    dimsOf(a, ndims);
    return static_cast<mwSize>(ndims);
}

const mwSize* mxGetDimensions(const mxArray_tag* a)
{
    int ndims;
    return dimsOf(a, ndims);
}

std::size_t mxGetM(const mxArray_tag* a)
{
    int ndims;
    return static_cast<std::size_t>(dimsOf(a, ndims)[0]);
}

std::size_t mxGetN(const mxArray_tag* a)
{
    int ndims;
    const mwSize* dims = dimsOf(a, ndims);
    std::size_t n = 1;
    for (int d = 1; d < ndims; ++d)
        n *= static_cast<std::size_t>(dims[d]);
    return n;
}

const char* mxGetClassName(const mxArray_tag* a)
{
    if (a->kind == Kind::Numeric)
        return "double";
    if (a->kind == Kind::Struct)
        return "struct";
    Held& h = held(a);
    if (h.className.empty())
        h.className = a->value->class_name();
    return h.className.c_str();
}

mxClassID mxGetClassID(const mxArray_tag* a)
{
    if (a->kind == Kind::Numeric)
        return mxDOUBLE_CLASS;
    if (a->kind == Kind::Struct)
        return mxSTRUCT_CLASS;
    return static_cast<mxClassID>(native::learnt(a).classId);
}

bool mxIsDouble(const mxArray_tag* a)
{
    return mxGetClassID(a) == mxDOUBLE_CLASS;
}

bool mxIsComplex(const mxArray_tag* a)
{
    if (a->kind == Kind::Numeric)
        return a->x->complex;
    return a->kind == Kind::Value && native::learnt(a).complex;
}

bool mxIsStruct(const mxArray_tag* a)
{
    return a->kind == Kind::Struct || (a->kind == Kind::Value && a->value->isstruct());
}

bool mxIsCell(const mxArray_tag* a)
{
    return a->kind == Kind::Value && a->value->iscell();
}

bool mxIsChar(const mxArray_tag* a)
{
    return a->kind == Kind::Value && a->value->is_string();
}

bool mxIsLogical(const mxArray_tag* a)
{
    return a->kind == Kind::Value && a->value->islogical();
}

bool mxIsSparse(const mxArray_tag* a)
{
    return a->kind == Kind::Value && native::learnt(a).sparse;
}

bool mxIsEmpty(const mxArray_tag* a)
{
    return mxGetNumberOfElements(a) == 0;
}

double* mxGetPr(const mxArray_tag* a)
{
    if (a->kind == Kind::Numeric)
        return a->x->re;
    if (a->kind != Kind::Value)
        return nullptr;
    const mxArray_tag& facts = native::learnt(a);
    const_cast<mxArray_tag*>(a)->narrows = true;
    if (facts.data != nullptr)
        return const_cast<double*>(facts.data);
    if (facts.classId != mxDOUBLE_CLASS || facts.sparse)
        return nullptr;
    if (facts.complex) {
        native::splitParts(a);
        return a->x->held->re.data();
    }
    Held& h = held(a);
    if (h.real.numel() != a->value->numel())
        h.real = a->value->array_value();
    return const_cast<double*>(h.real.data());
}

double* mxGetPi(const mxArray_tag* a)
{
    if (a->kind == Kind::Numeric)
        return a->x->im;
    if (a->kind != Kind::Value)
        return nullptr;
    const mxArray_tag& facts = native::learnt(a);
    const_cast<mxArray_tag*>(a)->narrows = true;
    if (facts.classId != mxDOUBLE_CLASS || facts.sparse || !facts.complex)
        return nullptr;
    native::splitParts(a);
    return a->x->held->im.data();
}

mxLogical* mxGetLogicals(const mxArray_tag* a)
{
    if (a->kind != Kind::Value || !a->value->islogical())
        return nullptr;
    Held& h = held(a);
    h.logicals = a->value->bool_array_value();
    static_assert(sizeof(bool) == sizeof(mxLogical), "logicals are read in place");
    return reinterpret_cast<mxLogical*>(const_cast<bool*>(h.logicals.data()));
}

mxChar* mxGetChars(const mxArray_tag* a)
{
    if (a->kind != Kind::Value || !a->value->is_string())
        return nullptr;
    const_cast<mxArray_tag*>(a)->narrows = true;
    Held& h = held(a);
    h.chars = a->value->char_array_value();
    return const_cast<mxChar*>(h.chars.data());
}

double mxGetScalar(const mxArray_tag* a)
{
    if (a->kind == Kind::Numeric)
        return a->x->n > 0 ? a->x->re[0] : 0.0;
    if (a->kind != Kind::Value)
        return 0.0;
    const mxArray_tag& facts = native::learnt(a);
    if (facts.data != nullptr)
        return facts.numel > 0 ? facts.data[0] : 0.0;
    if (facts.numel == 0 || a->value->isstruct() || a->value->iscell())
        return 0.0;
    const octave_value first = a->value->fast_elem_extract(0);
    if (first.is_defined())
        return first.iscomplex() ? first.complex_value().real() : first.double_value(true);
    return a->value->iscomplex() ? a->value->complex_array_value()(0).real()
                                : a->value->array_value(true)(0);
}

int mxGetString(const mxArray_tag* a, char* buf, mwSize buflen)
{
    if (buflen <= 0)
        return 1;
    buf[0] = '\0';
    if (a->kind != Kind::Value || !a->value->is_string())
        return 1;
    const charNDArray chars = a->value->char_array_value();
    const std::size_t n = static_cast<std::size_t>(chars.numel());
    const std::size_t copied = std::min(n, static_cast<std::size_t>(buflen) - 1);
    std::copy(chars.data(), chars.data() + copied, buf);
    buf[copied] = '\0';
    return copied < n ? 1 : 0;
}

mwIndex mxCalcSingleSubscript(const mxArray_tag* a, mwSize nsubs, const mwIndex* subs)
{
    int ndims;
    const mwSize* dims = dimsOf(a, ndims);
    mwIndex index = 0, stride = 1;
    for (mwSize d = 0; d < nsubs; ++d) {
        index += subs[d] * stride;
        stride *= d < static_cast<mwSize>(ndims) ? dims[d] : 1;
    }
    return index;
}

int mxGetNumberOfFields(const mxArray_tag* a)
{
    const Fields* s = fieldsOf(a);
    return s ? static_cast<int>(s->names.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray_tag* a, int f)
{
    const Fields* s = fieldsOf(a);
    if (s == nullptr || f < 0 || f >= static_cast<int>(s->names.size()))
        return nullptr;
    return s->names[f].c_str();
}

int mxGetFieldNumber(const mxArray_tag* a, const char* name)
{
    const Fields* s = fieldsOf(a);
    if (s == nullptr)
        return -1;
    for (std::size_t f = 0; f < s->names.size(); ++f)
        if (s->names[f] == name)
            return static_cast<int>(f);
    return -1;
}

mxArray_tag* mxGetFieldByNumber(const mxArray_tag* a, mwIndex e, int f)
{
    Fields* s = fieldsOf(a);
    const int nf = s ? static_cast<int>(s->names.size()) : 0;
    if (s == nullptr || f < 0 || f >= nf || e < 0 ||
        e >= static_cast<mwIndex>(s->map.numel()))
        return nullptr;
    s->makeSlots();
    const std::size_t slot = static_cast<std::size_t>(e) * nf + f;
    if (s->kids[slot] == nullptr && !s->set[slot])
        s->kids[slot] = native::valueArray(s->map.contents(f).xelem(e));
    return s->kids[slot];
}

mxArray_tag* mxGetField(const mxArray_tag* a, mwIndex e, const char* name)
{
    const int f = mxGetFieldNumber(a, name);
    return f < 0 ? nullptr : mxGetFieldByNumber(a, e, f);
}

void mxSetFieldByNumber(mxArray_tag* a, mwIndex e, int f, mxArray_tag* value)
{
    Fields* s = a->kind == Kind::Struct ? a->fields.get() : nullptr;
    const int nf = s ? static_cast<int>(s->names.size()) : 0;
    if (s == nullptr || f < 0 || f >= nf || e < 0 ||
        e >= static_cast<mwIndex>(s->map.numel()))
        throw std::logic_error("native host: field set outside a struct made by this call");
    s->makeSlots();
    const std::size_t slot = static_cast<std::size_t>(e) * nf + f;
    s->kids[slot] = value;
    s->set[slot] = 1;
    s->fieldSet[f] = 1;
}

void mxSetField(mxArray_tag* a, mwIndex e, const char* name, mxArray_tag* value)
{
    mxSetFieldByNumber(a, e, mxGetFieldNumber(a, name), value);
}

mxArray_tag* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** names)
{
    mxArray_tag* a = native::newArray(Kind::Struct);
    a->fields.reset(new Fields);
    const dim_vector dv(static_cast<octave_idx_type>(m), static_cast<octave_idx_type>(n));
    a->fields->map = octave_map(dv);
    std::vector<std::string> fieldNames;
    for (int f = 0; f < nfields; ++f) {
        a->fields->map.setfield(names[f], Cell(dv));
        fieldNames.push_back(names[f]);
    }
    a->fields->start(fieldNames);
    return a;
}

mxArray_tag* mxGetCell(const mxArray_tag* a, mwIndex index)
{
    if (a->kind != Kind::Value || !a->value->iscell() || index < 0 ||
        index >= static_cast<mwIndex>(a->value->numel()))
        return nullptr;
    Held& h = held(a);
    if (!h.haveCell) {
        h.cell = a->value->cell_value();
        h.haveCell = true;
    }
    return native::valueArray(h.cell.xelem(static_cast<octave_idx_type>(index)));
}

mxArray_tag* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                                  mxComplexity complexity)
{
    if (classid != mxDOUBLE_CLASS)
        throw std::logic_error("native host: only double arrays are made");
    return native::numericArray(dims, static_cast<std::size_t>(ndim), complexity == mxCOMPLEX,
                                true);
}

mxArray_tag* mxCreateUninitNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                                        mxComplexity complexity)
{
    if (classid != mxDOUBLE_CLASS)
        throw std::logic_error("native host: only double arrays are made");
    return native::numericArray(dims, static_cast<std::size_t>(ndim), complexity == mxCOMPLEX,
                                false);
}

mxArray_tag* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity)
{
    const mwSize dims[2] = {m, n};
    return native::numericArray(dims, 2, complexity == mxCOMPLEX, true);
}

mxArray_tag* mxCreateDoubleScalar(double value)
{
    const mwSize dims[2] = {1, 1};
    mxArray_tag* a = native::numericArray(dims, 2, false, false);
    a->x->re[0] = value;
    return a;
}

mxArray_tag* mxCreateString(const char* str)
{
    return native::ownValueArray(octave_value(str));
}

mxArray_tag* mxDuplicateArray(const mxArray_tag* a)
{
    switch (a->kind) {
    case Kind::Numeric: {
        const Extra& x = *a->x;
        mxArray_tag* copy = native::numericArray(x.dims.data(), x.dims.size(), x.complex, false);
        std::copy(x.re, x.re + x.n, copy->x->re);
        if (x.complex)
            std::copy(x.im, x.im + x.n, copy->x->im);
        return copy;
    }
    case Kind::Struct:
        return native::ownValueArray(
            octave_value(native::structOf(const_cast<mxArray_tag*>(a), false)));
    case Kind::Value:
        break;
    }
    // Octave's own copy of an old-style class object into the mx layer
    // fails; a copy here fails alike, so both forms report such a value the
    // same way.
    if (a->value->isobject() && !a->value->is_classdef_object())
        throw std::runtime_error("octave_class::as_mxArray (): wrong type argument 'class'");
    if (!a->value->isstruct()) {
        mxArray_tag* copy = a->x && a->value == &a->x->own ? native::ownValueArray(*a->value)
                                                           : native::valueArray(*a->value);
        copy->narrows = true;
        return copy;
    }
    mxArray_tag* copy = native::newArray(Kind::Struct);
    copy->fields.reset(new Fields);
    const Fields& from = *fieldsOf(a);
    copy->fields->map = from.map;
    copy->fields->start(from.names);
    return copy;
}

void mxDestroyArray(mxArray_tag* a)
{
    native::release(a);
}

int mexPrintf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = native::formatted(fmt, args);
    va_end(args);
    octave_stdout << text;
    return static_cast<int>(text.size());
}

void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = native::formatted(fmt, args);
    va_end(args);
    // As Octave's MEX layer does: "Function: message".
    error_with_id(id, "%s: %s", native::arena().function(), text.c_str());
}

void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = native::formatted(fmt, args);
    va_end(args);
    warning_with_id(id, "%s: %s", native::arena().function(), text.c_str());
}

int mexEvalString(const char* command)
{
    octave::interpreter* interp = octave::interpreter::the_interpreter();
    if (interp == nullptr)
        return 1;
    int status = 0;
    try {
        interp->eval_string(std::string(command), false, status, 0);
    } catch (const octave::execution_exception&) {
        interp->recover_from_exception();
        return 1;
    }
    return status == 0 ? 0 : 1;
}

}  // extern "C"
