// RecordWriter: writes the repository's records as JSON text as it goes,
// compact for the frontend or in the data file's indented layout.
//
// Strings and floats go through the shared JSON writing rules (only what
// JSON needs is escaped, non-ASCII raw, invalid UTF-8 replaced; shortest
// round-trip floats, non-finite ones as null); this class adds only the
// layout: two spaces per level, one member or element per line, ": " after
// a key, empty containers as {} and [], no line break at the end. Streaming
// keeps a commit's serialisation small next to its device flush. One
// thread uses a writer; writing cannot fail.
#pragma once

#include "core/json_variants.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The name of a member: a literal of printable ASCII other than the
// quotation mark and the reverse solidus, which JSON writes as it is. The
// check runs when the program is compiled (a name that fails it is not a
// constant expression), so the writer copies names without looking at them.
class MemberName {
public:
    template<std::size_t N>
    consteval MemberName(char const (&name)[N])
        : MemberName(std::string_view(name, N - 1))
    {
    }

    // A key of a record's field list, which is a constant as well.
    consteval explicit MemberName(std::string_view name)
        : m_text(name)
    {
        for (char c : m_text) {
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
                throw "a member name must need no escaping";
        }
    }

    std::string_view text() const { return m_text; }

private:
    std::string_view m_text;
};

class RecordWriter {
public:
    enum class Layout : std::uint8_t {
        Compact,
        Indented,
    };

    // Writes into `buffer` after clearing it, so that a caller writing
    // often can hand the same memory back each time.
    explicit RecordWriter(Layout layout, std::string buffer = {})
        : m_layout(layout)
        , m_out(std::move(buffer))
    {
        m_out.clear();
    }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Inside an object: the next value is this member's.
    void key(MemberName name);

    void string(std::string_view text);
    void boolean(bool value);
    void unsigned_integer(std::uint64_t value);
    void number(double value);
    void null();

    // One member of the current object, by the type of the field.
    void member(MemberName name, std::string const& text);
    void member(MemberName name, char const* text) = delete;
    void member(MemberName name, bool value);
    void member(MemberName name, std::uint64_t value);
    void member(MemberName name, std::uint32_t value);
    void member(MemberName name, double value);
    void member(MemberName name, std::optional<double> value);
    void member(MemberName name, std::vector<std::string> const& texts);

    template<core::json::NamedEnum E>
    void member(MemberName name, E value)
    {
        key(name);
        string(core::json::wire_name(value));
    }

    template<core::json::NamedEnum E>
    void member(MemberName name, std::optional<E> value)
    {
        key(name);
        if (value)
            string(core::json::wire_name(*value));
        else
            null();
    }

    // A value already written in this layout at the current depth (a piece
    // of an earlier text of this writer's kind), copied as it is.
    void raw_value(std::string_view text);

    // The length of the text so far.
    std::size_t size() const { return m_out.size(); }
    std::string take() { return std::move(m_out); }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    // The comma before all but the first entry of a container, then in the
    // indented layout the line break and indentation of `depth`.
    void separator(bool comma, std::size_t depth);

    Layout m_layout;
    std::string m_out;
    // How many members or elements each open container holds so far.
    std::vector<std::size_t> m_counts;
    bool m_after_key { false };
};

}
