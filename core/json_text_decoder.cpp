/*
 * Reads JSON text in one forward pass, turning it straight into the types a caller asks for or
 * into a JsonValue. The read functions skip white space, look at the next byte and either consume
 * the value or fail with a message and position. Containers share a protocol: enter_container, eat
 * the bracket, loop on next_element or next_key, leave_container, then end_sequence or end_map.
 * The index, the line counters, the remaining depth and two stacks of gathered values are the
 * state that all of them share, so a decoder serves one text from front to back.
 */
#include "core/json_text_decoder.h"

#include "core/json_messages.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <vector>

namespace core::json {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Where the run of bytes starting at `index` that a string holds as they
// are ends: at the first quote, backslash or control character, or at the
// end of the text. Eight bytes are looked at in one step; the lowest byte
// flagged in a step is always one of the three (a borrow only flags bytes
// above a true one), and the last, shorter step is padded with quotes.
size_t plain_run_end(std::string_view text, size_t index)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    constexpr uint64_t kQuotes = kOnes * '"';
    // The exclusive or turns a byte equal to the wanted one into zero, which the subtraction then
    // flags in its high bit. The third term flags bytes below 0x20. Masking with the inverted word
    // drops bytes of 0x80 and above, so multi-byte UTF-8 counts as plain.
    auto const special_bytes = [](uint64_t word) {
        auto const has_zero_byte = [](uint64_t w) { return (w - kOnes) & ~w; };
        return (has_zero_byte(word ^ kQuotes) | has_zero_byte(word ^ (kOnes * '\\')) | ((word - kOnes * 0x20) & ~word)) & kHighs;
    };
    while (index < text.size()) {
        auto const left = text.size() - index;
        uint64_t word = kQuotes;
        if (left >= 8)
            std::memcpy(&word, text.data() + index, 8);
        else
            std::memcpy(&word, text.data() + index, left);
        // The lowest flagged bit stands for the earliest byte, which takes a little-endian load.
        // With a quote as the third byte, bit 23 is the lowest set and 23 / 8 gives offset 2. If
        // three plain bytes are left, the padding quote behind them gives index + 3, the end of
        // the text.
        if (auto const special = special_bytes(word); special != 0)
            return std::min(text.size(), index + static_cast<size_t>(std::countr_zero(special)) / 8);
        index += 8;
    }
    // Reached when the text ends exactly with a full step that held nothing special, or when index
    // was at the end from the start.
    return text.size();
}

// What parse_string_view gave as a string of its own: the scratch that
// holds it, or a copy of the piece of text.
std::string own(std::string_view text, std::string& scratch)
{
    // The address tells the two cases apart. After the move the view no longer refers to usable
    // text, so callers must use the returned string from here on.
    if (text.data() == scratch.data())
        return std::move(scratch);
    return std::string(text);
}

// strtod reads in the current locale; numbers in JSON always use '.'.
locale_t c_locale()
{
    // Created on the first call and kept for the life of the process; the static makes that first
    // call safe to race between threads.
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Finds the field that a key selects, by its main key or its alias. The index is the field's place
// in declaration order, which read_record uses for both its seen flags and the visitor.
std::optional<size_t> field_index(RecordShape const& shape, std::string_view key)
{
    for (size_t i = 0; i < shape.fields.size(); ++i) {
        auto const& field = shape.fields[i];
        // An empty alias means that the field has none. Without that test the JSON key "" would
        // select the first field without an alias.
        if (field.key == key || (!field.alias.empty() && field.alias == key))
            return i;
    }
    return std::nullopt;
}

std::optional<size_t> variant_index(std::span<std::string_view const> names, std::string_view name)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return i;
    }
    return std::nullopt;
}

}

// One number as parse_number classified it; kind says which member holds the value. Big and Float
// both fill float_value, and Big is also known by its literal. The literal is a view into the
// decoder's text and must not outlive it.
struct TextDecoder::Number {
    enum class Kind {
        Unsigned,
        Signed,
        Big,
        Float,
    };
    Kind kind { Kind::Unsigned };
    uint64_t unsigned_value { 0 };
    int64_t signed_value { 0 };
    double float_value { 0 };
    std::string_view literal;

    std::string describe() const
    {
        switch (kind) {
        case Kind::Unsigned:
            return message::describe_unsigned(unsigned_value);
        case Kind::Signed:
            return message::describe_signed(signed_value);
        case Kind::Big:
            return message::describe_integer_literal(literal);
        case Kind::Float:
            return message::describe_float(float_value);
        }
        return {};
    }

    double as_double() const
    {
        switch (kind) {
        case Kind::Unsigned:
            return static_cast<double>(unsigned_value);
        case Kind::Signed:
            return static_cast<double>(signed_value);
        // Big and Float share this branch, since parse_number has already read both as a double.
        // The integer cases round to the nearest double: 9007199254740993 becomes
        // 9007199254740992.
        default:
            return float_value;
        }
    }

    JsonValue to_value() const
    {
        switch (kind) {
        case Kind::Unsigned:
            return JsonValue::unsigned_integer(unsigned_value);
        case Kind::Signed:
            return JsonValue::signed_integer(signed_value);
        case Kind::Big:
            // The literal is copied because the value may outlive the text that the view points
            // into.
            return JsonValue::big_integer(std::string(literal), float_value);
        case Kind::Float:
            return JsonValue::floating(float_value);
        }
        return {};
    }
};

// Consumes and returns one byte, or returns a negative number at the end of the text and leaves
// the index where it is. An error raised after it therefore counts the byte just taken.
int TextDecoder::next_char()
{
    auto const c = peek();
    if (c >= 0)
        ++m_index;
    return c;
}

// Returns the next byte that is not white space, still unread, or a negative number at the end.
// Lines are counted here and nowhere else in the reading, so line feeds between tokens have to be
// passed through this function.
int TextDecoder::skip_whitespace()
{
    while (true) {
        auto const c = peek();
        if (c == ' ' || c == '\t' || c == '\r') {
            eat();
        } else if (c == '\n') {
            eat();
            ++m_line;
            // Set after the line feed is eaten, so it is the index of the new line's first byte
            // and columns count from there.
            m_line_start = m_index;
        } else {
            return c;
        }
    }
}

// The index equals the number of bytes consumed, so the column is that of the last consumed byte:
// three bytes into the first line gives column 3. For a raw line feed just consumed in a string,
// the place is column 0 of the following line.
Position TextDecoder::position_at(size_t index) const
{
    // A line feed outside white space is only ever the last byte consumed
    // or peeked before a failure (a raw line feed in a string, say).
    if (index > m_line_start && m_text[index - 1] == '\n')
        return { m_line + 1, 0 };
    return { m_line, index - m_line_start };
}

// Places the failure at the last byte consumed. peek_error is its counterpart for a byte that was
// looked at but not eaten. Both mark the error as positioned, so that with_position leaves it
// alone.
std::unexpected<ReadError> TextDecoder::error(std::string_view text) const
{
    return std::unexpected(ReadError { std::string(text) + message::position_suffix(position_at(m_index)), true });
}

std::unexpected<ReadError> TextDecoder::peek_error(std::string_view text) const
{
    return std::unexpected(ReadError { std::string(text) + message::position_suffix(peek_position()), true });
}

// Adds a position once. As a failure travels outwards through nested containers, the innermost one
// to call this decides the place and the outer calls change nothing.
ReadError TextDecoder::with_position(ReadError error) const
{
    if (!error.positioned) {
        error.message += message::position_suffix(position_at(m_index));
        error.positioned = true;
    }
    return error;
}

// Takes one level of the depth budget, before the bracket is eaten. With 3 left, two nested
// containers open and a third is refused. A success must be matched by leave_container; after a
// refusal the callers return at once without it.
ReadResult<void> TextDecoder::enter_container()
{
    if (--m_remaining_depth == 0)
        return peek_error(kRecursionLimitMessage);
    return {};
}

// Consumes the rest of a keyword whose first letter is already eaten. What follows is not looked
// at: in `nullx` the x is left for the next step to refuse.
ReadResult<void> TextDecoder::parse_ident(std::string_view rest)
{
    for (char expected : rest) {
        auto const c = next_char();
        if (c < 0)
            return error(message::kEofWhileParsingValue);
        if (c != static_cast<unsigned char>(expected))
            return error(message::kExpectedIdent);
    }
    return {};
}

// Expects the byte at the index to be n, t or f; the default branch takes it for f without
// checking.
ReadResult<JsonValue> TextDecoder::parse_keyword(int first)
{
    eat();
    switch (first) {
    case 'n':
        TRY(parse_ident("ull"));
        return JsonValue::null();
    case 't':
        TRY(parse_ident("rue"));
        return JsonValue::boolean(true);
    default:
        TRY(parse_ident("alse"));
        return JsonValue::boolean(false);
    }
}

// Checks the grammar of a number and returns its literal without converting it. skip relies on
// this alone, so an unread member holding 1e999 passes, while parse_number refuses the same
// literal as out of range.
ReadResult<std::string_view> TextDecoder::scan_number()
{
    auto const start = m_index;
    if (peek() == '-')
        eat();
    auto const first = next_char();
    if (first < 0)
        return error(message::kEofWhileParsingValue);
    if (first == '0') {
        // Only one leading zero.
        if (is_digit(peek()))
            return peek_error(message::kInvalidNumber);
    } else if (is_digit(first)) {
        while (is_digit(peek()))
            eat();
    } else {
        return error(message::kInvalidNumber);
    }
    // A point needs a digit behind it: `1.` at the end of the text reports the end, `1.x` an
    // invalid number.
    if (peek() == '.') {
        eat();
        if (!is_digit(peek()))
            return peek_error(peek() < 0 ? message::kEofWhileParsingValue : message::kInvalidNumber);
        while (is_digit(peek()))
            eat();
    }
    if (peek() == 'e' || peek() == 'E') {
        eat();
        if (peek() == '+' || peek() == '-')
            eat();
        // The first exponent digit is consumed before it is judged, so a failure here counts the
        // wrong byte, unlike the fraction above, which only peeks.
        auto const c = next_char();
        if (c < 0)
            return error(message::kEofWhileParsingValue);
        if (!is_digit(c))
            return error(message::kInvalidNumber);
        while (is_digit(peek()))
            eat();
    }
    return m_text.substr(start, m_index - start);
}

// Sorts a literal into a kind: without a point or exponent it is an integer, Unsigned if it fits
// uint64_t, Signed if negative and within int64_t, otherwise Big. Big and Float go on to be read
// as a double.
ReadResult<TextDecoder::Number> TextDecoder::parse_number()
{
    auto const literal = TRY(scan_number());
    Number number;
    number.literal = literal;
    bool const negative = literal.front() == '-';
    bool const integer = literal.find_first_of(".eE") == std::string_view::npos;
    if (integer) {
        uint64_t magnitude = 0;
        bool overflow = false;
        for (char c : literal.substr(negative ? 1 : 0)) {
            auto const digit = static_cast<uint64_t>(c - '0');
            // Tests before multiplying, so magnitude cannot wrap. At 1844674407370955161 a further
            // digit 5 still fits, giving UINT64_MAX, while for 6 the limit is 1844674407370955160
            // and the literal counts as overflowing.
            if (magnitude > (UINT64_MAX - digit) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        if (!overflow && !negative) {
            number.kind = Number::Kind::Unsigned;
            number.unsigned_value = magnitude;
            return number;
        }
        if (!overflow && magnitude == 0) {
            // "-0" is the integer zero.
            number.kind = Number::Kind::Unsigned;
            return number;
        }
        // The negative range reaches one further than the positive: 9223372036854775808 has no
        // positive int64_t to negate, so it is mapped to INT64_MIN directly. One more makes the
        // number Big.
        if (!overflow && magnitude <= static_cast<uint64_t>(INT64_MAX) + 1) {
            number.kind = Number::Kind::Signed;
            number.signed_value = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
            return number;
        }
        number.kind = Number::Kind::Big;
    } else {
        number.kind = Number::Kind::Float;
    }
    // Both readings round correctly; from_chars needs no copy, and the rare
    // literal beyond a double's range (too large: infinity, too small: zero
    // or a subnormal) is left to strtod, which says which.
    auto const [end, failure] = std::from_chars(literal.data(), literal.data() + literal.size(), number.float_value);
    // The literal is a view with other text behind it, while strtod_l needs a terminated string,
    // hence the copy on this path.
    if (failure != std::errc {} || end != literal.data() + literal.size()) {
        std::string const copy(literal);
        number.float_value = strtod_l(copy.c_str(), nullptr, c_locale());
    }
    // Too small a magnitude reads as zero or a subnormal; too large has no
    // double at all.
    if (std::isinf(number.float_value))
        return error(message::kNumberOutOfRange);
    return number;
}

ReadResult<uint32_t> TextDecoder::parse_hex4()
{
    if (m_text.size() - m_index < 4) {
        m_index = m_text.size();
        return error(message::kEofWhileParsingString);
    }
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        auto const digit = hex_value(m_text[m_index + i]);
        if (digit < 0) {
            m_index += 4;
            return error(message::kInvalidEscape);
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    m_index += 4;
    return value;
}

// Appends what one escape stands for; the backslash is already consumed.
ReadResult<void> TextDecoder::parse_escape(std::string& out)
{
    auto const c = next_char();
    if (c < 0)
        return error(message::kEofWhileParsingString);
    if (c != 'u') {
        // Pairs of an escape letter and the byte it produces. Stepping by two compares the letters
        // and not their replacements.
        constexpr std::string_view kEscapes = "\"\"\\\\//b\bf\fn\nr\rt\t";
        for (size_t i = 0; i < kEscapes.size(); i += 2) {
            if (kEscapes[i] == c) {
                out.push_back(kEscapes[i + 1]);
                return {};
            }
        }
        return error(message::kInvalidEscape);
    }

    auto const first = TRY(parse_hex4());
    // Text is made of scalar values: a surrogate escape must be the leading
    // half of a pair that follows at once.
    if (first >= 0xDC00 && first <= 0xDFFF)
        return error(message::kLoneTrailingSurrogate);
    if (first < 0xD800 || first > 0xDBFF) {
        append_utf8(out, first);
        return {};
    }
    for (char expected : std::string_view("\\u")) {
        auto const next = peek();
        if (next < 0)
            return error(message::kEofWhileParsingString);
        eat();
        if (next != expected)
            return error(message::kUnexpectedEndOfHexEscape);
    }
    auto const second = TRY(parse_hex4());
    if (second < 0xDC00 || second > 0xDFFF)
        return error(message::kLoneLeadingSurrogate);
    append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    return {};
}

// Appends the rest of a string up to and including its closing quote, alternating between a run
// copied whole and one special byte. It keeps what out already holds, which parse_string_view
// needs when it hands over a string begun there.
ReadResult<void> TextDecoder::parse_string(std::string& out)
{
    while (true) {
        auto const start = m_index;
        m_index = plain_run_end(m_text, m_index);
        out.append(m_text.substr(start, m_index - start));
        if (TRY(end_of_run(out)))
            return {};
    }
}

// Handles the byte at which plain_run_end stopped: true means the closing quote, false that one
// escape was appended and the string goes on. The byte is consumed first, so an error about a
// control character counts it.
ReadResult<bool> TextDecoder::end_of_run(std::string& out)
{
    if (m_index == m_text.size())
        return error(message::kEofWhileParsingString);
    auto const c = m_text[m_index++];
    if (c == '"')
        return true;
    if (c != '\\')
        return error(message::kControlCharacter);
    TRY(parse_escape(out));
    return false;
}

// Reads a string whose opening quote is consumed. The result borrows either from the text or from
// scratch, so scratch must outlive it, and a further call with the same scratch may overwrite it.
ReadResult<std::string_view> TextDecoder::parse_string_view(std::string& scratch)
{
    // Most strings hold no escape: those are a piece of the text itself.
    auto const start = m_index;
    m_index = plain_run_end(m_text, m_index);
    if (m_index < m_text.size() && m_text[m_index] == '"') {
        ++m_index;
        return m_text.substr(start, m_index - 1 - start);
    }
    scratch.assign(m_text.substr(start, m_index - start));
    if (!TRY(end_of_run(scratch)))
        TRY(parse_string(scratch));
    return std::string_view(scratch);
}

// Explains why the next value is unwanted. Scalars are read in order to be named, so the position
// lies behind them: `"ab"` where a boolean is wanted fails at column 4. If the value is itself
// malformed, its syntax error is returned instead.
ReadError TextDecoder::invalid_type_here(std::string_view expected)
{
    std::string found;
    switch (auto const c = peek()) {
    case 'n':
    case 't':
    case 'f': {
        auto keyword = parse_keyword(c);
        if (!keyword)
            return keyword.error();
        found = message::describe(*keyword);
        break;
    }
    case '"': {
        eat();
        std::string text;
        if (auto result = parse_string(text); !result)
            return result.error();
        found = message::describe_string(text);
        break;
    }
    // A container is named before it is read, so the failure points just
    // before it.
    case '[':
        found = message::kFoundSequence;
        break;
    case '{':
        found = message::kFoundMap;
        break;
    default:
        if (peek() == '-' || is_digit(peek())) {
            auto number = parse_number();
            if (!number)
                return number.error();
            found = number->describe();
            break;
        }
        return peek_error(message::kExpectedValue).error();
    }
    return with_position(ReadError { message::invalid_type(found, expected), false });
}

ReadResult<void> TextDecoder::parse_colon()
{
    auto const c = skip_whitespace();
    if (c == ':') {
        eat();
        return {};
    }
    return peek_error(c < 0 ? message::kEofWhileParsingObject : message::kExpectedColon);
}

// Tells whether another element follows and leaves the index at its first byte; a closing bracket
// is left for the caller. `first` says that no comma is due yet and is cleared by the first
// element.
ReadResult<bool> TextDecoder::next_element(bool& first)
{
    auto c = skip_whitespace();
    if (c == ']')
        return false;
    if (c == ',' && !first) {
        eat();
        c = skip_whitespace();
    } else if (c < 0) {
        // In `[,` the comma comes while first is still set, so it passes as the start of an
        // element and the element's reader refuses it.
        return peek_error(message::kEofWhileParsingList);
    } else if (first) {
        first = false;
    } else {
        return peek_error(message::kExpectedListCommaOrEnd);
    }
    if (c == ']')
        return peek_error(message::kTrailingComma);
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    return true;
}

// Works like next_element, but the next thing must be a key. On true the opening quote is still
// unread and the caller eats it.
ReadResult<bool> TextDecoder::next_key(bool& first)
{
    auto c = skip_whitespace();
    if (c == '}')
        return false;
    if (c == ',' && !first) {
        eat();
        c = skip_whitespace();
    } else if (c < 0) {
        return peek_error(message::kEofWhileParsingObject);
    } else if (first) {
        first = false;
    } else {
        return peek_error(message::kExpectedObjectCommaOrEnd);
    }
    if (c == '"')
        return true;
    if (c == '}')
        return peek_error(message::kTrailingComma);
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    return peek_error(message::kKeyMustBeAString);
}

// Closes an array after its elements are done. Read_record may stop with elements left over:
// `[1,2,3]` for two fields meets the comma and reports trailing characters, `[1,2,]` a trailing
// comma.
ReadResult<void> TextDecoder::end_sequence()
{
    auto const c = skip_whitespace();
    if (c == ']') {
        eat();
        return {};
    }
    if (c == ',') {
        eat();
        return peek_error(skip_whitespace() == ']' ? message::kTrailingComma : message::kTrailingCharacters);
    }
    return peek_error(c < 0 ? message::kEofWhileParsingList : message::kTrailingCharacters);
}

ReadResult<void> TextDecoder::end_map()
{
    auto const c = skip_whitespace();
    if (c == '}') {
        eat();
        return {};
    }
    if (c == ',')
        return peek_error(message::kTrailingComma);
    return peek_error(c < 0 ? message::kEofWhileParsingObject : message::kTrailingCharacters);
}

ReadResult<void> TextDecoder::finish()
{
    if (skip_whitespace() >= 0)
        return peek_error(message::kTrailingCharacters);
    return {};
}

ReadResult<bool> TextDecoder::read_bool()
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    if (c == 't' || c == 'f') {
        eat();
        TRY(parse_ident(c == 't' ? "rue" : "alse"));
        return c == 't';
    }
    return std::unexpected(invalid_type_here(message::kExpectBool));
}

ReadResult<std::string> TextDecoder::read_string()
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    if (c != '"')
        return std::unexpected(invalid_type_here(message::kExpectString));
    eat();
    std::string scratch;
    auto const text = TRY(parse_string_view(scratch));
    // Without an escape the text is copied once; with one, the scratch is moved out.
    return own(text, scratch);
}

// Accepts an integer from 0 to max. One outside that range is an invalid value, such as 4294967296
// for a u32, while 3.0 is an invalid type even though it is whole. `-0` is accepted, since
// parse_number makes it an unsigned zero.
ReadResult<uint64_t> TextDecoder::read_unsigned(uint64_t max, std::string_view type_name)
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    if (c != '-' && !is_digit(c))
        return std::unexpected(invalid_type_here(type_name));
    auto const number = TRY(parse_number());
    switch (number.kind) {
    case Number::Kind::Unsigned:
        if (number.unsigned_value <= max)
            return number.unsigned_value;
        [[fallthrough]];
    case Number::Kind::Signed:
    case Number::Kind::Big:
        return std::unexpected(with_position(ReadError { message::invalid_value(number.describe(), type_name), false }));
    case Number::Kind::Float:
        break;
    }
    return std::unexpected(with_position(ReadError { message::invalid_type(number.describe(), type_name), false }));
}

ReadResult<double> TextDecoder::read_f64()
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    if (c != '-' && !is_digit(c))
        return std::unexpected(invalid_type_here(message::kExpectF64));
    return TRY(parse_number()).as_double();
}

// Consumes a null if there is one; otherwise just white space is passed and the value is left to
// the caller. No other JSON value starts with n, so from there a misspelt keyword is an error and
// not a false. The end of the text also gives false.
ReadResult<bool> TextDecoder::take_null()
{
    if (skip_whitespace() != 'n')
        return false;
    eat();
    TRY(parse_ident("ull"));
    return true;
}

ReadResult<void> TextDecoder::read_sequence(FunctionRef<ReadResult<void>(Decoder&)> element)
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    if (c != '[')
        return std::unexpected(invalid_type_here(message::kExpectSequence));
    TRY(enter_container());
    eat();
    // The loop runs in a lambda so that a TRY inside it leaves just the loop; the depth is given
    // back and the bracket looked for on failure too. The callback must consume exactly one value
    // each time.
    auto const elements = [&]() -> ReadResult<void> {
        bool first = true;
        while (TRY(next_element(first)))
            TRY(element(*this));
        return {};
    }();
    leave_container();
    // The closing bracket is looked for even after a failure, so that a
    // failure without a position of its own points behind it.
    auto const end = end_sequence();
    if (!elements)
        return std::unexpected(with_position(elements.error()));
    return end;
}

ReadResult<void> TextDecoder::read_record(RecordShape const& shape, RecordVisitor& visitor)
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    if (c == '[') {
        TRY(enter_container());
        eat();
        auto const elements = [&]() -> ReadResult<void> {
            bool first = true;
            // Elements match fields by declaration order. If the array ends early, the visitor
            // decides from i, the number given, whether the rest may be absent. Extra elements are
            // left for end_sequence to refuse.
            for (size_t i = 0; i < shape.fields.size(); ++i) {
                if (!TRY(next_element(first)))
                    return visitor.end_of_elements(i);
                TRY(visitor.read_field(i, *this));
            }
            return {};
        }();
        leave_container();
        auto const end = end_sequence();
        if (!elements)
            return std::unexpected(with_position(elements.error()));
        return end;
    }
    if (c == '{') {
        TRY(enter_container());
        eat();
        auto const members = [&]() -> ReadResult<void> {
            // Which fields were given: on the stack for any usual record.
            std::array<bool, 64> small_seen {};
            std::unique_ptr<bool[]> large_seen;
            bool* seen = small_seen.data();
            // Beyond 64 fields the flags move to the heap, where make_unique clears them like the
            // array.
            if (shape.fields.size() > small_seen.size()) {
                large_seen = std::make_unique<bool[]>(shape.fields.size());
                seen = large_seen.get();
            }
            bool first = true;
            std::string scratch;
            while (TRY(next_key(first))) {
                eat();
                // The key may lie in scratch, which the next round overwrites, so it is used just
                // for the lookup and messages name the field by the shape's own key.
                auto const key = TRY(parse_string_view(scratch));
                auto const index = field_index(shape, key);
                // Tested before the value is read. A key and its alias share an index, so giving
                // both counts as a duplicate.
                if (index && seen[*index])
                    return read_error(message::duplicate_field(shape.fields[*index].key));
                TRY(parse_colon());
                if (index) {
                    TRY(visitor.read_field(*index, *this));
                    seen[*index] = true;
                } else {
                    // The value of an unknown key is passed over but still has to be well-formed
                    // JSON.
                    TRY(skip());
                }
            }
            return visitor.end_of_members(std::span<bool const>(seen, shape.fields.size()));
        }();
        leave_container();
        auto const end = end_map();
        if (!members)
            return std::unexpected(with_position(members.error()));
        return end;
    }
    return std::unexpected(invalid_type_here(message::struct_expected(shape.name)));
}

ReadResult<size_t> TextDecoder::read_variant_name(std::span<std::string_view const> names)
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    if (c != '"')
        return std::unexpected(invalid_type_here("variant identifier"));
    eat();
    std::string scratch;
    auto const name = TRY(parse_string_view(scratch));
    if (auto const index = variant_index(names, name))
        return *index;
    return std::unexpected(with_position(ReadError { message::unknown_variant(name, names), false }));
}

ReadResult<void> TextDecoder::read_unit()
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    if (c != 'n')
        return std::unexpected(invalid_type_here(message::kExpectUnit));
    eat();
    return parse_ident("ull");
}

// Accepts a variant as a string, `"fast"`, or as an object with one member whose value is null,
// `{"fast":null}`, and returns the index of the name. In `{}` the brace stands where the name
// should be and fails as an expected value.
ReadResult<size_t> TextDecoder::read_variant(std::span<std::string_view const> names)
{
    auto const c = skip_whitespace();
    if (c == '"')
        return read_variant_name(names);
    if (c != '{')
        return peek_error(c < 0 ? message::kEofWhileParsingValue : message::kExpectedValue);
    TRY(enter_container());
    eat();
    auto const index = [&]() -> ReadResult<size_t> {
        auto const found = TRY(read_variant_name(names));
        TRY(parse_colon());
        TRY(read_unit());
        return found;
    }();
    leave_container();
    if (!index)
        return index;
    // One member is the limit, so a comma is refused here just like any other byte that is not the
    // closing brace.
    auto const end = skip_whitespace();
    if (end == '}') {
        eat();
        return index;
    }
    return error(end < 0 ? message::kEofWhileParsingObject : message::kExpectedValue);
}

// Consumes one value of any shape without building it. `open` holds the brackets of the unfinished
// containers and `firsts` the matching comma state, so both grow and shrink together. It does not
// use enter_container, so skipped nesting does not count against the depth limit.
ReadResult<void> TextDecoder::skip()
{
    // Iterative, so that a deeply nested value that nobody reads costs
    // memory proportional to its depth and no stack.
    std::vector<char> open;
    std::vector<bool> firsts;
    std::string scratch;
    while (true) {
        auto const c = skip_whitespace();
        switch (c) {
        case -1:
            return peek_error(message::kEofWhileParsingValue);
        case 'n':
        case 't':
        case 'f':
            TRY(parse_keyword(c));
            break;
        case '"':
            eat();
            TRY(parse_string_view(scratch));
            break;
        case '[':
        case '{':
            eat();
            open.push_back(static_cast<char>(c));
            firsts.push_back(true);
            break;
        default:
            if (c == '-' || is_digit(c)) {
                TRY(scan_number());
                break;
            }
            return peek_error(message::kExpectedValue);
        }
        // Find where the next value starts, closing finished containers.
        while (!open.empty()) {
            // std::vector<bool> has no bool& to hand out, so the flag is copied, passed by
            // reference and written back.
            bool first = firsts.back();
            if (open.back() == '[') {
                auto const more = TRY(next_element(first));
                firsts.back() = first;
                if (more)
                    break;
            } else {
                auto const more = TRY(next_key(first));
                firsts.back() = first;
                if (more) {
                    eat();
                    TRY(parse_string_view(scratch));
                    TRY(parse_colon());
                    break;
                }
            }
            // The container is finished, and with it a value of its parent, so the loop goes on
            // there. In `[[1],2]` the inner bracket closes, then the outer round finds the comma
            // and breaks off to read 2.
            eat();
            open.pop_back();
            firsts.pop_back();
        }
        if (open.empty())
            return {};
    }
}

namespace {

ReadResult<JsonValue> positioned(JsonValue&& value, Position position)
{
    value.set_position(position);
    return ReadResult<JsonValue>(std::in_place, std::move(value));
}

}

// Builds the value at the index, recursing for containers; form is handed down, so it holds at
// every depth. Recursion is bounded by enter_container.
ReadResult<JsonValue> TextDecoder::parse_any(Form form)
{
    auto const c = skip_whitespace();
    if (c < 0)
        return peek_error(message::kEofWhileParsingValue);
    // Taken before anything is consumed, so a value's position is that of its first byte.
    auto const position = peek_position();
    switch (c) {
    case 'n':
    case 't':
    case 'f':
        return positioned(TRY(parse_keyword(c)), position);
    case '"': {
        eat();
        std::string scratch;
        auto const text = TRY(parse_string_view(scratch));
        return positioned(JsonValue::string(own(text, scratch)), position);
    }
    case '[': {
        TRY(enter_container());
        eat();
        // Elements gather on the decoder's stack (nested containers above
        // them), so the array is allocated once, at its final size.
        auto const base = m_elements.size();
        // For `[1,[2,3],4]` the inner array starts at base 1, moves out 2 and 3 and shrinks the
        // stack to one element again. The outer one then adds the inner array and 4 and finds
        // exactly its own three above base 0.
        auto const read = [&]() -> ReadResult<void> {
            bool first = true;
            while (TRY(next_element(first))) {
                // Read completely before the push, since a nested array uses the same stack and
                // must have cleared its part by then.
                auto element = TRY(parse_any(form));
                if (m_elements.capacity() == 0)
                    m_elements.reserve(16);
                m_elements.push_back(std::move(element));
            }
            return {};
        }();
        leave_container();
        auto const end = end_sequence();
        if (!read)
            return std::unexpected(read.error());
        TRY(end);
        // Made from the index after all reading is done, because pushing may reallocate the stack
        // and invalidate an earlier iterator.
        auto const first = m_elements.begin() + static_cast<std::ptrdiff_t>(base);
        JsonValue::Array elements(std::make_move_iterator(first), std::make_move_iterator(m_elements.end()));
        m_elements.erase(first, m_elements.end());
        return positioned(JsonValue::array(std::move(elements)), position);
    }
    case '{': {
        TRY(enter_container());
        eat();
        // Members gather like elements above; the generic form then takes
        // them in key order.
        auto const base = m_members.size();
        auto const read = [&]() -> ReadResult<void> {
            bool first = true;
            while (TRY(next_key(first))) {
                // Taken while the quote is unread, so the key's position is that of its opening
                // quote.
                auto const key_position = peek_position();
                eat();
                std::string scratch;
                auto const text = TRY(parse_string_view(scratch));
                std::string key = own(text, scratch);
                TRY(parse_colon());
                // Read before the member is built: leaving a half-built
                // aggregate through TRY would skip its destructor.
                auto member = TRY(parse_any(form));
                if (m_members.capacity() == 0)
                    m_members.reserve(16);
                m_members.push_back({ std::move(key), std::move(member), key_position });
            }
            return {};
        }();
        leave_container();
        auto const end = end_map();
        if (!read)
            return std::unexpected(read.error());
        TRY(end);
        auto const first = m_members.begin() + static_cast<std::ptrdiff_t>(base);
        // The written form moves the members over as they came, repeated keys included; the
        // generic form leaves the arranging to generic_members.
        JsonValue::Object members = form == Form::Generic
            ? JsonValue::generic_members(std::span(first, m_members.end()))
            : JsonValue::Object(std::make_move_iterator(first), std::make_move_iterator(m_members.end()));
        // The members are moved from by now; erasing down to base gives the enclosing object its
        // own part of the stack back.
        m_members.erase(first, m_members.end());
        return positioned(JsonValue::object(std::move(members)), position);
    }
    default:
        if (c == '-' || is_digit(c))
            return positioned(TRY(parse_number()).to_value(), position);
        return peek_error(message::kExpectedValue);
    }
}

ReadResult<JsonValue> TextDecoder::read_value() { return parse_any(Form::Generic); }

ReadResult<JsonValue> TextDecoder::read_value_as_written() { return parse_any(Form::AsWritten); }

}
