// Writes the program's values the web frontend repeats as one JSON object
// to the file it is given: each value set under its type's name (wire
// names, labels where the set has them, and for the session states the
// busy ones), the settings' defaults and the dictionary's length limits:
//
//     {"CodexModel":{"names":["gpt-5.6-luna",...],"labels":["GPT-5.6 Luna",...]},...,
//      "SessionState":{"names":[...],"busy":["startingWorker",...]},
//      "Settings":{"defaults":{...},"defaultFillerWords":[...]},
//      "DictionaryEntry":{"maxSpokenLength":120,"maxReplacementLength":240}}
//
// The frontend's unit suite compares its own constants with it
// (desktop/frontend/tests/unit/value-sets.test.ts), so a value changed on
// one side only fails `make test`. Run at build time.
#include "core/json_variants.h"
#include "core/session_state.h"
#include "desktop/records/refiner_options.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/settings.h"
#include "desktop/state/host.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

template<core::json::NamedEnum E>
void add_set(nlohmann::ordered_json& values, char const* name)
{
    auto& set = values[name];
    set["names"] = nlohmann::ordered_json::array();
    for (auto const wire : core::json::Variants<E>::names)
        set["names"].push_back(std::string(wire));
    if constexpr (core::json::LabelledEnum<E>) {
        set["labels"] = nlohmann::ordered_json::array();
        for (auto const label : core::json::Variants<E>::labels)
            set["labels"].push_back(std::string(label));
    }
}

// The states for which `is_busy` holds, asked of every state, so that the
// list is the program's own rule rather than another copy of it.
nlohmann::ordered_json busy_states()
{
    auto busy = nlohmann::ordered_json::array();
    for (auto const state : core::ALL_SESSION_STATES) {
        if (desktop::is_busy(state))
            busy.push_back(std::string(core::json::wire_name(state)));
    }
    return busy;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: frontend_value_sets OUTPUT.json\n", stderr);
        return 2;
    }
    auto values = nlohmann::ordered_json::object();
    add_set<desktop::TextRefinerProvider>(values, "TextRefinerProvider");
    add_set<desktop::CodexModel>(values, "CodexModel");
    add_set<desktop::CodexReasoningEffort>(values, "CodexReasoningEffort");
    add_set<desktop::CodexSpeed>(values, "CodexSpeed");
    add_set<desktop::ChatGptModel>(values, "ChatGptModel");
    add_set<desktop::ChatGptReasoningEffort>(values, "ChatGptReasoningEffort");
    add_set<core::SessionState>(values, "SessionState");
    values["SessionState"]["busy"] = busy_states();

    auto& settings = values["Settings"];
    settings["defaults"] = desktop::Settings::defaults().to_json_value();
    settings["defaultFillerWords"] = desktop::default_filler_words();

    auto& dictionary = values["DictionaryEntry"];
    dictionary["maxSpokenLength"] = desktop::kMaxSpokenLength;
    dictionary["maxReplacementLength"] = desktop::kMaxReplacementLength;

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << values.dump(2) << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "frontend_value_sets: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
