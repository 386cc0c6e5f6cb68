// The prompt that asks ChatGPT to refine one transcript.
//
// Outside a project the prompt carries the whole instruction; inside the
// project the instruction lives in the project itself and the prompt is
// only the language and the marked text. Nothing is escaped: the text goes
// between its markers as it is. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

std::string refinement_prompt(std::string_view text, std::string_view language, bool in_project);

}
