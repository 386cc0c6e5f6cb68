/*
 * Chooses the remedy for a failing page from the kind of trouble and the number of attempts
 * already made. remedy_for() counts up until the row is used up, and page_ready() or a successful
 * restore() starts again from zero.
 */
#include "platform/linux/page_recovery.h"

#include <fmt/format.h>

namespace platform {

void PageRecovery::page_ready()
{
    m_in_a_row = 0;
    m_gave_up = false;
}

PageRemedy PageRecovery::remedy_for(PageTrouble trouble)
{
    if (m_gave_up)
        return PageRemedy::LeaveAsItIs;
    // With a limit of 3, the first three troubles get a remedy and the fourth sets m_gave_up.
    // NotReady four times running gives Reload, EndWebProcess, EndWebProcess, LeaveAsItIs.
    if (m_in_a_row >= kReloadsInARow) {
        m_gave_up = true;
        return PageRemedy::LeaveAsItIs;
    }
    // Read before the increment, which would otherwise make it false every time.
    bool const first_of_row = m_in_a_row == 0;
    ++m_in_a_row;
    switch (trouble) {
    case PageTrouble::WebProcessCrashed:
    case PageTrouble::WebProcessOutOfMemory:
    case PageTrouble::WebProcessEnded:
    case PageTrouble::LoadFailed:
        return PageRemedy::Reload;
    case PageTrouble::NotReady:
        // A load that lost its way in a live process comes up on a reload;
        // when that did not help either, the process itself is stuck.
        return first_of_row ? PageRemedy::Reload : PageRemedy::EndWebProcess;
    case PageTrouble::NoDocument:
    case PageTrouble::StoppedAnswering:
        // The process does not answer: a reload would go to it too.
        return PageRemedy::EndWebProcess;
    }
    return PageRemedy::Reload;
}

bool PageRecovery::restore()
{
    if (!m_gave_up)
        return false;
    page_ready();
    return true;
}

std::string page_trouble_text(PageTrouble trouble, std::string_view detail)
{
    // Adds the detail after a colon, as in "its load failed: timeout"; the three web process texts
    // do not use it.
    auto const with_detail = [&](std::string_view text) {
        return detail.empty() ? std::string(text) : fmt::format("{}: {}", text, detail);
    };
    switch (trouble) {
    case PageTrouble::WebProcessCrashed:
        return "its web process crashed";
    case PageTrouble::WebProcessOutOfMemory:
        return "its web process went over its memory limit";
    case PageTrouble::WebProcessEnded:
        return "its web process was ended";
    case PageTrouble::LoadFailed:
        return with_detail("its load failed");
    case PageTrouble::NoDocument:
        return with_detail("its document did not arrive");
    case PageTrouble::NotReady:
        return with_detail("its script sent nothing");
    case PageTrouble::StoppedAnswering:
        return with_detail("it stopped answering");
    }
    return "it failed";
}

}
