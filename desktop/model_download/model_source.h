// ModelSource: which repository and revision of the model hub the model
// comes from.
//
// `ZORVANE_MODEL_REPOSITORY` ("owner/name") and `ZORVANE_MODEL_REVISION`
// name them; a variable that is unset or not valid UTF-8 counts as unset
// and the build's own choice stands in (the CMake cache variables of the
// same names). A variable set to an empty text is taken as it is. Pure;
// any thread.
#pragma once

#include "desktop/records/result.h"
#include "platform/app_paths.h"

#include <expected>
#include <string>
#include <string_view>

namespace desktop {

inline constexpr char const* kModelRepositoryVariable = "ZORVANE_MODEL_REPOSITORY";
inline constexpr char const* kModelRevisionVariable = "ZORVANE_MODEL_REVISION";
inline constexpr char const* kInvalidModelSourceText = "模型下载源配置无效。";

std::string_view built_in_model_repository();
std::string_view built_in_model_revision();

struct ModelSource {
    std::string owner;
    std::string name;
    std::string revision;

    bool operator==(ModelSource const&) const = default;
};

// The id split at its first "/". kInvalidModelSourceText when there is no
// "/", the owner or the name is empty, or the owner, the name or the
// revision is "." or "..", which an address would read as a step up.
Result<ModelSource> model_source(platform::EnvironmentLookup const& environment);

}
