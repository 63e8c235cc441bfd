/*
 * Checks the process-wide slot that holds the current context. While it is empty, each read and
 * each request to end an edit logs one warning; once it is filled, requests go to the context
 * installed last. Setting the slot returns its previous holder, and the second test empties it
 * again at the end.
 */
#include "shared/ui/context/global_context.h"

#include <QWidget>
#include <gtest/gtest.h>

#include "platform/system/debug_output.h"
#include "tests/shared/ui/fake_context.h"

namespace qv::ui {
namespace {

constexpr const char* kWarning = "Warning: global NB context is not initialized!";

TEST(GlobalContext, WithoutAContextEveryCallWarns) {
  qv::sys::DebugOutputCapture capture;
  EXPECT_EQ(GetGlobalNBContext(), nullptr);
  EXPECT_EQ(GetGlobalNBContext(), nullptr);
  QWidget form;
  CommitActiveEdit(&form);  // nothing to ask, only the warning
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{kWarning, kWarning, kWarning}));
}

TEST(GlobalContext, InstalledContextIsHandedOutAndAskedToEndEdits) {
  qv::sys::DebugOutputCapture capture;
  auto first = std::make_shared<test::FakeContext>();
  auto second = std::make_shared<test::FakeContext>();
  EXPECT_EQ(SetGlobalNBContext(first), nullptr);
  EXPECT_EQ(GetGlobalNBContext(), first);
  EXPECT_EQ(SetGlobalNBContext(second), first);

  QWidget form;
  CommitActiveEdit(&form);
  CommitActiveEdit(nullptr);
  EXPECT_EQ(second->exited, (std::vector<QWidget*>{&form, nullptr}));
  EXPECT_TRUE(first->exited.empty());
  // Checked before the slot is emptied, because the read after that logs the warning again.
  EXPECT_EQ(capture.Joined(), "");

  EXPECT_EQ(SetGlobalNBContext(nullptr), second);
  EXPECT_EQ(GetGlobalNBContext(), nullptr);
}

}  // namespace
}  // namespace qv::ui
