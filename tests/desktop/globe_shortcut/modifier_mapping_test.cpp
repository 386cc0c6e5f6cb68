/*
 * Checks how a changed Globe key is found in the system's modifier settings and worded for the
 * user. The input is the property list printed by ioreg: an array of keyboards, each with its
 * source and target key pairs. Most tests pass such text directly to the parser, either from a
 * stored fixture or built by helpers, and the last one goes through the command runner. No result
 * means no known conflict, which is also the answer when the text cannot be read.
 */
#include "desktop/globe_shortcut/modifier_mapping.h"
#include "platform/fake/fake_command_runner.h"
#include "support/registry_plist.h"
#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace desktop {
namespace {

using namespace globe_test;

// The root comes from the environment, or is the working directory when the variable is unset. An
// unreadable file records a failure and gives an empty string, which the parser would take as no
// conflict.
std::string fixture(char const* name)
{
    char const* root = std::getenv("ZORVANE_SOURCE_ROOT");
    auto path = std::filesystem::path(root ? root : ".") / "tests/desktop/globe_shortcut/fixtures" / name;
    auto text = test_support::read_file(path);
    EXPECT_TRUE(text) << path;
    return text.value_or("");
}

// A keyboard whose single pair maps the Globe key to the given usage; its other properties keep
// their defaults.
Keyboard globe_to(std::uint64_t target)
{
    return { .pairs = { mapping_pair(kGlobe, target) } };
}

TEST(ModifierMappingConflict, TheFirstKeyboardWithAGlobeKeyThatWasRemappedIsNamed)
{
    // The first keyboard has no Globe key of its own; the second maps Fn to
    // Control and the Globe key to Command; the third is not looked at.
    EXPECT_EQ(modifier_mapping_conflict_in(fixture("ioreg-keyboards.plist")),
        "检测到“Apple Internal Keyboard / Trackpad”的 macOS“修饰键”设置把 🌐 地球键改成了“Command 键”。此时它已不再是地球键，Zorvane 无法可靠接管，而且可能触发输入法切换。请打开“系统设置 → 键盘 → 键盘快捷键 → 修饰键”，把地球键设回“🌐 地球键”，然后点击“重新检查”。");
}

// Left and right variants of a modifier share one name, such as 0x7000000E0 and 0x7000000E4 for
// Control. A target outside the table, zero included, still counts as a conflict and gets the
// general name.
TEST(ModifierMappingConflict, EveryTargetHasItsName)
{
    struct Target {
        std::uint64_t usage;
        char const* name;
    };
    for (auto const& t : std::initializer_list<Target> {
             { 0x700000039, "大写锁定键" },
             { 0x7000000E0, "Control 键" }, { 0x7000000E4, "Control 键" },
             { 0x7000000E1, "Shift 键" }, { 0x7000000E5, "Shift 键" },
             { 0x7000000E2, "Option 键" }, { 0x7000000E6, "Option 键" },
             { 0x7000000E3, "Command 键" }, { 0x7000000E7, "Command 键" },
             { 0x700000004, "其他修饰键" }, { 0, "其他修饰键" },
         }) {
        EXPECT_EQ(modifier_mapping_conflict_in(registry_plist({ globe_to(t.usage) })), conflict_sentence("Magic Keyboard", t.name)) << t.usage;
    }
}

// No sentence means that the keyboards must give no conflict.
struct KeyboardsCase {
    char const* name;
    std::vector<Keyboard> keyboards;
    std::optional<std::string> sentence;
};

TEST(ModifierMappingConflict, WhichKeyboardsAndPairsCount)
{
    auto const caps = conflict_sentence("Magic Keyboard", "大写锁定键");
    // Pairs apply in order, so Globe to Caps Lock followed by Globe to Globe ends as no conflict,
    // and the reverse order ends as one. In the row with a string target, 30064771129 is
    // 0x700000039, the Caps Lock usage: the pair must be dropped for its type, not read as a
    // number. In the last row the first keyboard is skipped for lacking SupportsGlobeKey and the
    // second for mapping Globe to itself, so the third is named and the fourth is not reached.
    for (auto const& c : std::initializer_list<KeyboardsCase> {
             { "the Globe mapping decides over the Fn one", { { .pairs = { mapping_pair(kGlobe, kCapsLock), mapping_pair(kFn, 0x7000000E1) } } }, caps },
             { "an Fn mapping alone", { { .pairs = { mapping_pair(kFn, kCapsLock) } } }, caps },
             { "a later pair of the same source overrides: back to Globe", { { .pairs = { mapping_pair(kGlobe, kCapsLock), mapping_pair(kGlobe, kGlobe) } } }, std::nullopt },
             { "a later pair of the same source overrides: away from Globe", { { .pairs = { mapping_pair(kGlobe, kGlobe), mapping_pair(kGlobe, kCapsLock) } } }, caps },
             { "mapped to the Fn usage it still acts as Globe/Fn", { globe_to(kFn) }, std::nullopt },
             { "only other keys remapped", { { .pairs = { mapping_pair(kCapsLock, 0x7000000E0) } } }, std::nullopt },
             { "no pairs", { { .pairs = {} } }, std::nullopt },
             { "pairs without integer values are left out",
                 { { .pairs = { "<dict><key>HIDKeyboardModifierMappingSrc</key><integer>280379760050179</integer><key>HIDKeyboardModifierMappingDst</key><string>30064771129</string></dict>", "<string>pair</string>" } } }, std::nullopt },
             { "SupportsGlobeKey false", { { .supports_globe = "<false/>", .pairs = { mapping_pair(kGlobe, kCapsLock) } } }, std::nullopt },
             { "SupportsGlobeKey missing", { { .supports_globe = std::nullopt, .pairs = { mapping_pair(kGlobe, kCapsLock) } } }, std::nullopt },
             { "SupportsGlobeKey not a boolean", { { .supports_globe = "<integer>1</integer>", .pairs = { mapping_pair(kGlobe, kCapsLock) } } }, std::nullopt },
             { "no product name", { { .product = std::nullopt, .pairs = { mapping_pair(kGlobe, kCapsLock) } } }, conflict_sentence("当前键盘", "大写锁定键") },
             { "a product name that is not a string", { { .product = std::nullopt, .pairs = { mapping_pair(kGlobe, kCapsLock) }, .extra = "<key>Product</key><integer>7</integer>" } }, conflict_sentence("当前键盘", "大写锁定键") },
             { "the first keyboard giving a sentence wins",
                 { { .product = "Unsupported", .supports_globe = std::nullopt, .pairs = { mapping_pair(kGlobe, kCapsLock) } },
                     { .product = "Untouched", .pairs = { mapping_pair(kGlobe, kGlobe) } },
                     { .product = "First", .pairs = { mapping_pair(kGlobe, 0x7000000E1) } },
                     { .product = "Second", .pairs = { mapping_pair(kGlobe, 0x7000000E0) } } },
                 conflict_sentence("First", "Shift 键") },
         }) {
        EXPECT_EQ(modifier_mapping_conflict_in(registry_plist(c.keyboards)), c.sentence) << c.name;
    }
}

TEST(ModifierMappingConflict, TextThatIsNoRegistryArrayGivesNoConflict)
{
    // The same remapped keyboard is reused below. It would give a conflict inside a complete
    // array, so the empty results come from the surrounding text and not from a harmless mapping.
    auto const remapped = keyboard_entry(globe_to(kCapsLock));
    auto const whole = registry_plist({ remapped });
    // A failed or cut-off command must not warn the user about a setting nobody could read, so
    // each of these gives no conflict. The cut row keeps just the first half of a valid list.
    for (auto const& [name, text] : std::initializer_list<std::pair<char const*, std::string>> {
             { "empty output", "" },
             { "plain text", "ioreg: command not found\n" },
             { "cut off halfway", whole.substr(0, whole.size() / 2) },
             { "a dictionary at the root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + remapped + "</plist>" },
             { "elements that are not dictionaries", registry_plist(std::vector<std::string> { "<string>keyboard</string>", "<integer>3</integer>" }) },
         }) {
        EXPECT_EQ(modifier_mapping_conflict_in(text), std::nullopt) << name;
    }
    // One bad element does not discard the array: the keyboard after the string is still found.
    EXPECT_EQ(modifier_mapping_conflict_in(registry_plist(std::vector<std::string> { "<string>keyboard</string>", remapped })), conflict_sentence("Magic Keyboard", "大写锁定键"))
        << "elements that are not dictionaries are passed over";
}

TEST(ModifierMappingConflict, ReadsTheRegistryThroughTheCommandRunner)
{
    platform::FakeCommandRunner commands;
    // The fake has no output set yet, which stands for a command that fails to run.
    EXPECT_EQ(modifier_mapping_conflict_message(&commands), std::nullopt) << "ioreg could not be run";
    // Checked before the second query, so the log holds exactly one call. The arguments matter
    // because the parser depends on the form of output they request.
    EXPECT_EQ(commands.calls_for_testing(), (std::vector<platform::FakeCommandRunner::Call> { { "ioreg", { "-r", "-c", "AppleHIDKeyboardEventDriverV2", "-a" } } }));

    commands.set_output_for_testing(registry_plist({ globe_to(kCapsLock) }));
    EXPECT_EQ(modifier_mapping_conflict_message(&commands), conflict_sentence("Magic Keyboard", "大写锁定键"));
    // A null runner is accepted and gives no conflict, so callers need no separate check on
    // systems without one.
    EXPECT_EQ(modifier_mapping_conflict_message(nullptr), std::nullopt) << "a system without system commands";
}

}
}
