// The application as `main` starts it (the GTK shell, the embedded pages,
// the Linux services, the real page bridge), with its data in scratch XDG
// directories: a damaged data file, no recognition model in the cache. A
// driver thread reads the main page as the user sees it and presses the
// shortcut with xdotool, and the data file and the temporary directory are
// read afterwards.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "desktop/repository/repository_file.h"
#include "support/command_output.h"
#include "support/file_contents.h"
#include "support/in_process_app.h"
#include "support/page_driver.h"
#include "support/scratch_home.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <fstream>

namespace {

constexpr char const* kDamaged = R"({"version": 1, "settings": {})";
constexpr char const* kModelMissing = "请先在“转码”页面下载本地识别模型。";

// Whether the overlay window is mapped, as another program sees it.
bool overlay_visible()
{
    return !test_support::output_of("xdotool search --onlyvisible --name 'Zorvane 录音状态' 2>/dev/null").empty();
}

std::string text_of(test_support::PageDriver& page, std::string const& body)
{
    auto answer = page.ask(body);
    if (!answer)
        return "(the page failed: " + answer.error() + ")";
    return answer->is_string() ? answer->get<std::string>() : answer->dump();
}

void drive(test_support::PageDriver& page, std::filesystem::path const& data_file, std::filesystem::path const& temp_dir)
{
    ASSERT_TRUE(page.wait_for_page()) << "the main page never listened for the status";

    // The data file: said on every page, from the first status on, and in
    // place of the history's and the dictionary's empty pages.
    auto const warning = text_of(page, R"JS(return (await until(() => document.querySelector(".data-warning"), "data warning")).textContent;)JS");
    EXPECT_TRUE(warning.starts_with("本地数据提示：本地数据文件已损坏，未覆盖原文件 " + data_file.string())) << warning;
    for (char const* key : { "home", "refinement", "settings", "transcription" }) {
        EXPECT_EQ(text_of(page, std::string("await tab(\"") + key + "\"); return document.querySelector(\".data-warning\")?.textContent ?? \"none\";"), warning) << key;
    }
    for (auto [key, title, empty] : { std::tuple { "history", "本地历史无法读取", "还没有历史" }, std::tuple { "dictionary", "个人词典无法读取", "还没有词条" } }) {
        auto const shown = text_of(page, std::string("await tab(\"") + key + "\"); const empty = await until(() => document.querySelector(\".empty\"), \"empty\"); return empty.querySelector(\".empty__title\").textContent + \" \" + empty.querySelector(\".empty__text\").textContent;");
        EXPECT_TRUE(shown.starts_with(std::string(title) + " 本地数据文件已损坏，未覆盖原文件 ")) << shown;
        EXPECT_EQ(shown.find(empty), std::string::npos) << shown;
    }

    // No model: the home page says so before anyone speaks, and the
    // shortcut is refused with that text instead of recording.
    auto const note = text_of(page, R"JS(await tab("home"); return (await until(() => document.querySelector(".dictation .note--warning"), "note")).textContent;)JS");
    EXPECT_NE(note.find(kModelMissing), std::string::npos) << note;
    test_support::PageDriver overlay(page.shell(), "overlay");
    text_of(overlay, R"JS(
window.__seenCards = [];
const note = () => {
  const pill = document.querySelector(".status-pill");
  if (!pill) return;
  const text = pill.querySelector(".status-pill__title").textContent + " " + pill.querySelector(".status-pill__detail").textContent;
  if (window.__seenCards[window.__seenCards.length - 1] !== text) window.__seenCards.push(text);
};
new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
return "watching";
)JS");
    std::atomic<bool> overlay_was_visible { false };
    std::thread watcher([&] {
        (void)test_support::wait_until([&] { return overlay_was_visible = overlay_visible(); }, std::chrono::seconds(60));
    });
    EXPECT_EQ(std::system("xdotool key ctrl+shift+space"), 0);
    auto const refused = text_of(page, R"JS(
for (let i = 0; i < 2400; i++) {
  const status = await window.__ZORVANE__.invoke("get_status", {});
  if (status.message !== null && status.message.startsWith("请先")) return status.message + " " + status.sessionState;
  if (status.sessionState === "recording") return "recording";
  await new Promise((resolve) => setTimeout(resolve, 25));
}
return "no answer to the shortcut";
)JS");
    EXPECT_EQ(refused, std::string(kModelMissing) + " idle");
    // The press came from wherever the user was: the overlay says it too,
    // for a moment, and then goes again (what it showed was recorded while
    // it showed, however slowly this test looks).
    watcher.join();
    auto const cards = text_of(overlay, "return JSON.stringify(window.__seenCards);");
    EXPECT_EQ(cards, nlohmann::json(std::vector<std::string> { std::string("无法开始听写 ") + kModelMissing }).dump());
    EXPECT_TRUE(overlay_was_visible) << "the overlay window never showed the refusal";
    EXPECT_TRUE(test_support::wait_until([] { return !overlay_visible(); })) << "the overlay stayed after the refusal's time";
    for (auto const& entry : std::filesystem::directory_iterator(temp_dir))
        EXPECT_FALSE(entry.path().filename().string().starts_with("zorvane-recording-")) << entry.path();

    // Without a readable data file the shortcut runs in hold mode (a tap
    // records only while the keys are down), and every text says hold: the
    // home page's hint and dictation title, the shortcut card, the mode
    // the settings page shows and its hint.
    auto const home_mode = text_of(page, R"JS(
await tab("home");
await until(() => [...document.querySelectorAll(".status-card")].some((card) => card.textContent.includes("系统全局快捷键已启用")), "registered shortcut card");
const shortcutCard = [...document.querySelectorAll(".status-card")].find((card) => card.textContent.includes("全局快捷键"));
return JSON.stringify({
  intro: document.body.innerText.includes("按住 ⌘⇧Space，松开后识别"),
  introToggle: document.body.innerText.includes("再按一次停止"),
  title: document.querySelector(".dictation .card-title").textContent,
  card: shortcutCard.querySelector(".status-card__detail").textContent,
});
)JS");
    EXPECT_EQ(home_mode, R"({"intro":true,"introToggle":false,"title":"按住说，松开识别","card":"⌘⇧Space 系统全局快捷键已启用：按住开始说话，松开后停止并识别。"})");
    auto const settings_mode = text_of(page, R"JS(
await tab("settings");
const field = await until(() => [...document.querySelectorAll(".field")].find((f) => f.textContent.includes("组合键行为")), "mode field");
return JSON.stringify({ mode: field.querySelector("select").value, hint: field.textContent.includes("按住开始，松开完成。"), bar: document.querySelector(".save-bar__line").textContent });
)JS");
    EXPECT_EQ(settings_mode, R"({"mode":"hold","hint":true,"bar":"当前：⌘⇧Space · 全局生效"})");

    // No Globe key here: its choices cannot be taken and are not recommended.
    auto const globe = text_of(page, R"JS(
await tab("settings");
const group = await until(() => document.querySelector(".globe-group"), "globe group");
const radios = [...group.querySelectorAll('input[type="radio"]')].map((radio) => radio.disabled);
return JSON.stringify({ platform: window.__ZORVANE__.platform, radios, marked: group.querySelectorAll(".globe-choice__mark").length, note: group.querySelector(".globe-group__unavailable")?.textContent ?? "" });
)JS");
    EXPECT_EQ(globe, R"({"platform":"linux","radios":[false,true,true],"marked":0,"note":"此系统没有可接管的 🌐 地球键，请改用普通组合键。"})");
}

TEST(FirstStartEndToEnd, ADamagedDataFileNoModelAndNoGlobeKeyAreToldBeforeAnythingIsTried)
{
    test_support::ScratchHome home;
    std::filesystem::create_directories(home.data_dir());
    auto const data_file = home.data_dir() / desktop::kDataFileName;
    std::ofstream(data_file, std::ios::binary) << kDamaged;
    ::unsetenv("ZORVANE_MODEL_PATH");

    auto status = test_support::run_app_driven_by([&](platform::GtkShell& shell) {
        test_support::PageDriver page(shell);
        drive(page, data_file, home.temp_dir());
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test_support::read_file(data_file), kDamaged) << "the damaged file is left as it was";
}

}
