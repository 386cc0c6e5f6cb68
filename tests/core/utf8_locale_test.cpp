// The character type a process gets from `ensure_utf8_character_type`:
// UTF-8 whatever the environment names, also once GTK has taken the
// environment's locale again with its own setlocale(LC_ALL, ""), while
// every other category keeps what the environment chose. Only the locales
// every C library has are used (C, POSIX, C.UTF-8), and names that are
// installed nowhere.
#include "core/utf8_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <langinfo.h>

namespace {

using LocaleVariables = std::map<std::string, std::string>;

constexpr char const* kOtherCategoryVariables[] = { "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_ADDRESS",
    "LC_IDENTIFICATION", "LC_MEASUREMENT", "LC_NAME", "LC_PAPER", "LC_TELEPHONE" };

std::vector<std::string> locale_variable_names()
{
    std::vector<std::string> names { "LANG", "LC_ALL", "LC_CTYPE" };
    names.insert(names.end(), std::begin(kOtherCategoryVariables), std::end(kOtherCategoryVariables));
    return names;
}

LocaleVariables current_locale_variables()
{
    LocaleVariables variables;
    for (auto const& name : locale_variable_names()) {
        if (char const* value = std::getenv(name.c_str()))
            variables[name] = value;
    }
    return variables;
}

void set_locale_variables(LocaleVariables const& variables)
{
    for (auto const& name : locale_variable_names())
        ::unsetenv(name.c_str());
    for (auto const& [name, value] : variables)
        ::setenv(name.c_str(), value.c_str(), 1);
}

LocaleVariables with_each_other_category(LocaleVariables variables, std::string const& locale)
{
    for (auto const* name : kOtherCategoryVariables)
        variables[name] = locale;
    return variables;
}

std::string codeset() { return ::nl_langinfo(CODESET); }
std::string locale_of(int category) { return std::setlocale(category, nullptr); }

class Utf8CharacterType : public ::testing::Test {
protected:
    void TearDown() override
    {
        set_locale_variables(m_saved);
        (void)std::setlocale(LC_ALL, "C");
    }

private:
    LocaleVariables m_saved { current_locale_variables() };
};

TEST_F(Utf8CharacterType, IsUtf8WhateverTheEnvironmentNamesAndTheOtherCategoriesStayAsChosen)
{
    struct Case {
        char const* name;
        LocaleVariables given;
        LocaleVariables afterwards;
        // LC_NUMERIC and LC_MESSAGES once GTK has taken the environment.
        char const* other_categories;
    };
    Case const cases[] = {
        { "no locale variable at all", {}, { { "LC_CTYPE", "C.UTF-8" } }, "C" },
        { "LANG=C", { { "LANG", "C" } }, { { "LANG", "C" }, { "LC_CTYPE", "C.UTF-8" } }, "C" },
        { "a POSIX character type beside UTF-8 for the rest", { { "LANG", "C.UTF-8" }, { "LC_CTYPE", "POSIX" } },
            { { "LANG", "C.UTF-8" }, { "LC_CTYPE", "C.UTF-8" } }, "C.UTF-8" },
        { "LC_ALL=C over UTF-8 variables", { { "LC_ALL", "C" }, { "LANG", "C.UTF-8" }, { "LC_NUMERIC", "C.UTF-8" } },
            with_each_other_category({ { "LANG", "C.UTF-8" }, { "LC_CTYPE", "C.UTF-8" } }, "C"), "C" },
        { "a character type that is not installed", { { "LC_CTYPE", "xx_XX.UTF-8" } }, { { "LC_CTYPE", "C.UTF-8" } }, "C" },
        // GTK's setlocale(LC_ALL, "") then fails and changes nothing.
        { "LANG naming a locale that is not installed", { { "LANG", "xx_XX.UTF-8" } },
            { { "LANG", "xx_XX.UTF-8" }, { "LC_CTYPE", "C.UTF-8" } }, "C" },
        { "UTF-8 already", { { "LANG", "C.UTF-8" } }, { { "LANG", "C.UTF-8" } }, "C.UTF-8" },
        { "LC_ALL=C.UTF-8 over a C character type", { { "LC_ALL", "C.UTF-8" }, { "LC_CTYPE", "C" } },
            { { "LC_ALL", "C.UTF-8" }, { "LC_CTYPE", "C" } }, "C.UTF-8" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        (void)std::setlocale(LC_ALL, "C");
        set_locale_variables(c.given);

        core::ensure_utf8_character_type();
        EXPECT_EQ(codeset(), "UTF-8");
        EXPECT_EQ(current_locale_variables(), c.afterwards);

        // What GTK does when it starts, and what a child process does.
        (void)std::setlocale(LC_ALL, "");
        EXPECT_EQ(codeset(), "UTF-8");
        EXPECT_EQ(locale_of(LC_NUMERIC), c.other_categories);
        EXPECT_EQ(locale_of(LC_MESSAGES), c.other_categories);
    }
}

}
