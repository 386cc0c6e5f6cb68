// PageRecovery: what to do when a window's page does not come up or goes
// away, and how often.
//
// A page is expected to have its document within `kDocumentTime` of the
// start of its load, and to have sent its first command (its script runs)
// within `ready_time()` of the document's arrival. A page that misses
// either, whose load failed, whose web process ended or that stopped
// answering gets a remedy: a reload, or an end of its web process (which
// then reloads every page in it) when a reload alone cannot help. At most
// `kReloadsInARow` remedies follow each other without the page getting
// ready in between; after that the page is left as it is until the user
// asks for its window again (`restore`), so a page that can never come up
// is not reloaded forever. Each later attempt in a row is given more time
// to become ready, so a page that is only slow on a loaded machine gets
// there instead of being cut off again and again.
//
// A plain value without GTK; the window that owns it uses it on the main
// thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform {

enum class PageTrouble {
    WebProcessCrashed,
    WebProcessOutOfMemory,
    WebProcessEnded, // by the application, for this page or another in the process
    LoadFailed,
    NoDocument, // the load's document did not arrive in time
    NotReady, // the document arrived, its script sent nothing in time
    StoppedAnswering, // a ready page left a check unanswered
};

enum class PageRemedy {
    Reload,
    EndWebProcess,
    LeaveAsItIs,
};

class PageRecovery {
public:
    static constexpr int kReloadsInARow = 3;
    static constexpr std::chrono::seconds kDocumentTime { 30 };
    static constexpr std::chrono::seconds kReadyTime { 5 };

    // The time the current attempt gives the page's script after its
    // document arrived: longer for each attempt in a row.
    std::chrono::seconds ready_time() const { return kReadyTime * (m_in_a_row + 1); }

    // The page sent a command: its script runs. A later trouble starts a
    // new row of attempts.
    void page_ready();

    // The remedy for `trouble`, counted as one attempt of the row; when the
    // row is used up the page is left as it is (`gave_up()` is then true).
    PageRemedy remedy_for(PageTrouble trouble);

    bool gave_up() const { return m_gave_up; }
    // The attempts of the current row so far.
    int attempts() const { return m_in_a_row; }

    // The user asked for the window: a page that was given up gets a new
    // row of attempts. False (and nothing changes) for a page still in its
    // row.
    bool restore();

private:
    int m_in_a_row { 0 };
    bool m_gave_up { false };
};

// The log's words for a trouble ("its web process crashed").
std::string page_trouble_text(PageTrouble trouble, std::string_view detail = {});

}
