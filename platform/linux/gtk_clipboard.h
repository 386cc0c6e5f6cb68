// GtkTextClipboard: the system clipboard through GTK.
//
// `write_text` may be called from any thread; the write is posted to the
// main thread (where GTK lives) and `done` runs there. The process owns the
// X11 CLIPBOARD selection afterwards and answers other applications' paste
// requests from the main loop for as long as it runs; the text is also
// offered to a clipboard manager, where the desktop runs one, so that it
// outlives the process.
#pragma once

#include "platform/clipboard.h"
#include "platform/main_thread.h"

namespace platform {

class GtkTextClipboard final : public Clipboard {
public:
    explicit GtkTextClipboard(MainThread& main_thread);

    void write_text(std::string text, ClipboardDone done) override;

private:
    MainThread& m_main_thread;
};

}
