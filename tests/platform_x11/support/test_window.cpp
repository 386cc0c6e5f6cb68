// A small GTK window with one text entry, standing in for "the application
// the user was typing in": it takes the keyboard focus when it is mapped and
// reports on standard output
//   ready <window id>   once it has the focus
//   text <entry text>   whenever the entry's text changes
//   key <name> <state>  for every key press it gets (for a failure's story)
//   release <name>, focus-out   likewise
// With --clear the entry is emptied after each report of a non-empty text,
// so that a series of pastes can be told apart. It runs until it is killed
// or its standard input closes.
#include <cstdio>
#include <cstring>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

bool g_clear_after_report = false;

gboolean clear_entry(gpointer entry) noexcept
{
    gtk_entry_set_text(GTK_ENTRY(entry), "");
    return G_SOURCE_REMOVE;
}

gboolean on_map(GtkWidget* window, GdkEvent*, gpointer) noexcept
{
    // No window manager runs under the test display, so the focus has to be
    // set by hand.
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    return FALSE;
}

gboolean on_focus_in(GtkWidget* window, GdkEvent*, gpointer) noexcept
{
    static bool reported = false;
    if (!reported) {
        reported = true;
        std::printf("ready %lu\n", GDK_WINDOW_XID(gtk_widget_get_window(window)));
        std::fflush(stdout);
    }
    return FALSE;
}

void on_changed(GtkEditable* entry, gpointer) noexcept
{
    char const* text = gtk_entry_get_text(GTK_ENTRY(entry));
    std::printf("text %s\n", text);
    std::fflush(stdout);
    // Not from inside the entry's own change.
    if (g_clear_after_report && *text != '\0')
        g_idle_add(clear_entry, entry);
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) noexcept
{
    char const* name = gdk_keyval_name(event->keyval);
    std::printf("key %s 0x%x\n", name ? name : "?", event->state);
    std::fflush(stdout);
    return FALSE;
}

gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer) noexcept
{
    char const* name = gdk_keyval_name(event->keyval);
    std::printf("release %s\n", name ? name : "?");
    std::fflush(stdout);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer) noexcept
{
    std::printf("focus-out\n");
    std::fflush(stdout);
    return FALSE;
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) noexcept
{
    gtk_main_quit();
    return FALSE;
}

}

int main(int argc, char** argv)
{
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    g_clear_after_report = argc > 1 && std::strcmp(argv[1], "--clear") == 0;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "zorvane test window");
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 80);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);

    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_key_release), nullptr);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);
    g_signal_connect(entry, "changed", G_CALLBACK(on_changed), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR | G_IO_IN), on_stdin, nullptr);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
