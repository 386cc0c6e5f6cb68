// What one app-server refinement turn sends and how its answer is read:
// the `thread/start` and `turn/start` parameters with the fixed developer
// instructions, the turn text, and `parse_structured_text`, which accepts
// an answer only when it reads as `{text}` (or a one-element array holding
// the text), is not blank and is not much longer than the input. Pure
// functions; any thread.
#pragma once

#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/refinement/text_refiner.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace desktop {

// An attempt's choices; the fallback attempt is high, Spark, standard.
struct RefinementAttempt {
    CodexReasoningEffort effort { CodexReasoningEffort::High };
    CodexModel model { CodexModel::Gpt56Luna };
    CodexSpeed speed { CodexSpeed::Standard };
};

inline constexpr RefinementAttempt kSparkFallbackAttempt {
    .effort = CodexReasoningEffort::High,
    .model = CodexModel::Gpt53CodexSpark,
    .speed = CodexSpeed::Standard,
};

// The nine lines joined by "\n", without a line break at the end.
std::string_view developer_instructions();

// "priority" for fast, "default" for standard.
std::string_view service_tier(CodexSpeed speed);

// Keys come out in ascending byte order (nlohmann::json sorts them).
nlohmann::json thread_start_params(std::filesystem::path const& cwd);
nlohmann::json turn_start_params(std::string_view thread_id, RefinementRequest const& request, RefinementAttempt attempt);

// The lead-in line, "\n" and {"language":…,"transcribed_text":…}.
std::string turn_text(std::string_view text, std::string_view language);

// The trimmed `text` of the answer (a "```json" fence unwrapped), or an
// `InvalidText` error: unreadable, blank, or more characters than
// max(2 × the request's characters + 64, 128).
Result<std::string, RefinerError> parse_structured_text(std::string_view answer, std::string_view request_text);

}
