/*
 * Holds one empty test that passes once the program builds and runs.
 */
#include <gtest/gtest.h>
TEST(DesktopPlaceholder, Builds) {}
