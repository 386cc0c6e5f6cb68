// The handles the status snapshot keeps on a running dictation: the
// recording's level cell and the live task's status are the very cells the
// Host shows, shared rather than copied.
#include "desktop/audio/recording_session.h"
#include "desktop/live_asr/live_asr_status.h"
#include "desktop/state/host.h"
#include "platform/fake/fake_audio_host.h"
#include "support/scratch_directory.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusHandles, TheHostShowsTheRecordingLevelAndTheLiveStatusAsTheyChange)
{
    platform::FakeAudioHost audio;
    audio.set_default_device_for_testing("Fake Mic", { 1, 16000, platform::SampleFormat::I16 });
    test_support::ScratchDirectory temp;
    auto session = desktop::RecordingSession::start(audio, temp.path());
    ASSERT_TRUE(session);
    auto live = std::make_shared<desktop::LiveStatusShared>();

    desktop::Host host;
    host.recording_level = session->level;
    host.live_status = live;
    audio.push_i16_for_testing(std::vector<std::int16_t> { 100, -16384 });
    desktop::set_progress(*live, desktop::failed_live_status("断了"));

    auto const status = host.status();
    EXPECT_EQ(status.recordingLevel, 16384.0F / 32767.0F);
    ASSERT_TRUE(status.liveAsr);
    EXPECT_EQ(status.liveAsr->error, "断了");
    EXPECT_TRUE(status.liveAsr->fallbackRequired);
}

}
