// The data the tab-switch benchmarks show: a history of 40 entries and a
// dictionary of 12 words, or the counts ZORVANE_TABS_HISTORY and
// ZORVANE_TABS_DICTIONARY give (a file may hold more history than its
// limit keeps: with more than 100 entries the limit is 500). app_tabs
// and page_floor write it as the application's data file, so both pages
// draw the same rows. Pure; any thread.
#pragma once

#include "desktop/repository/repository_file.h"

namespace bench {

desktop::RepositoryFile tab_data_from_environment();

}
