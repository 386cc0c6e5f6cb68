/*
 * Puts the fixed sentence in place of a timeout's empty message.
 */
#include "desktop/refinement/refiner_error.h"

namespace desktop {

std::string RefinerError::display_text() const
{
    if (m_kind == Kind::Timeout)
        return kRefinerTimeoutText;
    return m_message;
}

}
