/*
 * Turns a group list into record text, all or nothing: the groups "Admins" and "QA" become the
 * entries "1" = Admins and "2" = QA.
 */
#include "client/entities/customization/actions/group_list_text.h"

#include <string>

#include "client/core/records/frec.h"
#include "platform/com/dispatch_driver.h"

namespace qv::customization {

CBstr GroupListText(IList* groups) {
  if (!groups) return CBstr();
  LONG count = 0;
  if (FAILED(groups->get_Count(&count))) return CBstr();
  CFrec record;
  // The list counts from 1, so the index serves as the entry name too.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT group;
    VariantInit(&group);
    VARIANT name;
    VariantInit(&name);
    // The group objects are the users section's: their name, late bound.
    const bool read = SUCCEEDED(groups->get_Item(i, &group)) && group.vt == VT_DISPATCH && group.pdispVal &&
                      SUCCEEDED(qv::com::GetProperty(group.pdispVal, u"Name", &name)) && name.vt == VT_BSTR;
    if (read) {
      const std::string position = std::to_string(i);
      record.Add(std::u16string(position.begin(), position.end()), CBstr(name.bstrVal));
    }
    VariantClear(&name);
    VariantClear(&group);
    // Tested only after both variants are cleared, so that no reference or string leaks. One
    // unreadable group drops the whole text, since a shortened list could pass for a complete one.
    if (!read) return CBstr();
  }
  return record.WriteText();
}

}  // namespace qv::customization
