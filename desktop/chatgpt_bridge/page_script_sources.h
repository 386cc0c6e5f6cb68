// The page scripts of the ChatGPT bridge as their files hold them
// (desktop/chatgpt_bridge/page_scripts/*.js), embedded at build time.
//
// Each is a template: the bare identifiers in capitals between double
// underscores are placeholders that the bridge replaces with JSON values
// before sending the script (see page_script_text.h). Constant texts; any
// thread.
#pragma once

#include <string_view>

namespace desktop::page_script_sources {

// An expression: {state: "ready"} or {state: "blocked", reason} or
// {state: "waiting"}.
std::string_view readiness();
// A function expression: whether an element is on show.
std::string_view visible();
// A function expression: acknowledges the "too many requests" dialog and
// answers whether one was on show.
std::string_view rate_limit_dialog();
// An async function expression called at once: one prompt sent and its
// answer read.
std::string_view turn();
// An async function expression called at once: the model and thinking
// effort chosen in the composer's picker.
std::string_view composer_profile();

}
