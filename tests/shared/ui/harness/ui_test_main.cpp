// The main of the UI test programs: one QApplication for the whole run, made
// before any widget. The platform (offscreen) comes from the environment
// the test registration sets.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
