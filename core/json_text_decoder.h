// TextDecoder: reads JSON text as the typed readers ask for it.
//
// One decoder reads one text, on one thread. It reads strictly: no comments,
// no NaN or Infinity, no trailing commas, strings without raw control
// characters, \u escapes with paired surrogates, at most kMaxDepth - 1
// nested containers for the values it builds. Values it only skips are
// checked just as strictly but may nest without limit, since skipping does
// not recurse. The first failure ends the reading; its message carries
// " at line L column C", the place where reading stopped (columns count
// bytes; 0 means before the first byte of the line).
//
// The text must be UTF-8; callers check that first (json_utf8.h), since
// bytes that are not text are refused before any JSON rule applies.
#pragma once

#include "core/json_decoder.h"

#include <vector>

namespace core::json {

class TextDecoder final : public Decoder {
public:
    explicit TextDecoder(std::string_view text)
        : m_text(text)
    {
    }

    // Only white space may follow the value read.
    ReadResult<void> finish();
    // Any value as written: members in text order, repeated keys kept.
    ReadResult<JsonValue> read_value_as_written();
    // Gives an error without a position the position where reading stopped.
    ReadError with_position(ReadError error) const;

    ReadResult<bool> read_bool() override;
    ReadResult<std::string> read_string() override;
    ReadResult<uint64_t> read_unsigned(uint64_t max, std::string_view type_name) override;
    ReadResult<double> read_f64() override;
    ReadResult<bool> take_null() override;
    ReadResult<void> read_sequence(FunctionRef<ReadResult<void>(Decoder&)> element) override;
    ReadResult<void> read_record(RecordShape const& shape, RecordVisitor& visitor) override;
    ReadResult<size_t> read_variant(std::span<std::string_view const> names) override;
    ReadResult<void> skip() override;
    ReadResult<JsonValue> read_value() override;

private:
    struct Number;
    enum class Form {
        Generic,
        AsWritten,
    };

    int peek() const { return m_index < m_text.size() ? static_cast<unsigned char>(m_text[m_index]) : -1; }
    void eat() { ++m_index; }
    int next_char();
    int skip_whitespace();

    Position position_at(size_t index) const;
    Position peek_position() const { return position_at(std::min(m_index + 1, m_text.size())); }
    std::unexpected<ReadError> error(std::string_view message) const;
    std::unexpected<ReadError> peek_error(std::string_view message) const;
    ReadError invalid_type_here(std::string_view expected);

    ReadResult<void> enter_container();
    void leave_container() { ++m_remaining_depth; }

    ReadResult<void> parse_ident(std::string_view rest);
    // null, true or false, starting at `first`.
    ReadResult<JsonValue> parse_keyword(int first);
    ReadResult<std::string_view> scan_number();
    ReadResult<Number> parse_number();
    // After the opening quote: the string's content appended to `out`.
    ReadResult<void> parse_string(std::string& out);
    // The same as a view: into the text when the string holds no escape,
    // else into `scratch`.
    ReadResult<std::string_view> parse_string_view(std::string& scratch);
    // At the byte that ended a plain run: the closing quote (true) or an
    // escape, appended to `out`; anything else fails.
    ReadResult<bool> end_of_run(std::string& out);
    ReadResult<void> parse_escape(std::string& out);
    ReadResult<uint32_t> parse_hex4();
    ReadResult<void> parse_colon();
    ReadResult<bool> next_element(bool& first);
    ReadResult<bool> next_key(bool& first);
    ReadResult<void> end_sequence();
    ReadResult<void> end_map();
    ReadResult<size_t> read_variant_name(std::span<std::string_view const> names);
    ReadResult<void> read_unit();
    ReadResult<JsonValue> parse_any(Form form);

    std::string_view m_text;
    size_t m_index { 0 };
    // Line of m_index and where it starts: only white space carries line
    // feeds through a valid text, so this is kept up to date there.
    size_t m_line { 1 };
    size_t m_line_start { 0 };
    size_t m_remaining_depth { kMaxDepth };
    // The members and elements of the containers being read, innermost last.
    std::vector<JsonValue::Member> m_members;
    std::vector<JsonValue> m_elements;
};

}
