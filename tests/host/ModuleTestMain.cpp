#include <gtest/gtest.h>

#include "../support/TemporaryHome.h"

// The module's editor reads and writes the user's settings folder: it gets a temporary one.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const TemporaryHome home;
    return RUN_ALL_TESTS();
}
