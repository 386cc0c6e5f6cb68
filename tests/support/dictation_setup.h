// The application set up for dictations, as the end-to-end dictation test
// and the dictation benchmarks run it: the stand-in worker answering
// `recognised` over a model directory that passes validation (in the
// home's scratch), and a data file that refines with local rules and takes
// the shortcut in toggle mode (and, when asked, loads the model at start).
// The process's main thread, before the application starts.
#pragma once

#include "support/in_process_app.h"
#include "support/model_directory.h"
#include "support/scratch_home.h"

#include <cstdlib>

namespace test_support {

struct DictationAppOptions {
    bool auto_load_model { false };
    desktop::TextRefinerProvider refiner { desktop::TextRefinerProvider::LocalRules };
};

inline void set_up_dictation_app(ScratchHome const& home, char const* recognised, DictationAppOptions options = {})
{
    ::setenv("ZORVANE_STANDIN_TEXT", recognised, 1);
    ::setenv("ZORVANE_MODEL_PATH", (home.path() / "model").c_str(), 1);
    write_model_directory(home.path() / "model");

    desktop::RepositoryFile seeded;
    seeded.settings.textRefinerProvider = options.refiner;
    seeded.settings.shortcutMode = core::ShortcutMode::Toggle;
    seeded.settings.autoLoadModel = options.auto_load_model;
    seed_data_file(home.data_dir(), seeded);
}

}
