#pragma once
// Product-title replacement over the texts of a form's controls.
#include <string_view>

#include "shared/text/title_replacer.h"

class QObject;

namespace qv::ui {

// When the control has a text property of that name ("Hint", "Caption",
// "Text"; see FindPublishedProperty), its value goes through the
// replacer and is written back.
void ReplaceInProperty(const shared::TQvReplaceTitleObject& replacer, QObject* component, std::string_view name);

// Nothing with an empty replacer. Otherwise the control's hint, caption and
// text, then the header cells of a table, the items of a tree or list (with
// sorting and updates held off meanwhile), the group and item captions of a
// side bar, or, for any other control, the same for each child. What one
// call raises is swallowed there, so one failing control leaves the others
// done.
void ReplaceInComponents(const shared::TQvReplaceTitleObject& replacer, QObject* component);

}  // namespace qv::ui
