// Looking at a modal dialog while the call that opened it waits for it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tolk {

// Runs look on the modal dialog that call opens, then closes it so that the
// call returns.
inline void WhileOpen(const std::function<void(QWidget*)>& look, const std::function<void()>& call) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    seen = true;
    look(modal);
    if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  });
  call();
  EXPECT_TRUE(seen);
}

}  // namespace tolk
