#pragma once
// What the named collections' tests share: section texts under an alias
// header and short calls of the automation members.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/customization/section_data.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {

using Error = std::pair<unsigned, std::u16string>;

// A section text whose rows carry their columns under the header's keys.
inline CBstr NamedSection(const std::vector<std::u16string>& columns, const std::vector<customization::SectionRow>& rows) {
  return customization::WriteSectionText(
      CBstr(u"d1"), customization::WriteSectionData(columns, rows, customization::HeaderConvention::kNamed));
}

// An owned BSTR for the length of a call.
class Bstr {
 public:
  explicit Bstr(std::u16string_view text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return value_; }  // NOLINT

 private:
  BSTR value_;
};

template <class Face, class Getter>
std::u16string TextOf(Face* object, Getter getter) {
  BSTR text = nullptr;
  (object->*getter)(&text);
  std::u16string out(BstrView(text));
  SysFreeString(text);
  return out;
}

template <class Face>
CComPtr<Face> FaceOf(IDispatch* object) {
  CComPtr<Face> face;
  if (object) object->QueryInterface(IidOf<Face>(), reinterpret_cast<void**>(&face));
  return face;
}

// The records of a change text as "key=value" lines, one text per record.
inline std::vector<std::u16string> Records(const CBstr& text) {
  std::vector<std::u16string> out;
  CFrec records(text);
  while (records.ReadRecord() == 1) {
    std::u16string line;
    for (int i = 0; i < records.GetCount(); ++i) {
      line += (i ? u"," : u"") + records.GetNameAt(i).Str() + u"=" + records.GetValueAt(i).Str();
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace qv::testing
