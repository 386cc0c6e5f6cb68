#include "platform/linux/gtk_clipboard.h"

#include "core/exception_filter.h"

#include <cassert>
#include <memory>

#include <gtk/gtk.h>

namespace platform {

namespace {

struct TargetListUnref {
    void operator()(GtkTargetList* list) const { gtk_target_list_unref(list); }
};

struct TargetTable {
    GtkTargetEntry* entries { nullptr };
    int count { 0 };
    ~TargetTable() { gtk_target_table_free(entries, count); }
};

// GTK owns the text from a successful set until it calls the clear
// function (another owner took the clipboard, or the clipboard went away).
void provide_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer owned) noexcept
{
    core::run_logged("clipboard request", [&] {
        auto const* text = static_cast<std::string const*>(owned);
        gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
    });
}

void release_text(GtkClipboard*, gpointer owned) noexcept
{
    delete static_cast<std::string*>(owned);
}

core::ErrorOr<void> set_clipboard_text(std::string text)
{
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return std::unexpected(core::Error::message("没有可用的图形显示，无法使用剪贴板"));
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr)
        return std::unexpected(core::Error::message("无法打开系统剪贴板"));

    std::unique_ptr<GtkTargetList, TargetListUnref> targets(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add_text_targets(targets.get(), 0);
    TargetTable table;
    table.entries = gtk_target_table_new_from_list(targets.get(), &table.count);

    auto owned = std::make_unique<std::string>(std::move(text));
    if (!gtk_clipboard_set_with_data(clipboard, table.entries, static_cast<guint>(table.count), provide_text, release_text, owned.get()))
        return std::unexpected(core::Error::message("无法取得系统剪贴板"));
    (void)owned.release();

    // Lets a clipboard manager copy the text now, so that it stays
    // pasteable after this process ends; without one this returns at once.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
    return {};
}

}

GtkTextClipboard::GtkTextClipboard(MainThread& main_thread)
    : m_main_thread(main_thread)
{
}

void GtkTextClipboard::write_text(std::string text, ClipboardDone done)
{
    // MainThread takes copyable tasks; the completion is move-only.
    struct Write {
        std::string text;
        ClipboardDone done;
    };
    auto write = std::make_shared<Write>(std::move(text), std::move(done));
    m_main_thread.post([main_thread = &m_main_thread, write] {
        assert(main_thread->is_main_thread());
        (void)main_thread;
        auto result = set_clipboard_text(std::move(write->text));
        core::run_logged("clipboard completion", [&] { write->done(std::move(result)); });
    });
}

}
