#include "desktop/repository/record_writer.h"

#include "core/json_number.h"
#include "core/json_writer.h"

#include <charconv>
#include <cmath>

namespace desktop {

void RecordWriter::line_break(std::size_t depth)
{
    if (m_layout == Layout::Compact)
        return;
    m_out.push_back('\n');
    m_out.append(depth * 2, ' ');
}

// An element of an array starts on its own line after a comma; a member's
// value follows its key directly.
void RecordWriter::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (m_counts.empty())
        return;
    if (m_counts.back()++ > 0)
        m_out.push_back(',');
    line_break(m_counts.size());
}

void RecordWriter::open(char bracket)
{
    before_value();
    m_out.push_back(bracket);
    m_counts.push_back(0);
}

void RecordWriter::close(char bracket)
{
    std::size_t count = m_counts.back();
    m_counts.pop_back();
    if (count > 0)
        line_break(m_counts.size());
    m_out.push_back(bracket);
}

void RecordWriter::begin_object() { open('{'); }
void RecordWriter::end_object() { close('}'); }
void RecordWriter::begin_array() { open('['); }
void RecordWriter::end_array() { close(']'); }

void RecordWriter::key(std::string_view key)
{
    if (m_counts.back()++ > 0)
        m_out.push_back(',');
    line_break(m_counts.size());
    core::json::append_string(m_out, key);
    m_out.append(m_layout == Layout::Indented ? ": " : ":");
    m_after_key = true;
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

void RecordWriter::member(std::string_view name, std::string const& text)
{
    key(name);
    string(text);
}

void RecordWriter::member(std::string_view name, bool value)
{
    key(name);
    boolean(value);
}

void RecordWriter::member(std::string_view name, std::uint64_t value)
{
    key(name);
    unsigned_integer(value);
}

void RecordWriter::member(std::string_view name, std::uint32_t value)
{
    key(name);
    unsigned_integer(value);
}

void RecordWriter::member(std::string_view name, double value)
{
    key(name);
    number(value);
}

void RecordWriter::member(std::string_view name, std::optional<double> value)
{
    key(name);
    if (value)
        number(*value);
    else
        null();
}

void RecordWriter::member(std::string_view name, std::vector<std::string> const& texts)
{
    key(name);
    begin_array();
    for (auto const& text : texts)
        string(text);
    end_array();
}

}
