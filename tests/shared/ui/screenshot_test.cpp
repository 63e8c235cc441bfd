// A sample base form with a side bar, drawn in both named schemes and saved
// for a person to look at.
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "shared/ui/form/base_form.h"
#include "shared/ui/sidebar/side_bar.h"
#include "shared/ui/style/style_object.h"
#include "tests/shared/ui/harness/screenshot.h"

namespace qv::ui {
namespace {

// A panel that styles itself from the scheme: a title strip in the side
// menu's colours over a frame.
class SamplePanel : public QWidget, public IFlatControl {
 public:
  explicit SamplePanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // The top margin is 28 + 16 = 44 pixels, which keeps the child widgets clear of the painted
    // title strip.
    layout->setContentsMargins(16, kStripHeight + 16, 16, 16);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Test name:", this));
    row->addWidget(new QLineEdit("Login with an expired password", this));
    layout->addLayout(row);
    layout->addWidget(new QLabel("Choose a module on the left; digits 1 to 9 pick one too.", this));
    layout->addStretch();
  }

  // Copies the scheme's colours into the fields, and paintEvent reads only those. A change of
  // scheme therefore shows only after this has been called again.
  void ApplyStyle() override {
    strip_ = StyleObject().SmenuColorBackground();
    strip_text_ = StyleObject().SmenuTopLevelFontColor();
    frame_ = StyleObject().FrameColorBackground2();
    border_ = StyleObject().ScrollBoxColorBorder();
    update();
  }

  static constexpr int kStripHeight = 28;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(frame_, palette()));
    painter.setPen(ToQColor(border_, palette()));
    // A one-pixel outline reaches one pixel beyond the rectangle on the right and at the bottom,
    // so the rectangle is shrunk to keep those two sides inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Inset by one pixel on the left, top and right, so the strip filled afterwards does not cover
    // the border.
    const QRect strip(1, 1, width() - 2, kStripHeight);
    painter.fillRect(strip, ToQColor(strip_, palette()));
    painter.setPen(ToQColor(strip_text_, palette()));
    painter.drawText(strip.adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "Test Plan");
  }

 private:
  TColor strip_ = 0, strip_text_ = 0, frame_ = 0, border_ = 0;
};

QPixmap Icon(const QColor& fill, const QColor& mark) {
  QPixmap pixmap(32, 32);
  // A new pixmap has undefined contents, so the area outside the rounded square must be cleared
  // first.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(fill);
  painter.setPen(QPen(mark, 2));
  painter.drawRoundedRect(QRectF(3, 3, 26, 26), 5, 5);
  painter.drawLine(9, 16, 23, 16);
  return pixmap;
}

class SampleForm : public TQvBaseForm {
 public:
  SampleForm() : TQvBaseForm(nullptr) {
    setWindowTitle("Sample form");
    for (TCustomImageList* list : {&unselected, &selected, &hover}) list->setParent(this);
    const char* const names[] = {"Requirements", "Test Plan", "Test Lab", "Defects", "Reports"};
    // Fills the three lists in step, so each index from 0 to 4 has a picture in all of them.
    for (int i = 0; i < 5; ++i) {
      unselected.Add(Icon(QColor(0x8C, 0x9D, 0xB0), Qt::white));
      selected.Add(Icon(QColor(0x2E, 0x6D, 0xB4), Qt::white));
      hover.Add(Icon(QColor(0xB4, 0xC8, 0xDC), Qt::black));
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(2);
    bar = new TNBSideBar;
    TSideGroup& modules = bar->AddGroup("Modules");
    for (int i = 0; i < 5; ++i) modules.AddItem(names[i], i);
    bar->AddGroup("Tools").AddItem("Settings", 0);
    bar->SetUnSelectedImages(&unselected);
    bar->SetSelectedImages(&selected);
    bar->SetHoverImages(&hover);
    bar->setMinimumWidth(120);
    panel = new SamplePanel(nullptr);
    // The bar and the panel were created without a parent; adding them hands them to the splitter.
    // The order matters too, since the test samples handle(1), the one between them.
    splitter->addWidget(bar);
    splitter->addWidget(panel);
    splitter->setSizes({130, 540});
    layout->addWidget(splitter);
  }

  TCustomImageList unselected{32, 32};
  TCustomImageList selected{32, 32};
  TCustomImageList hover{32, 32};
  QSplitter* splitter;
  TNBSideBar* bar;
  SamplePanel* panel;
};

// Puts the common scheme back when the test ends, including when an ASSERT leaves it early,
// because the style object is shared with whatever runs next.
class ProcessSchemeGuard {
 public:
  ~ProcessSchemeGuard() { StyleObject().SetBasicStyle(TQvBasicStyles::btCommon); }
};

TEST(Screenshots, SampleBaseFormInBothNamedSchemes) {
  ProcessSchemeGuard guard;
  struct Case {
    TQvBasicStyles scheme;
    const char* name;
  };
  for (const Case c : {Case{TQvBasicStyles::btCommon, "base_form_btCommon"},
                       Case{TQvBasicStyles::btBlackWhite, "base_form_btBlackWhite"}}) {
    // Set before the form is created, so the form is built under the scheme being tested.
    StyleObject().SetBasicStyle(c.scheme);
    std::unique_ptr<SampleForm> form(CreateForm<SampleForm>());
    form->show();
    // Item 1 is selected and item 3 is hot, so one picture shows both states beside ordinary
    // items.
    form->bar->SetSelectedItem(&form->bar->Group(0).Item(1));
    form->bar->SetHotItem(&form->bar->Group(0).Item(3));

    const QImage picture = form->grab().toImage();
    // A point 20 pixels from the right edge and 10 down lies within the strip, which covers rows 1
    // to 28, and far from the title drawn at the left. mapTo converts it to the form's
    // coordinates, which are those of the picture.
    const QPoint strip = form->panel->mapTo(form.get(), QPoint(form->panel->width() - 20, 10));
    EXPECT_EQ(picture.pixelColor(strip), ToQColor(StyleObject().SmenuColorBackground(), form->palette())) << c.name;
    const QWidget* handle = form->splitter->handle(1);
    // The handle is 2 pixels wide, so half of that is column 1; the point sits 5 pixels above its
    // lower end. The expected colour is the same in both schemes, unlike that of the strip.
    const QPoint splitter_point = handle->mapTo(form.get(), QPoint(handle->width() / 2, handle->height() - 5));
    EXPECT_EQ(picture.pixelColor(splitter_point), QColor(0xA3, 0xA9, 0xB1)) << c.name;
    // Samples just inside the corner of the selected item, where its background shows.
    const QRect item = form->bar->ItemRect(form->bar->Group(0).Item(1));
    EXPECT_EQ(picture.pixelColor(form->bar->mapTo(form.get(), item.topLeft() + QPoint(2, 2))),
              QColor(0xD4, 0xD4, 0xD4)) << c.name;

    const QString path = test::SaveScreenshot(*form, c.name);
    ASSERT_FALSE(path.isEmpty()) << c.name;
    EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
  }
}

}  // namespace
}  // namespace qv::ui
