// RepositoryAccess: how this run may use the data directory, as the
// start-up decided before anything opened it (desktop/startup/instance_claim.h).
// A plain value; at most one of its two members is set, and with neither
// the repository opens as usual.
#pragma once

#include "core/error.h"

#include <optional>
#include <string>

namespace desktop {

struct RepositoryAccess {
    // The repository stays closed, with this text as its reason.
    std::optional<std::string> refusal;
    // The data is read but never written: why the directory cannot be.
    std::optional<core::Error> unwritable;
};

}
