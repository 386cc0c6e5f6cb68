/*
 * Lets a worker thread ask the user for a file and blocks it until the GTK loop has the answer.
 * `open_file` makes a promise and posts `show_dialog` to the main thread, which moves the promise
 * into a PendingDialog tied to the dialog's response signal. `on_response` fills it and destroys
 * the dialog. If a shown dialog is destroyed unanswered, the waiting `future.get()` throws and the
 * caller gets an error.
 */
#include "platform/linux/gtk_file_dialog.h"

#include "core/exception_filter.h"

#include <algorithm>
#include <cctype>
#include <future>

namespace platform {

namespace {

using Answer = ErrorOr<std::optional<std::filesystem::path>>;

// Lives as long as the dialog's response handler: GLib frees it when the
// dialog goes away, so an unanswered dialog breaks the promise.
struct PendingDialog {
    std::promise<Answer> answer;
    // A promise takes one value, so a second response must not reach `set_value`, which would
    // throw.
    bool answered { false };
};

void on_response(GtkDialog* dialog, int response, gpointer data) noexcept
{
    core::run_logged("the file dialog", [&] {
        auto& pending = *static_cast<PendingDialog*>(data);
        if (pending.answered)
            return;
        pending.answered = true;
        std::optional<std::filesystem::path> chosen;
        // Cancelling or closing the dialog arrives with another response code and leaves `chosen`
        // empty: a successful answer without a path, not an error. A null filename ends the same
        // way.
        if (response == GTK_RESPONSE_ACCEPT) {
            GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
            if (file)
                chosen = std::filesystem::path(file.get());
        }
        pending.answer.set_value(std::move(chosen));
        gtk_widget_destroy(GTK_WIDGET(dialog));
    });
}

void show_dialog(GtkWindow* parent, OpenFileRequest const& request, std::promise<Answer> answer)
{
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    for (auto const& filter : request.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (auto const& pattern : file_filter_patterns(filter))
            gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter); // takes the floating reference
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Destroying the parent destroys the dialog too, which wakes the thread in `open_file` with an
    // error.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    auto* pending = new PendingDialog { .answer = std::move(answer) };
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending,
        [](gpointer data, GClosure*) { delete static_cast<PendingDialog*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

}

std::vector<std::string> file_filter_patterns(FileFilter const& filter)
{
    std::vector<std::string> patterns;
    auto add = [&](std::string pattern) {
        // Keeps the first of equal patterns: "wav" and "WAV" together give "*.wav" and "*.WAV"
        // once each, and "001" gives just "*.001".
        if (std::ranges::find(patterns, pattern) == patterns.end())
            patterns.push_back(std::move(pattern));
    };
    for (auto const& extension : filter.extensions) {
        std::string lower = extension;
        std::string upper = extension;
        // The parameter is unsigned because `std::tolower` is undefined for negative char values,
        // such as UTF-8 bytes where char is signed.
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        add("*." + lower);
        add("*." + upper);
    }
    return patterns;
}

GtkFileDialog::GtkFileDialog(GtkShell& shell)
    : m_shell(shell)
{
}

ErrorOr<std::optional<std::filesystem::path>> GtkFileDialog::open_file(OpenFileRequest const& request)
{
    // Waiting here would block the very loop that has to deliver the user's response.
    if (m_shell.main_thread().is_main_thread())
        return std::unexpected(Error::message("the file dialog cannot wait for an answer on the main thread"));
    std::promise<Answer> answer;
    auto future = answer.get_future();
    // std::function needs a copyable task; the promise travels in a
    // shared_ptr, so dropping the task breaks it.
    auto shared_answer = std::make_shared<std::promise<Answer>>(std::move(answer));
    m_shell.main_thread().post([this, request, shared_answer] {
        show_dialog(m_shell.gtk_window(kMainWindowLabel), request, std::move(*shared_answer));
    });
    try {
        // Nothing stores an exception in the promise, so a future_error here means it was
        // destroyed unfilled.
        return future.get();
    } catch (std::future_error const&) {
        return std::unexpected(Error::message("the file dialog closed without an answer"));
    }
}

}
