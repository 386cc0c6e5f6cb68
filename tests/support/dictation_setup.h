// The application set up for dictations, as the end-to-end dictation test
// and the dictation benchmarks run it: scratch directories
// (in_process_app.h), the stand-in worker answering `recognised` over a
// model directory that passes validation, and a data file that refines
// with local rules and takes the shortcut in toggle mode. The process's
// main thread, before the application starts.
#pragma once

#include "support/in_process_app.h"
#include "support/model_directory.h"

#include <cstdlib>

namespace test_support {

inline AppDirectories set_up_dictation_app(ScratchDirectory const& scratch, char const* recognised)
{
    auto directories = use_scratch_directories(scratch);
    ::setenv("ZORVANE_STANDIN_TEXT", recognised, 1);
    ::setenv("ZORVANE_MODEL_PATH", scratch.file("model").c_str(), 1);
    write_model_directory(scratch.path() / "model");

    desktop::RepositoryFile seeded;
    seeded.settings.textRefinerProvider = desktop::TextRefinerProvider::LocalRules;
    seeded.settings.shortcutMode = core::ShortcutMode::Toggle;
    seed_data_file(directories, seeded);
    return directories;
}

}
