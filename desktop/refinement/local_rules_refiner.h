// LocalRulesRefiner: the refiner of "localRules", which keeps the cleaned
// text as it is. It holds no state, so any thread may call it at any time.
#pragma once

#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/text_refiner.h"

namespace desktop {

inline constexpr char const* kLocalRulesAvailableText = "本地规则整理始终可用。";

class LocalRulesRefiner final : public TextRefiner {
public:
    TextRefinerProvider provider() const override { return TextRefinerProvider::LocalRules; }
    RefinerAvailability availability() override;
    // The request's text unchanged, blank text included.
    Result<RefinerResult, RefinerError> refine(RefinementRequest const& request) override;
};

}
