/*
 * Answers from a constant and the request alone, so no call here returns an error.
 */
#include "desktop/refinement/local_rules_refiner.h"

#include "desktop/refinement/refinement_records.h"

namespace desktop {

RefinerAvailability LocalRulesRefiner::availability()
{
    return { .message = kLocalRulesAvailableText, .available = true };
}

Result<RefinerResult, RefinerError> LocalRulesRefiner::refine(RefinementRequest const& request)
{
    // The request only lends its text, so the result takes a copy.
    return RefinerResult { .text = std::string(request.text), .model = std::nullopt, .model_fallback = false };
}

}
