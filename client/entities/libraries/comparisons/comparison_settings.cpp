/*
 * Holds the comparison options for one entity type and writes a list of such options as request
 * text. Create fills an object before anyone else can see it, and the getters then read it.
 * BuildComparisonSettingsText works through the IComparisonSettings interface alone, so it reads
 * each item by its getters, joins the item's field names and adds one record per item.
 */
#include "client/entities/libraries/comparisons/comparison_settings.h"

#include <string>

#include "client/core/records/frec.h"

HRESULT CComparisonSettings::Create(const CBstr& type, IList* fields, bool attachments, bool richContent,
                                    IComparisonSettings** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  CComObject<CComparisonSettings>* made = nullptr;
  HRESULT hr = CComObject<CComparisonSettings>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // held keeps the object alive while it is filled and releases its own reference on return; the
  // caller's reference comes from QueryInterface.
  CComPtr<CComObject<CComparisonSettings>> held(made);
  held->type_ = type;
  // The list is shared with the caller, so names added to it later show up in get_Fields and in
  // the text built from this object.
  held->fields_ = fields;
  held->attachments_ = attachments;
  held->richContent_ = richContent;
  return held->QueryInterface(IComparisonSettings::kIid, reinterpret_cast<void**>(settings));
}

HRESULT CComparisonSettings::get_Type(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = type_.AllocSysString();
  return S_OK;
}

HRESULT CComparisonSettings::get_Fields(IList** pVal) {
  // The temporary pointer adds a reference and Detach passes it to the caller, who must release
  // it. With no list the caller gets null and S_OK.
  if (!pVal) return E_POINTER;
  *pVal = CComPtr<IList>(fields_).Detach();
  return S_OK;
}

HRESULT CComparisonSettings::get_Attachments(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = attachments_ ? VARIANT_TRUE : VARIANT_FALSE;
  // VARIANT_TRUE is -1, not 1, so the bool is mapped explicitly rather than converted.
  return S_OK;
}

HRESULT CComparisonSettings::get_RichContent(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = richContent_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

namespace {

// The names of the list joined by ","; empty names add nothing, so the
// server never reads an empty field name or a doubled comma.
HRESULT JoinFieldNames(IList* fields, std::u16string& joined) {
  joined.clear();
  if (!fields) return S_OK;
  LONG count = 0;
  HRESULT hr = fields->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = fields->get_Item(i, &item))) return hr;
    VARIANT text;
    VariantInit(&text);
    // Items need not be strings: a number 12 is converted to "12". An item that cannot be
    // converted fails the whole join.
    hr = VariantChangeType(&text, &item, 0, VT_BSTR);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
    const CBstr name(text.bstrVal);
    VariantClear(&text);
    if (name.IsEmpty()) continue;
    // The comma goes before a name and only once something is there, so "A", "", "B" gives "A,B",
    // and a leading empty name leaves no comma at the front.
    if (!joined.empty()) joined += u',';
    joined += name.View();
  }
  return S_OK;
}

}  // namespace

HRESULT BuildComparisonSettingsText(IList* settingsList, CBstr& text) {
  if (!settingsList) {
    text = CBstr();
    return S_OK;
  }
  LONG count = 0;
  HRESULT hr = settingsList->get_Count(&count);
  if (FAILED(hr)) return hr;
  CFrec records;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = settingsList->get_Item(i, &item))) return hr;
    CComPtr<IComparisonSettings> settings;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      // The result is not looked at because settings stays null on failure, and the test below
      // covers that together with items that hold no object.
      item.pdispVal->QueryInterface(IComparisonSettings::kIid, reinterpret_cast<void**>(&settings));
    }
    // settings has its own reference by now, so the item can be cleared before either outcome.
    VariantClear(&item);
    if (!settings) return E_NOINTERFACE;
    CBstr type;
    if (FAILED(hr = settings->get_Type(type.BstrOut()))) return hr;
    type.CommitBstrOut();
    VARIANT_BOOL attachments = VARIANT_FALSE;
    VARIANT_BOOL richContent = VARIANT_FALSE;
    if (FAILED(hr = settings->get_Attachments(&attachments))) return hr;
    if (FAILED(hr = settings->get_RichContent(&richContent))) return hr;
    CComPtr<IList> fields;
    if (FAILED(hr = settings->get_Fields(&fields))) return hr;
    std::u16string joined;
    if (FAILED(hr = JoinFieldNames(fields.get(), joined))) return hr;
    records.Add(u"TYPE", type);
    // Compared with VARIANT_FALSE rather than VARIANT_TRUE, so a foreign implementation that
    // answers 1 still counts as "Y".
    records.Add(u"ATTACHMENTS", attachments != VARIANT_FALSE ? u"Y" : u"N");
    records.Add(u"RICH_TEXT", richContent != VARIANT_FALSE ? u"Y" : u"N");
    records.Add(u"FIELDS", CBstr(joined));
    // Closes this item's record; without it the next item's columns would run on in the same one.
    records.EndRecord();
  }
  // Assigned after the last item, so a failure halfway leaves the caller's text as it was.
  text = records.GetText();
  return S_OK;
}
