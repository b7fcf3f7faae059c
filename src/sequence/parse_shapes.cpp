// [SHAPES]: each shape's header lines, its stored values, and its
// decompression to the declared length.

#include "shape_decode.h"

#include "sequence_error.h"
#include "sequence_parser.h"

namespace bloch::pulseq::parsing {

// Checks the declared length against the limits, decodes the values readShapes gathered, and files
// the result under its ID. Each check raises at the shape's own line before `define` is reached,
// so a shape that fails to decode is never stored.
void Parser::finishShape(Id id, std::int64_t declared, std::vector<double>& stored, long line)
{
    if (declared < 1)
        failAt("badValue", line, "[SHAPES] shape %lld declares %lld samples, at least 1 is needed",
               static_cast<long long>(id), static_cast<long long>(declared));
    // What earlier shapes have left of the common limit. Since a shape larger than this is
    // refused, the total stays within the limit: with 100 allowed and 90 used, 10 samples pass and
    // 11 do not.
    const Index room = limits_.shapeSamples - shapeSamples_;
    if (static_cast<std::uint64_t>(declared) > room)
        failAt("tooLarge", line, "[SHAPES] shape %lld declares %lld samples; the file's shapes may "
               "hold %zu in all", static_cast<long long>(id), static_cast<long long>(declared),
               static_cast<std::size_t>(limits_.shapeSamples));
    // Must come before decoding, since a few stored values can expand to a very long shape. A
    // first shape of 1,000,000 samples counts as 8 MB on top of the text.
    expectMemory(limits_, file_.name, line,
                 textBytes_ + static_cast<double>(shapeSamples_ + declared) * kShapeSampleBytes,
                 "[SHAPES] the file's text and its shapes, decoded,");
    Shape shape;
    const ShapeDecode result = decodeShape(stored, static_cast<std::size_t>(declared),
                                           shape.samples, stop_);
    if (result == ShapeDecode::BadRun)
        failAt("badShape", line, "[SHAPES] shape %lld: a run of equal values has no whole count "
               "after it", static_cast<long long>(id));
    if (result == ShapeDecode::NotFinite)
        failAt("badShape", line, "[SHAPES] shape %lld sums to values beyond the range of numbers",
               static_cast<long long>(id));
    if (result != ShapeDecode::Ok)
        failAt("shapeLength", line, "[SHAPES] shape %lld decompresses to %s samples, %lld are "
               "declared", static_cast<long long>(id),
               result == ShapeDecode::TooLong ? "more" : "fewer", static_cast<long long>(declared));
    // Counted only once decoding has given exactly the declared length, so the next shape's room
    // and memory sum rest on real samples.
    shapeSamples_ += static_cast<Index>(declared);
    Row row;
    row.line = line;
    row.table = "SHAPES";
    define(file_.shapes, id, std::move(shape), row);
    // The caller's vector serves every shape in turn; left filled, its old values would make the
    // next num_samples line fail.
    stored.clear();
}

// Walks the section line by line, holding one open shape at a time. `declared` is -1 until
// num_samples is read, which is how the order shape_id, num_samples, samples is enforced.
void Parser::readShapes(const Section& s)
{
    bool open = false;
    Id id = 0;
    std::int64_t declared = -1;
    long line = 0;
    std::vector<double> stored;
    // Does nothing when no shape is open, so repeated blank lines, or a blank line before the next
    // shape_id, are harmless.
    auto finish = [&] {
        if (!open)
            return;
        if (declared < 0)
            failAt("badLine", line, "[SHAPES] shape %lld has no num_samples line",
                   static_cast<long long>(id));
        finishShape(id, declared, stored, line);
        open = false;
    };
    for (std::size_t k = s.begin; k < s.end; ++k) {
        const Line& l = lines_[k];
        pacer_.done(1);
        if (isComment(l))
            continue;
        if (l.text.empty()) {
            finish();
            continue;
        }
        std::string_view key, rest;
        splitKey(l.text, key, rest);
        if (key == "shape_id") {
            // A new shape_id also ends the previous shape, so the blank line between them is
            // optional.
            finish();
            Row row;
            row.line = l.number;
            row.table = "SHAPES";
            row.token[0] = rest;
            id = this->id(row, 0);
            open = true;
            declared = -1;
            line = l.number;
        } else if (key == "num_samples") {
            if (!open || declared >= 0 || !stored.empty())
                failAt("badLine", l.number, "[SHAPES] num_samples must follow a shape_id line");
            // A count of 0 gets through here, but is refused at the first sample or, without
            // samples, by finishShape.
            if (!parseInteger(rest, declared) || declared < 0)
                failAt("badNumber", l.number, "[SHAPES] num_samples is '%.*s', not a count",
                       shown(rest), rest.data());
        } else {
            if (!open || declared < 0)
                failAt("badLine", l.number, "[SHAPES] a sample outside a shape (shape_id and "
                       "num_samples come first)");
            double v = 0;
            if (!parseReal(l.text, v))
                failAt("badNumber", l.number, "[SHAPES] shape %lld: sample '%.*s' is not a finite "
                       "number", static_cast<long long>(id), shown(l.text), l.text.data());
            // More stored values than declared samples cannot decode: stop
            // before they fill memory.
            if (stored.size() >= static_cast<std::uint64_t>(declared))
                failAt("shapeLength", line, "[SHAPES] shape %lld stores more values than its %lld "
                       "samples", static_cast<long long>(id), static_cast<long long>(declared));
            stored.push_back(v);
        }
    }
    // The last shape may run to the section's end with no blank line after it.
    finish();
}

}  // namespace bloch::pulseq::parsing
