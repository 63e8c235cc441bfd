#pragma once
// The results a modal form ends with, as buttons name them. 0 leaves the
// form open.
class QWidget;

namespace qv::ui {

using TModalResult = int;

inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;

// Gives the form that holds `control` the modal result: a form shown
// modally ends with it; any other form only keeps it. Nothing for mrNone
// or a control outside a form.
void SetFormModalResult(QWidget* control, TModalResult result);

}  // namespace qv::ui
