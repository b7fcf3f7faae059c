#pragma once

// A host-free description of a struct result: named fields holding a real
// row, a text or a nested struct (or an empty struct array of its fields).
// Kernels that produce records of mixed content (a sequence's timing, its
// definitions) build one of these, and the host layer turns it into the
// host's struct in one place.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bloch {

struct NamedFields;

struct NamedValue {
    enum class Kind { Row, Text, Fields };
    Kind kind = Kind::Row;
    std::vector<double> row;
    std::size_t rows = 1;  // a Row kind of more rows: `row` holds them column by column
    std::string text;
    std::vector<NamedFields> nested;  // one element for Kind::Fields
    bool noElements = false;          // Kind::Fields: a 0 x 0 struct of those fields
};

struct NamedFields {
    std::vector<std::pair<std::string, NamedValue>> fields;

    // Each adds a field, or replaces the value of a field of the same name.
    void row(const std::string& name, std::vector<double> values);
    void scalar(const std::string& name, double value) { row(name, {value}); }
    // A matrix of `rows` rows, its values column by column.
    void matrix(const std::string& name, std::size_t rows, std::vector<double> values);
    void text(const std::string& name, std::string value);
    void nest(const std::string& name, NamedFields value);
    // A 0 x 0 struct array with the fields of `names` (their values unused).
    void emptyNest(const std::string& name, NamedFields names);

private:
    NamedValue& slot(const std::string& name);
    std::unordered_map<std::string, std::size_t> position_;  // name -> index in `fields`
};

inline NamedValue& NamedFields::slot(const std::string& name)
{
    // Found through the index: a file may give a struct thousands of fields.
    const auto [where, fresh] = position_.emplace(name, fields.size());
    if (fresh) {
        fields.emplace_back(name, NamedValue());
        return fields.back().second;
    }
    NamedValue& v = fields[where->second].second;
    v = NamedValue();
    return v;
}

inline void NamedFields::row(const std::string& name, std::vector<double> values)
{
    NamedValue& v = slot(name);
    v.row = std::move(values);
}

inline void NamedFields::matrix(const std::string& name, std::size_t rows,
                                std::vector<double> values)
{
    NamedValue& v = slot(name);
    v.row = std::move(values);
    v.rows = rows;
}

inline void NamedFields::text(const std::string& name, std::string value)
{
    NamedValue& v = slot(name);
    v.kind = NamedValue::Kind::Text;
    v.text = std::move(value);
}

inline void NamedFields::nest(const std::string& name, NamedFields value)
{
    NamedValue& v = slot(name);
    v.kind = NamedValue::Kind::Fields;
    v.nested.push_back(std::move(value));
}

inline void NamedFields::emptyNest(const std::string& name, NamedFields names)
{
    nest(name, std::move(names));
    fields[position_.at(name)].second.noElements = true;
}

}  // namespace bloch
