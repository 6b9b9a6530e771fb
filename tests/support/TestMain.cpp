// The main of every test executable: a QApplication (offscreen unless the
// environment asks for another platform), then GoogleTest. The user's data
// and state folders are the test process's own, so that no test ever writes
// into the real ones (setup copies, packages of an installed program, the
// update history).
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const TempFolder dataHome;
    setenv("XDG_DATA_HOME", dataHome.Str().c_str(), 1);
    const TempFolder stateHome;
    setenv("XDG_STATE_HOME", stateHome.Str().c_str(), 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
