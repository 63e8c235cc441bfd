#pragma once
// What the comparison and library-sharing tests share: values made the way
// a client makes them, and reading the nested records of a request.
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/library_info/library_info.h"
#include "client/idl/comparisons.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {

constexpr HRESULT Product(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }

// The description of the calling thread's last error.
inline std::string Why() { return qv::text::Utf16ToUtf8(TakeThreadErrorDescription()); }

// One record of the entries, as the server writes it.
inline std::u16string Record(const Entries& entries) {
  CFrec record;
  for (const auto& [name, value] : entries) record.Add(name, value);
  return record.WriteText().Str();
}

// A list of texts.
inline CComPtr<IList> TextList(const std::vector<std::u16string>& texts) {
  CComPtr<IList> list;
  CVariantList::CreateList(&list);
  for (const std::u16string& text : texts) {
    VARIANT item;
    VariantInit(&item);
    CBstr(text).CopyToVariant(&item);
    list->Add(item);
    VariantClear(&item);
  }
  return list;
}

// A list of objects.
inline CComPtr<IList> ObjectList(const std::vector<IDispatch*>& objects) {
  CComPtr<IList> list;
  CVariantList::CreateList(&list);
  for (IDispatch* object : objects) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = object;
    list->Add(item);
  }
  return list;
}

inline CComPtr<ILibraryInfo> Info(const char16_t* domain, const char16_t* project, LONG id) {
  CComPtr<ILibraryInfo> info;
  CLibraryInfo::Create(CBstr(domain), CBstr(project), CBstr(u"lib"), id, CBstr(), 0, &info);
  return info;
}

// The entries of a nested record text, in order.
inline Entries NestedEntries(const std::u16string& text) {
  CFrec record{CBstr(text)};
  record.ReadRecord();
  Entries entries;
  for (int i = 0; i < record.GetCount(); ++i) {
    entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  }
  return entries;
}

// The value of an entry of a sent request; "(absent)" for none.
inline std::u16string EntryOf(const Entries& entries, const std::u16string& name) {
  for (const auto& [entry, value] : entries) {
    if (entry == name) return value;
  }
  return u"(absent)";
}

// The texts of a list's items.
inline std::vector<std::u16string> TextsOf(IList* list) {
  std::vector<std::u16string> texts;
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return texts;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    texts.emplace_back(CBstr(item).View());
    VariantClear(&item);
  }
  return texts;
}

}  // namespace qv::testing
