/*
 * Checks how shortcut texts such as "Shift+Space" are parsed, refused and turned into labels.
 * Tables of cases feed three parameterized tests, which compare the parsed parts, the exact error
 * text and the label; two plain tests cover every key name and the equality of chords. A parsed
 * accelerator keeps the modifiers as named apart from those held on the keyboard: Command is Super
 * in the first set and Control in the second. Labels follow the named set, chords the held one.
 */
#include "platform/accelerator.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using M = Modifier;

struct ParseCase {
    std::string text;
    ModifierSet modifiers;
    // Can be smaller than the named set: "Command+Control+KeyK" names Super and Control, but both
    // are held as Control.
    ModifierSet held;
    KeyCode key;
};

class ParsesAccelerator : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParsesAccelerator, GivesNamedAndHeldModifiersAndKey)
{
    auto const& expected = GetParam();
    auto parsed = parse_accelerator(expected.text);
    // Must stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->modifiers, expected.modifiers);
    EXPECT_EQ(parsed->held_modifiers, expected.held);
    EXPECT_EQ(parsed->key, expected.key);
}

INSTANTIATE_TEST_SUITE_P(EveryModifierName, ParsesAccelerator, ::testing::Values(
    // Command is held as Control on Linux but keeps its own sign.
    ParseCase { "CommandOrControl+Shift+Space", { M::Super, M::Shift }, { M::Control, M::Shift }, KeyCode::Space },
    ParseCase { "Command+KeyA", { M::Super }, { M::Control }, KeyCode::KeyA },
    ParseCase { "Super+KeyA", { M::Super }, { M::Super }, KeyCode::KeyA },
    ParseCase { "Control+KeyA", { M::Control }, { M::Control }, KeyCode::KeyA },
    ParseCase { "Alt+Digit1", { M::Alt }, { M::Alt }, KeyCode::Digit1 },
    ParseCase { "Option+Digit1", { M::Alt }, { M::Alt }, KeyCode::Digit1 },
    ParseCase { "Shift+F1", { M::Shift }, { M::Shift }, KeyCode::F1 },
    ParseCase { "Command+Control+KeyK", { M::Super, M::Control }, { M::Control }, KeyCode::KeyK },
    ParseCase { "Control+Alt+Shift+Super+ArrowUp", { M::Super, M::Control, M::Alt, M::Shift },
        { M::Super, M::Control, M::Alt, M::Shift }, KeyCode::ArrowUp },
    ParseCase { "Escape", {}, {}, KeyCode::Escape }));

// Case is ignored, blanks and tabs around a part are dropped, and the key may stand before its
// modifiers.
INSTANTIATE_TEST_SUITE_P(CaseSpacesAndOrder, ParsesAccelerator, ::testing::Values(
    ParseCase { "commandorcontrol+SHIFT+space", { M::Super, M::Shift }, { M::Control, M::Shift }, KeyCode::Space },
    ParseCase { "option+keya", { M::Alt }, { M::Alt }, KeyCode::KeyA },
    ParseCase { " Shift +\tSpace ", { M::Shift }, { M::Shift }, KeyCode::Space },
    ParseCase { "Space+Shift", { M::Shift }, { M::Shift }, KeyCode::Space },
    ParseCase { "ESCAPE", {}, {}, KeyCode::Escape }));

INSTANTIATE_TEST_SUITE_P(KeyNames, ParsesAccelerator, ::testing::Values(
    ParseCase { "Shift+KeyZ", { M::Shift }, { M::Shift }, KeyCode::KeyZ },
    ParseCase { "Shift+Digit0", { M::Shift }, { M::Shift }, KeyCode::Digit0 },
    ParseCase { "Shift+F24", { M::Shift }, { M::Shift }, KeyCode::F24 },
    ParseCase { "Shift+ArrowDown", { M::Shift }, { M::Shift }, KeyCode::ArrowDown },
    ParseCase { "Shift+Backquote", { M::Shift }, { M::Shift }, KeyCode::Backquote },
    ParseCase { "Shift+NumpadEnter", { M::Shift }, { M::Shift }, KeyCode::NumpadEnter },
    ParseCase { "Shift+Pause", { M::Shift }, { M::Shift }, KeyCode::Pause }));

// Walks the values from 0 to kKeyCodeCount - 1, so a key added to the enumeration within that
// range is tested without a new case. It needs a name the parser accepts.
TEST(AcceleratorKeyNames, EveryKeyParsesByItsOwnNameInAnyCase)
{
    for (size_t index = 0; index < kKeyCodeCount; ++index) {
        auto key = static_cast<KeyCode>(index);
        std::string name(key_code_name(key));
        std::string upper = name;
        // Changes ASCII letters only, whatever the locale: "Digit1" becomes "DIGIT1".
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        for (auto const& spelling : { name, upper }) {
            auto parsed = parse_accelerator("Alt+" + spelling);
            ASSERT_TRUE(parsed) << spelling;
            EXPECT_EQ(parsed->key, key) << spelling;
        }
    }
}

// The error is the whole message. Where it quotes a part, it keeps the spelling of the input, as
// with the lower-case "option".
struct RejectCase {
    std::string text;
    std::string error;
};

class RejectsAccelerator : public ::testing::TestWithParam<RejectCase> { };

TEST_P(RejectsAccelerator, WithTheParserText)
{
    auto parsed = parse_accelerator(GetParam().text);
    ASSERT_FALSE(parsed) << GetParam().text;
    EXPECT_EQ(parsed.error().text(), GetParam().error);
}

// A blank text and an empty part are different errors: "Shift++Space" splits into "Shift", an
// empty part and "Space". Repetition is judged by the modifier, not its spelling, so "Alt+option"
// is refused and the second spelling is quoted. "Command+Control" is no repetition, because the
// two differ as named. "Ctrl", "Cmd" and a bare "A" are not accepted names.
INSTANTIATE_TEST_SUITE_P(BadInput, RejectsAccelerator, ::testing::Values(
    RejectCase { "", "快捷键为空" },
    RejectCase { "  \t", "快捷键为空" },
    RejectCase { "Shift+", "快捷键中有空的部分" },
    RejectCase { "+Space", "快捷键中有空的部分" },
    RejectCase { "Shift++Space", "快捷键中有空的部分" },
    RejectCase { "Shift+ +Space", "快捷键中有空的部分" },
    RejectCase { "Shift+Foo", "未知的键名“Foo”" },
    RejectCase { "Ctrl+KeyA", "未知的键名“Ctrl”" },
    RejectCase { "Cmd+KeyA", "未知的键名“Cmd”" },
    RejectCase { "Shift+A", "未知的键名“A”" },
    RejectCase { "Shift+CapsLock", "未知的键名“CapsLock”" },
    RejectCase { "Shift+F25", "未知的键名“F25”" },
    RejectCase { "Shift+Space+", "快捷键中有空的部分" },
    RejectCase { "Shift", "快捷键缺少主键" },
    RejectCase { "Shift+Alt", "快捷键缺少主键" },
    RejectCase { "KeyA+KeyB", "快捷键只能有一个主键：“KeyA”和“KeyB”" },
    RejectCase { "Shift+Shift+KeyA", "修饰键“Shift”重复" },
    RejectCase { "Alt+option+KeyA", "修饰键“option”重复" },
    RejectCase { "Command+CommandOrControl+KeyA", "修饰键“CommandOrControl”重复" }));

TEST(AcceleratorChord, IsWhatTheKeyboardHolds)
{
    // Takes the value without a check, so use it only with texts that parse.
    auto chord = [](std::string_view text) { return parse_accelerator(text).value().chord(); };
    EXPECT_EQ(chord("CommandOrControl+Shift+Space"), chord("control+shift+space"));
    EXPECT_EQ(chord("Command+KeyA"), chord("Control+KeyA"));
    // Super is held as itself, unlike Command, so these two remain separate shortcuts.
    EXPECT_NE(chord("Super+KeyA"), chord("Control+KeyA"));
    EXPECT_NE(chord("Shift+KeyA"), chord("Shift+KeyB"));
}

struct LabelCase {
    std::string text;
    std::string label;
};

class LabelsAccelerator : public ::testing::TestWithParam<LabelCase> { };

TEST_P(LabelsAccelerator, WithSignsInFixedOrderAndShortKeyName)
{
    auto parsed = parse_accelerator(GetParam().text);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(accelerator_label(*parsed), GetParam().label);
}

// The signs come out as ⌘⌃⌥⇧ whatever the order typed. "KeyA" and "Digit1" shrink to "A" and "1",
// while names such as "ArrowUp" and "Numpad5" stay whole. The key's own spelling is used, so "f1"
// gives "F1".
INSTANTIATE_TEST_SUITE_P(Signs, LabelsAccelerator, ::testing::Values(
    LabelCase { "CommandOrControl+Shift+Space", "⌘⇧Space" },
    LabelCase { "Shift+Super+Space", "⌘⇧Space" },
    LabelCase { "Shift+Alt+Control+Command+KeyA", "⌘⌃⌥⇧A" },
    LabelCase { "Control+KeyK", "⌃K" },
    LabelCase { "Option+Digit1", "⌥1" },
    LabelCase { "shift+f1", "⇧F1" },
    LabelCase { "Alt+ArrowUp", "⌥ArrowUp" },
    LabelCase { "Control+Numpad5", "⌃Numpad5" },
    LabelCase { "escape", "Escape" }));

}
}
