/*
 * Takes a finished text through clipboard, permission, focus and keystroke, in that order. The
 * clipboard comes first, so when a later step fails the user can still paste by hand, and the
 * outcome says the text was copied. Only a blank text or an unsuccessful clipboard write ends as
 * Failed.
 */
#include "desktop/insertion/copy_and_paste.h"

#include "core/text.h"
#include "desktop/insertion/insertion_outcome.h"
#include "desktop/insertion/paste_keystroke.h"

namespace desktop {

namespace {

bool write_clipboard(InsertionServices const& services, std::string_view text)
{
    if (!services.clipboard)
        return false;
    auto reply = platform::write_text_reply(*services.clipboard, std::string(text));
    auto written = reply.recv_timeout(services.timing.clipboard_wait);
    // A timeout brings no answer and an unsuccessful write brings false; both count as not
    // written.
    return written && *written;
}

InsertionOutcome failed_insertion(char const* message)
{
    return { .state = InsertionState::Failed, .message = message };
}

}

InsertionOutcome copy_and_maybe_paste(InsertionServices const& services, std::string_view text, AutoPaste auto_paste, InsertionTarget target)
{
    // Trimming serves this test alone; the text is copied with its surrounding whitespace.
    if (core::trim(text).empty())
        return failed_insertion(kBlankTextMessage);
    // The clipboard's own reason is not shown: the user can do nothing
    // with it, and the text is still in the status.
    if (!write_clipboard(services, text))
        return failed_insertion(kClipboardFailedMessage);
    if (auto_paste == AutoPaste::No)
        return { .state = InsertionState::CopiedOnly, .message = kCopiedOnlyMessage };
    if (!services.accessibility || !services.accessibility->is_trusted(platform::AccessibilityPrompt::No))
        return { .state = InsertionState::CopiedNeedsPermission, .message = kCopiedNeedsPermissionMessage };
    // The keystroke goes to whatever is in front, so the target must be activated before it is
    // sent.
    if (auto restored = restore_insertion_target(services, target); !restored)
        return map_insertion_outcome(Pasted::No, restored.error());
    if (auto pasted = paste_with_keystroke(services); !pasted)
        return map_insertion_outcome(Pasted::No, pasted.error());
    return map_insertion_outcome(Pasted::Yes, std::nullopt);
}

InsertionOutcome copy_and_maybe_paste(platform::Shell& app, std::string_view text, AutoPaste auto_paste, InsertionTarget target)
{
    return copy_and_maybe_paste(InsertionServices::from_app(app), text, auto_paste, target);
}

}
