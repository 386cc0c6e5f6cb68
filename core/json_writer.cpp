/*
 * Turns nlohmann values and single strings into JSON text. One recursive walk serves both nlohmann
 * kinds and appends to a single buffer; strings and keys go through the same escaping routine that
 * the string-only functions call directly. That routine copies long clean stretches whole and
 * stops only at bytes that need work. The chosen policy decides whether ill-formed UTF-8 is
 * replaced or makes the write fail, and a failure is kept as a flag until the walk ends.
 */
#include "core/json_writer.h"

#include "core/json_number.h"
#include "core/utf8.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace core::json {

namespace {

enum class Utf8 {
    Replace,
    Refuse,
};

constexpr char kHex[] = "0123456789abcdef";

// The parameter must be unsigned: as a negative char, a byte of a multi-byte character would
// compare below 0x20.
bool is_escaped_byte(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// The length of the front of `text` that is written as it is: well-formed
// UTF-8 holding no byte that JSON escapes. ASCII goes eight bytes at a
// time: in a word without high bits, a byte below 0x20, a quotation mark or
// a reverse solidus is the only way for a subtraction below to set one.
std::size_t verbatim_length(std::string_view text)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high_bits = 0x8080808080808080ull;
    std::size_t offset = 0;
    while (offset < text.size()) {
        auto const c = static_cast<unsigned char>(text[offset]);
        // Multi-byte sequences are checked before the word test, so a length of 0 ends the clean
        // front exactly at the first ill-formed byte.
        if (c >= 0x80) {
            std::size_t const length = well_formed_multibyte_length(text, offset);
            if (length == 0)
                break;
            offset += length;
            continue;
        }
        // The last bytes, fewer than eight, are taken singly, so the copy never reads past the end
        // of the text.
        if (text.size() - offset >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + offset, sizeof word);
            // Subtracting 0x20 from each byte: 'A' (0x41) gives 0x21, but a line feed (0x0A) wraps
            // to 0xEA and sets its high bit.
            std::uint64_t const control = word - ones * 0x20;
            // The XOR turns a quotation mark into 0, and 0 minus 1 sets the high bit. Any other
            // ASCII byte becomes 1 to 0x7F and stays below 0x80 after the subtraction. The next
            // line does the same for the reverse solidus.
            std::uint64_t const quote = (word ^ (ones * '"')) - ones;
            std::uint64_t const backslash = (word ^ (ones * '\\')) - ones;
            // The word itself is included so that non-ASCII bytes fail the test as well. Failing
            // only means going on by single bytes: this one is stepped over if clean, and the word
            // test is tried again from the next.
            if (!((control | quote | backslash | word) & high_bits)) {
                offset += 8;
                continue;
            }
        }
        if (is_escaped_byte(c))
            break;
        ++offset;
    }
    return offset;
}

void append_escape(std::string& out, unsigned char c)
{
    switch (c) {
    case '"':
        out.append("\\\"");
        return;
    case '\\':
        out.append("\\\\");
        return;
    case '\b':
        out.append("\\b");
        return;
    case '\t':
        out.append("\\t");
        return;
    case '\n':
        out.append("\\n");
        return;
    case '\f':
        out.append("\\f");
        return;
    case '\r':
        out.append("\\r");
        return;
    default:
        char const escape[] = { '\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF] };
        out.append(escape, sizeof escape);
    }
}

// What needs nothing is copied in one piece up to the next byte to escape
// or ill-formed sequence. False only when refusing and an ill-formed
// sequence was found.
bool append_escaped(std::string& out, std::string_view text, Utf8 policy)
{
    out.push_back('"');
    std::size_t index = 0;
    for (;;) {
        std::size_t const verbatim = verbatim_length(text.substr(index));
        out.append(text.data() + index, verbatim);
        index += verbatim;
        if (index == text.size())
            break;
        auto const c = static_cast<unsigned char>(text[index]);
        // The clean front stops either at an ASCII byte to escape or at an ill-formed sequence, so
        // this test is enough to tell them apart.
        if (c < 0x80) {
            append_escape(out, c);
            ++index;
            continue;
        }
        // The opening quotation mark and the text before the bad sequence stay in `out`, with no
        // closing mark.
        if (policy == Utf8::Refuse)
            return false;
        append_utf8(out, REPLACEMENT_CHARACTER);
        // One replacement character stands for the whole stretch the decoder reports as
        // ill-formed, and the loop goes on right after it.
        index += decode_utf8_multibyte_at(text, index).length;
    }
    out.push_back('"');
    return true;
}

template<typename Json>
class Writer {
public:
    Writer(bool indented, Utf8 policy)
        : m_indented(indented)
        , m_policy(policy)
    {
    }

    // The result covers the whole walk: a bad string does not stop it, and the flag is not set
    // back to true. On false, the text is incomplete.
    bool write(Json const& value)
    {
        write_value(value, 0);
        return m_ok;
    }

    std::string take() { return std::move(m_out); }
    // Takes over the caller's text so that new output is appended to it; take must hand the buffer
    // back afterwards.
    void adopt(std::string& out) { m_out = std::move(out); }

private:
    void string(std::string_view text)
    {
        if (!append_escaped(m_out, text, m_policy))
            m_ok = false;
    }

    void line_break(size_t level)
    {
        if (!m_indented)
            return;
        m_out.push_back('\n');
        // Two spaces per level: an element at level 2 starts after four spaces.
        m_out.append(level * 2, ' ');
    }

    void write_value(Json const& value, size_t level)
    {
        using Type = typename Json::value_t;
        switch (value.type()) {
        case Type::null:
        case Type::discarded:
            m_out.append("null");
            return;
        case Type::boolean:
            m_out.append(value.template get<bool>() ? "true" : "false");
            return;
        case Type::number_unsigned:
            m_out.append(std::to_string(value.template get<uint64_t>()));
            return;
        case Type::number_integer:
            m_out.append(std::to_string(value.template get<int64_t>()));
            return;
        case Type::number_float: {
            auto const number = value.template get<double>();
            if (std::isfinite(number))
                append_double(m_out, number);
            else
                m_out.append("null");
            return;
        }
        case Type::string:
            string(value.template get_ref<std::string const&>());
            return;
        case Type::binary: {
            // Never produced by this program; written as its bytes.
            Json bytes = Json::array();
            for (auto byte : value.get_binary())
                bytes.push_back(byte);
            // Goes through the array case at the same level, so bytes 1 and 255 come out as
            // [1,255] in compact form.
            write_value(bytes, level);
            return;
        }
        case Type::array: {
            // Handled apart, because the line breaks below would otherwise split an empty array
            // over two lines in indented text.
            if (value.empty()) {
                m_out.append("[]");
                return;
            }
            m_out.push_back('[');
            bool first = true;
            for (auto const& element : value) {
                if (!first)
                    m_out.push_back(',');
                first = false;
                // Elements sit one level deeper than their brackets, and the closing bracket
                // returns to the container's own level.
                line_break(level + 1);
                write_value(element, level + 1);
            }
            line_break(level);
            m_out.push_back(']');
            return;
        }
        case Type::object: {
            if (value.empty()) {
                m_out.append("{}");
                return;
            }
            m_out.push_back('{');
            bool first = true;
            for (auto const& [key, member] : value.items()) {
                if (!first)
                    m_out.push_back(',');
                first = false;
                line_break(level + 1);
                // Keys follow the same policy as string values, so an ill-formed key also fails a
                // checked write.
                string(key);
                m_out.append(m_indented ? ": " : ":");
                write_value(member, level + 1);
            }
            line_break(level);
            m_out.push_back('}');
            return;
        }
        }
    }

    bool m_indented;
    Utf8 m_policy;
    bool m_ok { true };
    std::string m_out;
};

template<typename Json>
std::string write_replacing(Json const& value, bool indented)
{
    Writer<Json> writer(indented, Utf8::Replace);
    // The result can be ignored, since only the refusing policy ever clears the flag.
    writer.write(value);
    return writer.take();
}

template<typename Json>
ErrorOr<std::string> write_refusing(Json const& value)
{
    Writer<Json> writer(false, Utf8::Refuse);
    // On failure the partial text is dropped with the writer, and the caller gets only the error.
    if (!writer.write(value))
        return std::unexpected(Error::message(std::string(kInvalidUtf8InStringMessage)));
    return writer.take();
}

}

std::string write_compact(nlohmann::json const& value) { return write_replacing(value, false); }

std::string write_compact(nlohmann::ordered_json const& value) { return write_replacing(value, false); }

std::string write_indented(nlohmann::json const& value) { return write_replacing(value, true); }

std::string write_indented(nlohmann::ordered_json const& value) { return write_replacing(value, true); }

ErrorOr<std::string> write_compact_checked(nlohmann::json const& value) { return write_refusing(value); }

ErrorOr<std::string> write_compact_checked(nlohmann::ordered_json const& value) { return write_refusing(value); }

void append_string(std::string& out, std::string_view text) { append_escaped(out, text, Utf8::Replace); }

ErrorOr<void> append_string_checked(std::string& out, std::string_view text)
{
    if (!append_escaped(out, text, Utf8::Refuse))
        return std::unexpected(Error::message(std::string(kInvalidUtf8InStringMessage)));
    return {};
}

ErrorOr<void> append_compact_checked(std::string& out, nlohmann::json const& value)
{
    Writer<nlohmann::json> writer(false, Utf8::Refuse);
    writer.adopt(out);
    auto const ok = writer.write(value);
    // The buffer is handed back before the outcome is looked at; returning the error first would
    // lose the text the caller already had in `out`.
    out = writer.take();
    if (!ok)
        return std::unexpected(Error::message(std::string(kInvalidUtf8InStringMessage)));
    return {};
}

}
