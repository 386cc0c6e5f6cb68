// The open-file dialog on the real display: its title and filters, an
// answer, a cancel, and the refusal to wait on the main thread.
#include "platform_shell/xvfb/shell_harness.h"

#include "platform/linux/gtk_file_dialog.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fmt/core.h>
#include <thread>

namespace shell_test {
namespace {

platform::OpenFileRequest audio_request()
{
    return { .title = "选择要识别的音频", .filters = { { .name = "音频", .extensions = { "wav", "mp3" } } } };
}

GtkFileChooserDialog* find_dialog()
{
    GtkFileChooserDialog* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_FILE_CHOOSER_DIALOG(item->data);
    }
    g_list_free(toplevels);
    return found;
}

bool filter_accepts(GtkFileFilter* filter, char const* name)
{
    GtkFileFilterInfo info {};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info);
}

class ShellFileDialog : public testing::Test {
protected:
    std::future<platform::ErrorOr<std::optional<std::filesystem::path>>> open_from_another_thread()
    {
        return std::async(std::launch::async, [this] { return m_dialog.open_file(audio_request()); });
    }

    bool wait_for_dialog()
    {
        return test_support::wait_until([&] { return Harness::get().on_main([] { return find_dialog() != nullptr; }); }, kPatience);
    }

    platform::GtkFileDialog m_dialog { Harness::get().shell() };
};

TEST_F(ShellFileDialog, answers_the_chosen_file)
{
    auto const directory = std::filesystem::temp_directory_path() / "zorvane-dialog-test";
    std::filesystem::create_directories(directory);
    auto const file = directory / "clip.WAV";
    std::ofstream(file) << "RIFF";

    auto answer = open_from_another_thread();
    ASSERT_TRUE(wait_for_dialog());
    auto& harness = Harness::get();
    auto const seen = harness.on_main([&] {
        auto* dialog = find_dialog();
        std::vector<std::string> facts { gtk_window_get_title(GTK_WINDOW(dialog)) };
        GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = filters; item != nullptr; item = item->next) {
            auto* filter = GTK_FILE_FILTER(item->data);
            facts.push_back(gtk_file_filter_get_name(filter));
            for (auto const* name : { "clip.wav", "clip.WAV", "song.MP3", "notes.txt", "clip.wav.txt" })
                facts.push_back(fmt::format("{} {}", name, filter_accepts(filter, name) ? "shown" : "hidden"));
        }
        g_slist_free(filters);
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), file.c_str());
        return facts;
    });
    EXPECT_THAT(seen, testing::ElementsAre("选择要识别的音频", "音频", "clip.wav shown", "clip.WAV shown", "song.MP3 shown", "notes.txt hidden", "clip.wav.txt hidden"));

    // The chooser selects the file once it has read the folder.
    EXPECT_TRUE(test_support::wait_until([&] {
        return harness.on_main([&] {
            platform::GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(find_dialog())));
            return chosen && file == chosen.get();
        });
    }, kPatience));
    harness.on_main([] { gtk_dialog_response(GTK_DIALOG(find_dialog()), GTK_RESPONSE_ACCEPT); });

    auto result = answer.get();
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, file);
    EXPECT_TRUE(test_support::wait_until([&] { return harness.on_main([] { return find_dialog() == nullptr; }); }, kPatience));
    std::filesystem::remove_all(directory);
}

TEST_F(ShellFileDialog, cancel_answers_nothing)
{
    auto answer = open_from_another_thread();
    ASSERT_TRUE(wait_for_dialog());
    Harness::get().on_main([] { gtk_dialog_response(GTK_DIALOG(find_dialog()), GTK_RESPONSE_CANCEL); });
    auto result = answer.get();
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, std::nullopt);
}

TEST_F(ShellFileDialog, refuses_to_wait_on_the_main_thread)
{
    auto result = Harness::get().on_main([&] { return m_dialog.open_file(audio_request()); });
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().text(), testing::HasSubstr("main thread"));
}

}
}
