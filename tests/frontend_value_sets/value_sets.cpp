// Writes the program's value sets the web frontend repeats (wire names, and
// labels where a set has them) as one JSON object to the file it is given:
//
//     {"CodexModel":{"names":["gpt-5.6-luna",...],"labels":["GPT-5.6 Luna",...]},...}
//
// The frontend's unit suite compares its own constants with it
// (desktop/frontend/tests/unit/value-sets.test.ts), so a set changed on one
// side only fails `make test`. Run at build time.
#include "core/json_variants.h"
#include "core/session_state.h"
#include "desktop/records/refiner_options.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

template<core::json::NamedEnum E>
void add_set(nlohmann::ordered_json& sets, char const* name)
{
    auto& set = sets[name];
    set["names"] = nlohmann::ordered_json::array();
    for (auto const wire : core::json::Variants<E>::names)
        set["names"].push_back(std::string(wire));
    if constexpr (core::json::LabelledEnum<E>) {
        set["labels"] = nlohmann::ordered_json::array();
        for (auto const label : core::json::Variants<E>::labels)
            set["labels"].push_back(std::string(label));
    }
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: frontend_value_sets OUTPUT.json\n", stderr);
        return 2;
    }
    auto sets = nlohmann::ordered_json::object();
    add_set<desktop::TextRefinerProvider>(sets, "TextRefinerProvider");
    add_set<desktop::CodexModel>(sets, "CodexModel");
    add_set<desktop::CodexReasoningEffort>(sets, "CodexReasoningEffort");
    add_set<desktop::CodexSpeed>(sets, "CodexSpeed");
    add_set<desktop::ChatGptModel>(sets, "ChatGptModel");
    add_set<desktop::ChatGptReasoningEffort>(sets, "ChatGptReasoningEffort");
    add_set<core::SessionState>(sets, "SessionState");

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << sets.dump(2) << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "frontend_value_sets: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
