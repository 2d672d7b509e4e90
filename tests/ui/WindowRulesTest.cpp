// The dialogs' title bars: a close button and nothing else, and no function beyond what the
// window offers, whatever the window manager would add.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <functional>
#include <memory>

#include "ExclusionsDialog.h"
#include "WindowRules.h"
#include "frmAbout.h"
#include "frmContact.h"
#include "frmSelect.h"

namespace {

constexpr int kResize = 2;
constexpr int kMove = 4;
constexpr int kClose = 32;

TEST(WindowRulesTest, DialogsCloseButCannotBeMinimisedOrMaximised) {
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<QDialog>()> Make;
    int Functions;
  };
  const Case cases[] = {
      // The selection dialog cannot be moved by the user, but enlarged; the others can be
      // moved.
      {"frmSelect", [] { return std::make_unique<frmSelect>(nullptr); }, kResize | kClose},
      {"frmAbout", [] { return std::make_unique<frmAbout>(nullptr); }, kMove | kClose},
      {"frmContact", [] { return std::make_unique<frmContact>(nullptr); }, kMove | kClose},
      {"ExclusionsDialog",
       [] { return std::make_unique<ExclusionsDialog>(nullptr, QStringList{}); }, kMove | kClose},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QDialog> dialog = c.Make();
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << c.Name;
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << c.Name;
    EXPECT_EQ(AppliedWindowFunctions(dialog.get()), c.Functions) << c.Name;

    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << c.Name;
    dialog->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isMinimized(); })) << c.Name;
    EXPECT_TRUE(dialog->isVisible()) << c.Name;
  }
}

}  // namespace
