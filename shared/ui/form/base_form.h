#pragma once
// The base of the shared units' forms: the scheme's font and colours for
// the whole form, title replacement over its texts, and the close-request
// message by which the application asks a chain of forms to close.
//
// A form is made with CreateForm<Form>(owner, ...): its own constructor
// builds its controls, then AfterConstruction styles them and runs the
// creation step, so that the scheme is in place before OnCreate runs.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "shared/ui/context/messages.h"

namespace qv::ui {

class TQvStyleObject;

class TQvBaseForm : public QDialog {
 public:
  explicit TQvBaseForm(QWidget* owner = nullptr);

  // Styling, then (unless the form keeps the old creation order and ran its
  // creation itself) the creation step.
  void AfterConstruction();

  // Told of a close request: the low byte of its first parameter, the text
  // the global UI context holds, and whether the form may close (false on
  // entry).
  std::function<void(TQvBaseForm& sender, std::uint8_t code, const std::string& text, bool& allow)> OnCloseRequest;
  // The creation event.
  std::function<void(TQvBaseForm&)> OnCreate;

  TQvStyleObject& GetStyleObject() const;

  // Forms that run their creation step inside their own constructor, before
  // the styling.
  bool OldCreateOrder() const { return old_create_order_; }
  void SetOldCreateOrder(bool value) { old_create_order_ = value; }

 protected:
  // Fires OnCreate, then replaces product titles in the form's texts.
  virtual void DoCreate();
  bool event(QEvent* event) override;

 private:
  void CloseRequest(const TMessageEvent& message);

  bool old_create_order_ = false;
};

template <typename Form, typename... Args>
Form* CreateForm(Args&&... args) {
  auto* form = new Form(std::forward<Args>(args)...);
  form->AfterConstruction();
  return form;
}

}  // namespace qv::ui
