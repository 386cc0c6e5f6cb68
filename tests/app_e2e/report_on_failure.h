// Prints an AppProcess's report (how its last wait ended, and its whole
// output) when the test it belongs to has failed, however the test left:
// a failed assertion returns from the test at once. Declared right after
// the process has started; used by the test's thread.
#pragma once

#include "app_process.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace app_e2e {

class ReportOnFailure {
public:
    ReportOnFailure(AppProcess& app, std::string name)
        : m_app(app)
        , m_name(std::move(name))
    {
    }
    ReportOnFailure(ReportOnFailure const&) = delete;
    ReportOnFailure& operator=(ReportOnFailure const&) = delete;
    ~ReportOnFailure()
    {
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "%s: %s\n", m_name.c_str(), m_app.report().c_str());
    }

private:
    AppProcess& m_app;
    std::string m_name;
};

}
