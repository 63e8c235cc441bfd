/*
 * Gives a form its default look, runs its styling and creation step, and answers close requests.
 * AfterConstruction is separate from the constructor so that the virtual DoCreate reaches a
 * derived form's version once that form is fully built. A close request arrives through event and,
 * if allowed, is posted to the owner window, so it climbs the chain of forms one by one.
 */
#include "shared/ui/form/base_form.h"

#include "shared/text/title_replacer.h"
#include "shared/ui/context/global_context.h"
#include "shared/ui/form/replace_in_components.h"
#include "shared/ui/form/styling.h"
#include "shared/ui/style/style_object.h"
#include "shared/ui/context/application_errors.h"

namespace qv::ui {

TQvBaseForm::TQvBaseForm(QWidget* owner) : QDialog(owner) {
  resize(688, 469);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, ToQColor(clBtnFace, colors));
  setPalette(colors);
  TQvFont design;
  design.name = "MS Sans Serif";
  design.size = 8;
  SetWidgetFont(*this, design);
}

void TQvBaseForm::AfterConstruction() {
  ApplyStyleFont(*this, nullptr);
  StyleComponentTree(this);
  if (!old_create_order_) DoCreate();
}

TQvStyleObject& TQvBaseForm::GetStyleObject() const { return StyleObject(); }

void TQvBaseForm::DoCreate() {
  if (OnCreate) OnCreate(*this);
  ReplaceInComponents(shared::TitleReplacer(), this);
}

bool TQvBaseForm::event(QEvent* event) {
  if (event->type() == QEvent::Type(kCloseRequestMessage)) {
    GuardEvent([&] { CloseRequest(*static_cast<TMessageEvent*>(event)); });
    return true;
  }
  return QDialog::event(event);
}

void TQvBaseForm::CloseRequest(const TMessageEvent& message) {
  // A form without a handler lets the request through; with one, the handler must set allow to
  // true, or the owner is not asked either.
  bool allow = true;
  if (OnCloseRequest) {
    allow = false;
    const auto context = GetGlobalNBContext();
    const std::string text = context ? context->GetText() : std::string();
    // The handler gets only the low byte, so 0x102 arrives as 2, while the owner is sent the whole
    // parameter.
    OnCloseRequest(*this, std::uint8_t(message.WParam() & 0xFF), text, allow);
  }
  if (!allow) return;
  QWidget* owner = parentWidget();
  if (owner != nullptr && owner->isWindow())
    PostUIMessage(owner, kCloseRequestMessage, message.WParam(), message.LParam());
  if (isModal() && isVisible()) reject();
}

}  // namespace qv::ui
