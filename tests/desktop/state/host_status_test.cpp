/*
 * Pins the JSON that a host snapshot turns into, down to key order, nulls and number format. The
 * snapshot is a plain record that the tests fill in directly; when it comes from Host::status it
 * also carries a rising sequence mark, which is written as a last key only if set. The recording
 * level is covered from both ends: how its float is printed, and how it is read out of a cell that
 * stores raw bits.
 */
#include "desktop/state/host.h"
#include "desktop/state/host_status.h"

#include <bit>
#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(HostStatusJson, GoldenWithEveryKeyInOrderAndAbsentValuesAsNull)
{
    HostStatus status;
    status.engine = "mock";
    status.engineAvailable = true;
    status.shortcutLabel = "⌘⇧Space";
    status.shortcutMessage = "正在检查快捷键（切换模式）…";
    status.textRefinerMessage = "尚未安装Codex 智能整理适配器。";
    status.message = "准备就绪。";
    status.recordingLevel = 0.1F;
    status.dictionaryCount = 2;
    status.historyCount = 7;

    // The comparison is on text, so moving, renaming or leaving out a key fails. The settings are
    // inserted from their own to_json, which keeps this test independent of their content.
    auto const expected = std::string(R"({"workerRunning":false,"workerReady":false,"engine":"mock","engineAvailable":true,"modelLoaded":false,)"
                                      R"("modelAvailable":false,"sessionState":"idle","latestResult":null,"message":"准备就绪。","shortcutLabel":"⌘⇧Space",)"
                                      R"("shortcutRegistered":false,"shortcutMessage":"正在检查快捷键（切换模式）…","microphoneReady":false,)"
                                      R"("microphoneMessage":null,"captureMode":null,"recordingDurationSeconds":null,"recordingLevel":0.1,"liveAsr":null,)"
                                      R"("insertion":null,"settings":)")
        + Settings::defaults().to_json()
        + R"(,"dictionaryCount":2,"historyCount":7,"persistenceMessage":null,"textRefinerAvailable":false,)"
          R"("textRefinerMessage":"尚未安装Codex 智能整理适配器。","refinementProgress":null,"cancelAvailable":false,)"
          R"("escapeCancelRegistered":false,"overlayAction":null,"overlayActionAttached":false,"showRefinementProgressInOverlay":false})";
    EXPECT_EQ(status.to_json(), expected);
    EXPECT_EQ(status.to_json_value().size(), 31U);
}

TEST(HostStatusJson, TheOrderingMarkFollowsTheKeysWhenSet)
{
    HostStatus status;
    status.sequence = { 7 };
    auto const json = status.to_json_value();
    EXPECT_EQ(json.size(), 32U);
    // The last entry is the mark, which holds only because the JSON object keeps insertion order;
    // sorted keys would put "workerRunning" last.
    EXPECT_EQ(json.rbegin().key(), "sequence");
    EXPECT_EQ(json["sequence"], 7);
    status.sequence = {};
    EXPECT_EQ(status.to_json_value().size(), 31U) << "an unstamped snapshot carries no mark";
}

TEST(HostStatusJson, EachSnapshotOfTheHostHasAHigherMark)
{
    Host host;
    auto const first = host.status();
    auto const second = host.status();
    EXPECT_GT(first.sequence.value, 0U);
    EXPECT_GT(second.sequence.value, first.sequence.value);
    // Equality leaves the mark out, so two snapshots can be compared for a real change although
    // their marks differ.
    EXPECT_EQ(first, second) << "the same state, whatever the marks";
}

TEST(HostStatusJson, RecordsAndActionInsideTheSnapshot)
{
    HostStatus status;
    status.sessionState = core::SessionState::Rewriting;
    status.overlayAction = OverlayAction::BrowserRequired;
    status.insertion = InsertionOutcome { InsertionState::Pasted, "已粘贴" };
    // 2.5, like 1.5 below, is exact in binary, so it can be compared for equality after the
    // conversion.
    status.refinementProgress = RefinementProgress { .failedSeconds = 2.5, .error = "失败" };
    status.recordingDurationSeconds = 1.5;
    auto const json = status.to_json_value();
    EXPECT_EQ(json["sessionState"], "rewriting");
    EXPECT_EQ(json["overlayAction"], "browserRequired");
    EXPECT_EQ(json["insertion"]["state"], "pasted");
    EXPECT_EQ(json["refinementProgress"]["failedSeconds"], 2.5);
    EXPECT_EQ(json["recordingDurationSeconds"], 1.5);
}

TEST(HostStatusJson, RecordingLevelIsTheShortestFormOfTheFloat)
{
    struct Case {
        float level;
        char const* written;
    };
    // The shortest digits that give back the same float are written: 0.123456789F becomes
    // 0.12345679. Widening to double first would turn 0.1F into 0.10000000149011612. Whole values
    // keep a decimal point, as in 1.0.
    for (auto const& [level, written] : std::initializer_list<Case> {
             { 0.1F, "0.1" },
             { 0.3F, "0.3" },
             { 0.0F, "0.0" },
             { 1.0F, "1.0" },
             { 0.123456789F, "0.12345679" },
         }) {
        HostStatus status;
        status.recordingLevel = level;
        auto const text = status.to_json();
        // The trailing comma closes the number; without it "0.1" would also match a longer value
        // that starts with the same digits.
        EXPECT_NE(text.find(std::string(R"("recordingLevel":)") + written + ","), std::string::npos) << written << " in " << text;
    }
}

TEST(RecordingLevel, CellIsReadAsAFloatAndClampedToZeroToOne)
{
    struct Case {
        float stored;
        float read;
    };
    // Values outside the range go to the nearer end: 1.7 reads as 1.0 and -0.2 as 0.0. NaN needs
    // its own case, since comparisons with it are false and a plain clamp would let it through.
    for (auto const& [stored, read] : std::initializer_list<Case> {
             { 0.5F, 0.5F },
             { 1.7F, 1.0F },
             { -0.2F, 0.0F },
             { 0.0F, 0.0F },
             { std::numeric_limits<float>::quiet_NaN(), 0.0F },
         }) {
        // The cell holds the float's bit pattern as a 32-bit integer, so the value is
        // reinterpreted; a numeric conversion would turn 0.5 into 0.
        RecordingLevelCell cell { std::bit_cast<std::uint32_t>(stored) };
        EXPECT_EQ(read_recording_level(&cell), read) << stored;
    }
    // A missing cell reads as silence, so callers need no check of their own.
    EXPECT_EQ(read_recording_level(nullptr), 0.0F);
}

}
}
