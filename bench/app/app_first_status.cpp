// Cold start of the real binary: starts `zorvane` with its command log on,
// waits until the main page's first `get_status` has been answered (the
// first status the page holds), then prints the line bench/shell/measure.sh
// reads: the wall clock at that moment and the resident memory of zorvane
// and every process it started (WebKit's), and ends it.
#include "tests/app_e2e/app_process.h"

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

std::int64_t realtime_ns()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t parent_of(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto const close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    std::int64_t parent = -1;
    rest >> state >> parent;
    return parent;
}

std::int64_t resident_kb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    }
    return 0;
}

std::int64_t resident_kb_of_tree(int root)
{
    std::map<int, std::int64_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            int const pid = std::atoi(entry->d_name);
            if (pid > 0)
                parents[pid] = parent_of(pid);
        }
        closedir(proc);
    }
    std::vector<int> family { root };
    std::int64_t total = 0;
    for (size_t i = 0; i < family.size(); ++i) {
        total += resident_kb(family[i]);
        for (auto const& [pid, parent] : parents) {
            if (parent == family[i])
                family.push_back(pid);
        }
    }
    return total;
}

}

int main()
{
    auto app = app_e2e::AppProcess::start(ZORVANE_APP_BINARY);
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().text().c_str());
        return 1;
    }
    if (!app->wait_for_line("zorvane: main get_status answered", std::chrono::seconds(100))) {
        std::fprintf(stderr, "no first status:\n%s", app->output().c_str());
        return 1;
    }
    auto const at = realtime_ns();
    auto const rss = resident_kb_of_tree(app->child().pid());
    std::printf("first_message_ns=%lld rss_kb=%lld\n", static_cast<long long>(at), static_cast<long long>(rss));
    std::fflush(stdout);
    (void)app->child().kill_and_wait();
    return 0;
}
