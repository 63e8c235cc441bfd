#pragma once
// Answers the modal dialogs that a call opens, one scripted step per dialog
// in the order they appear. Each step runs inside the dialog's own modal
// loop (queued when the dialog is shown), so the call under test runs as a
// user would drive it; a dialog its step leaves open is ended with 99, and a
// dialog beyond the script is ended with 99 and counted.
#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <deque>
#include <functional>

namespace qv::ui::test {

class ModalScript : public QObject {
 public:
  using Step = std::function<void(QDialog& dialog)>;

  explicit ModalScript(std::deque<Step> steps) : steps_(std::move(steps)) { qApp->installEventFilter(this); }
  ~ModalScript() override { qApp->removeEventFilter(this); }

  // Steps not run yet, and dialogs that found no step.
  std::size_t Remaining() const { return steps_.size(); }
  int Unexpected() const { return unexpected_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isModal()) return false;
    QPointer<QDialog> target(dialog);
    QMetaObject::invokeMethod(
        this,
        [this, target] {
          if (!target || !target->isVisible()) return;
          if (steps_.empty()) {
            ++unexpected_;
          } else {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(*target);
          }
          if (target && target->isVisible()) target->done(99);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  std::deque<Step> steps_;
  int unexpected_ = 0;
};

// Clicks the dialog's button of that name.
inline void Click(QDialog& dialog, const char* name) {
  if (auto* button = dialog.findChild<QAbstractButton*>(name)) button->click();
}

}  // namespace qv::ui::test
