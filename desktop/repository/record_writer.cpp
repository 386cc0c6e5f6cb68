/*
 * Builds JSON text by appending to one string, with a stack of counts, one for each open
 * container, deciding where commas and line breaks go. Each value first passes through
 * `before_value`, which writes the separator unless a key has just done so. Opening pushes a count
 * and closing pops it, so the calls must be balanced, and inside an object each value needs its
 * key first.
 */
#include "desktop/repository/record_writer.h"

#include "core/json_number.h"
#include "core/json_writer.h"

#include <charconv>
#include <cmath>

namespace desktop {

namespace {

// A comma, a line feed and indentation for sixteen levels, well past the
// data file's deepest, so that a separator is one copy.
constexpr std::string_view kSeparator = ",\n                                ";

}

void RecordWriter::separator(bool comma, std::size_t depth)
{
    if (m_layout == Layout::Compact) {
        if (comma)
            m_out.push_back(',');
        return;
    }
    // Counts the comma, the line feed and two spaces per level: depth 2 gives 6, and depth 16
    // gives 34, the whole constant. Deeper levels are written piece by piece.
    std::size_t const length = 2 + depth * 2;
    if (length > kSeparator.size()) {
        if (comma)
            m_out.push_back(',');
        m_out.push_back('\n');
        m_out.append(depth * 2, ' ');
        return;
    }
    // Without a comma the copy starts at the line feed and is one shorter: 5 characters at depth
    // 2.
    std::string_view const text = comma ? kSeparator.substr(0, length) : kSeparator.substr(1, length - 1);
    m_out.append(text);
}

// An element of an array starts on its own line after a comma; a member's
// value follows its key directly.
void RecordWriter::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    // The outermost value has no container, so nothing separates it.
    if (m_counts.empty())
        return;
    // The test sees the count before this value is added, so the first element gets no comma.
    separator(m_counts.back()++ > 0, m_counts.size());
}

void RecordWriter::open(char bracket)
{
    before_value();
    m_out.push_back(bracket);
    m_counts.push_back(0);
}

void RecordWriter::close(char bracket)
{
    // The count is popped before the separator is written, which puts the closing bracket at the
    // parent's indentation. An empty container skips the line break and closes as {} or [].
    std::size_t count = m_counts.back();
    m_counts.pop_back();
    if (count > 0)
        separator(false, m_counts.size());
    m_out.push_back(bracket);
}

void RecordWriter::begin_object() { open('{'); }
void RecordWriter::end_object() { close('}'); }
void RecordWriter::begin_array() { open('['); }
void RecordWriter::end_array() { close(']'); }

void RecordWriter::key(MemberName name)
{
    // A member is counted here, at its key; the flag set below keeps its value from being counted
    // and separated a second time.
    separator(m_counts.back()++ > 0, m_counts.size());
    m_out.push_back('"');
    m_out.append(name.text());
    m_out.append(m_layout == Layout::Indented ? "\": " : "\":");
    m_after_key = true;
}

void RecordWriter::raw_value(std::string_view text)
{
    // The copied text counts as one value, so it must not bring a leading comma or indentation of
    // its own.
    before_value();
    m_out.append(text);
}

void RecordWriter::string(std::string_view text)
{
    before_value();
    core::json::append_string(m_out, text);
}

void RecordWriter::boolean(bool value)
{
    before_value();
    m_out.append(value ? "true" : "false");
}

void RecordWriter::unsigned_integer(std::uint64_t value)
{
    before_value();
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so the conversion always fits
    // and its error code is not looked at.
    char digits[20];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_out.append(digits, end);
}

void RecordWriter::number(double value)
{
    before_value();
    if (std::isfinite(value))
        core::json::append_double(m_out, value);
    else
        m_out.append("null");
}

void RecordWriter::null()
{
    before_value();
    m_out.append("null");
}

void RecordWriter::member(MemberName name, std::string const& text)
{
    key(name);
    string(text);
}

void RecordWriter::member(MemberName name, bool value)
{
    key(name);
    boolean(value);
}

void RecordWriter::member(MemberName name, std::uint64_t value)
{
    key(name);
    unsigned_integer(value);
}

void RecordWriter::member(MemberName name, std::uint32_t value)
{
    key(name);
    unsigned_integer(value);
}

void RecordWriter::member(MemberName name, double value)
{
    key(name);
    number(value);
}

void RecordWriter::member(MemberName name, std::optional<double> value)
{
    key(name);
    if (value)
        number(*value);
    else
        null();
}

void RecordWriter::member(MemberName name, std::vector<std::string> const& texts)
{
    key(name);
    begin_array();
    for (auto const& text : texts)
        string(text);
    end_array();
}

}
