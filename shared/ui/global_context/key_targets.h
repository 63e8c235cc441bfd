#pragma once
// The stack of windows that receive keyboard shortcuts. While it holds an
// entry, an application-wide event filter watches the keys of every
// window of the process: F1 (with no Shift, Ctrl or Alt) goes to the first
// entry when the stack holds exactly two, and Shift+Ctrl+digit (no Alt) to
// the top entry, each as the entry's message with the key code as first
// parameter, posted.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace qv::ui {

struct TKeyTargetRecord {
  // The filter while one is installed, else null.
  const QObject* Hook = nullptr;
  QWidget* Window = nullptr;
  int Message = 0;
  // The entry's position, from 0.
  int Index = 0;
};

class TKeyTargetStack : public QObject {
 public:
  TKeyTargetStack() = default;
  ~TKeyTargetStack() override;

  // Pushes the entry and answers the new number of entries; the first
  // entry installs the filter.
  int Register(QWidget* window, int message);
  // Keeps only the entries below `number` (1 empties the stack) when it is
  // not above the count; the filter goes with the last entry.
  void Unregister(int number);
  void Clear() { Unregister(1); }
  int Count() const { return int(entries_.size()); }
  bool Hooked() const { return hooked_; }
  // All zero when the stack is empty.
  TKeyTargetRecord Top() const;
  TKeyTargetRecord First() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QPointer<QWidget> window;
    int message;
  };
  TKeyTargetRecord Record(std::size_t index) const;
  void Hook(bool on);

  // The key event last acted on, and the widget it reached.
  struct Seen {
    const QEvent* event = nullptr;
    unsigned long long timestamp = 0;
    int type = 0;
    int key = 0;
    int modifiers = 0;
    QPointer<QObject> receiver;
  };

  std::vector<Entry> entries_;
  bool hooked_ = false;
  Seen last_;
};

// The key codes the shortcuts are posted with: F1 is 112 and the digits
// 48 to 57, as the forms that receive them expect.
inline constexpr int kHelpKeyCode = 112;

}  // namespace qv::ui
