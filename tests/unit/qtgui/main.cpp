// One QApplication for every Qt test; none while the test list is only being
// read (the build lists tests without a display).
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <memory>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!testing::GTEST_FLAG(list_tests))
        app = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
