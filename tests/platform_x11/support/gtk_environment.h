// Opens GTK on the private display before the first test of a binary that
// uses the clipboard or the main thread. Register it once per binary:
//   ::testing::AddGlobalTestEnvironment(new x11_test::GtkEnvironment);
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace x11_test {

class GtkEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gdk_set_allowed_backends("x11");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display for GTK";
    }
};

}
