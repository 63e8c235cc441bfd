/*
 * Checks what a form does with a close request message, and that its styling is done before its
 * creation event. A request reaches the form through the message queue or by a direct send; the
 * form asks its OnCloseRequest handler if it has one, or else passes the request on to its owner,
 * where OwnerWindow records it. The passing on is posted, so a test has to deliver the owner's
 * events before it looks at the record. The styling test calls AfterConstruction itself, so that
 * it can set OnCreate beforehand.
 */
#include "shared/ui/form/base_form.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "platform/system/debug_output.h"
#include "shared/ui/style/style_object.h"
#include "tests/shared/ui/fake_context.h"

namespace qv::ui {
namespace {

// A window that records the close requests posted to it.
class OwnerWindow : public QWidget {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> requests;

 protected:
  bool event(QEvent* event) override {
    // Returning true marks the request as handled; other events keep the normal widget behaviour.
    if (event->type() == QEvent::Type(kCloseRequestMessage)) {
      const auto* message = static_cast<TMessageEvent*>(event);
      requests.emplace_back(message->WParam(), message->LParam());
      return true;
    }
    return QWidget::event(event);
  }
};

class CloseRequestTest : public testing::Test {
 protected:
  // No event loop runs once exec() has returned, so a request posted to the owner would stay in
  // the queue without this.
  void DeliverToOwner() { QCoreApplication::sendPostedEvents(&owner_, kCloseRequestMessage); }

  // Shows the dialog modally with a close request waiting in the queue;
  // a second queued call ends the loop with 99 if the request did not.
  int ExecWithRequest(TQvBaseForm& dialog, WPARAM wparam) {
    // The order matters: the request is queued before the call that ends the loop, so the form
    // answers it first. The fixed 7 is the LPARAM that the owner's record must show.
    PostUIMessage(&dialog, kCloseRequestMessage, wparam, 7);
    QMetaObject::invokeMethod(
        &dialog, [&dialog] { if (dialog.isVisible()) dialog.done(99); }, Qt::QueuedConnection);
    return dialog.exec();
  }

  OwnerWindow owner_;
};

TEST_F(CloseRequestTest, ModalDialogWithoutHandlerPassesItOnAndCancels) {
  TQvBaseForm* dialog = CreateForm<TQvBaseForm>(&owner_);
  EXPECT_EQ(ExecWithRequest(*dialog, 0x0102), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(owner_.requests.empty());  // posted, not sent
  DeliverToOwner();
  // Both parameters arrive unchanged: the whole 0x0102, not just the low byte that a handler is
  // given.
  EXPECT_EQ(owner_.requests, (std::vector<std::pair<WPARAM, LPARAM>>{{0x0102, 7}}));
}

TEST_F(CloseRequestTest, ModelessFormPassesItOnAndStaysOpen) {
  TQvBaseForm* form = CreateForm<TQvBaseForm>(&owner_);
  form->show();
  // The send is answered before it returns, so this test needs no event loop.
  EXPECT_TRUE(SendUIMessage(form, kCloseRequestMessage, 5, 6));
  EXPECT_TRUE(form->isVisible());
  DeliverToOwner();
  EXPECT_EQ(owner_.requests, (std::vector<std::pair<WPARAM, LPARAM>>{{5, 6}}));
}

TEST_F(CloseRequestTest, HandlerDecides) {
  test::ContextInstalled installed;
  installed.context->text = "closing for the update";
  struct Seen {
    std::uint8_t code;
    std::string text;
    bool allow_on_entry;
  };
  // The refusing pass has to come first. The owner's record is shared by both passes, and a
  // request passed on by the allowing pass would break the check for an empty record.
  for (const bool allow : {false, true}) {
    TQvBaseForm* dialog = CreateForm<TQvBaseForm>(&owner_);
    std::vector<Seen> seen;
    dialog->OnCloseRequest = [&](TQvBaseForm& sender, std::uint8_t code, const std::string& text, bool& may) {
      EXPECT_EQ(&sender, dialog);
      seen.push_back({code, text, may});
      may = allow;
    };
    const int result = ExecWithRequest(*dialog, 0x1234);
    DeliverToOwner();
    ASSERT_EQ(seen.size(), 1u);
    // The handler is given the low byte of the WPARAM: 0x1234 arrives as 0x34.
    EXPECT_EQ(seen[0].code, 0x34);
    EXPECT_EQ(seen[0].text, "closing for the update");
    // The permission starts as false, so a handler that leaves it alone refuses the request.
    EXPECT_FALSE(seen[0].allow_on_entry);
    if (allow) {
      EXPECT_EQ(result, QDialog::Rejected);
      EXPECT_EQ(owner_.requests.size(), 1u);
    } else {
      EXPECT_EQ(result, 99);  // still open when the test ended its loop
      EXPECT_TRUE(owner_.requests.empty());
    }
    delete dialog;
  }
}

TEST_F(CloseRequestTest, HandlerWithoutContextGetsAnEmptyText) {
  qv::sys::DebugOutputCapture capture;
  TQvBaseForm* form = CreateForm<TQvBaseForm>();
  // Starts with a text of its own, so that an empty one afterwards proves the handler ran.
  std::string text = "unset";
  form->OnCloseRequest = [&](TQvBaseForm&, std::uint8_t, const std::string& given, bool&) { text = given; };
  SendUIMessage(form, kCloseRequestMessage, 0, 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Warning: global NB context is not initialized!"});
  delete form;
}

// A form with one label, made as the shared units' forms are.
class LabelForm : public TQvBaseForm {
 public:
  // The label gets a font unlike the form's, so that the styling visibly has to replace it.
  explicit LabelForm(QWidget* owner) : TQvBaseForm(owner), label(new QLabel("Name", this)) {
    QFont font("Courier");
    font.setPointSize(20);
    label->setFont(font);
  }
  QLabel* label;
};

TEST(BaseForm, StyledBeforeTheCreationEvent) {
  // The font settings are shared by the program, so they are saved here and put back at the end.
  const UIFontSettings saved = GetUIFontSettings();
  SetUIFontSettings({.substitute_face = "", .charset = 1, .size = 9});
  auto* form = new LabelForm(nullptr);
  EXPECT_EQ(form->size(), QSize(688, 469));
  QString label_face_at_create;
  // The face is read inside the event; read after AfterConstruction it would not tell which of the
  // two came first.
  form->OnCreate = [&](TQvBaseForm&) { label_face_at_create = form->label->font().family(); };
  form->AfterConstruction();
  EXPECT_EQ(label_face_at_create, "Arial");
  EXPECT_EQ(form->label->font().pointSize(), 9);
  EXPECT_EQ(form->font().family(), "Arial");
  EXPECT_EQ(form->font().pointSize(), 9);
  EXPECT_EQ(&form->GetStyleObject(), &StyleObject());
  delete form;

  // Old creation order: the form ran its creation itself; styling does not
  // run it again.
  auto* old_order = new LabelForm(nullptr);
  int created = 0;
  old_order->OnCreate = [&](TQvBaseForm&) { ++created; };
  old_order->SetOldCreateOrder(true);
  old_order->AfterConstruction();
  EXPECT_EQ(created, 0);
  EXPECT_EQ(old_order->label->font().family(), "Arial");
  delete old_order;
  SetUIFontSettings(saved);
}

}  // namespace
}  // namespace qv::ui
