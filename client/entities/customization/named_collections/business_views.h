/*
 * Declares the view and collection objects that clients reach through COM. A view is a flagged
 * record: its getters read texts and flags, its setters store a value and flag the view updated,
 * and no setter sends anything itself. The collection is a customization section too, so its
 * loading and change methods serve the customization while the get, add and remove methods serve
 * clients. Both classes lock through the shared NamedContext.
 */
#pragma once
// The business views of a project (section "BusinessViews"): named,
// labelled query definitions the client stores and sends back as given.
// Names are unique (letter case ignored); labels are not.
//
// Section DATA: an alias header (logical key -> the key the rows use),
// then one row per view: BV_ID, BV_NAME, BV_LABEL, BV_DQL,
// BV_DESCRIPTION, BV_COLUMN_LABEL_MAPPING, BV_IS_PUBLISHED, BV_KEYWORDS,
// IS_TEMPLATE. Change text: one record per flagged view in name order,
// those keys (IS_TEMPLATE left out) and the flags.
#include <memory>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/named_collections/flagged_record.h"
#include "client/entities/customization/named_collections/named_map.h"
#include "client/idl/customization_named.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

// Create views through Make, not by plain construction. The number, the Deleted and New flags and
// the template mark have getters only, because loading, adding and removing set them from the
// collection.
class [[gnu::visibility("hidden")]] CCustomizationBusinessView
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationBusinessView, &CLSID_CustomizationBusinessView>,
      public ISupportErrorInfoImpl<&IID_ICustomizationBusinessView>,
      public IDispatchImpl<ICustomizationBusinessView>,
      public CFlaggedRecord {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationBusinessView)
    QV_INTERFACE(ICustomizationBusinessView)
    QV_INTERFACE_AS(IDispatch, ICustomizationBusinessView)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  enum Field : std::size_t { kName, kLabel, kDql, kDescription, kMapping, kKeywords, kFieldCount };

  // kFieldCount sizes the text array, so each Field before it is a valid index. The null context
  // is a placeholder until Make fills it; the locking getters and setters need it.
  CCustomizationBusinessView() : CFlaggedRecord(kFieldCount, nullptr) {}
  static HRESULT Make(std::shared_ptr<NamedContext> context, CComPtr<IDispatch>& object,
                      CCustomizationBusinessView*& view);

  bool Published() const { return published_; }
  // For loading: sets the value with neither lock nor updated flag, unlike put_IsPublished.
  void SetPublished(bool published) { published_ = published; }
  // The change record of a flagged view.
  void WriteChange(CFrec& record) const;

  HRESULT get_Name(BSTR* pVal) override { return TextOut(kName, pVal); }
  // Goes through the collection rather than StoreText, since the name is also the view's key in
  // the map.
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override { return FlagOut(updated_, pVal); }
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override { return FlagOut(deleted_, pVal); }
  HRESULT get_New(VARIANT_BOOL* pVal) override { return FlagOut(new_, pVal); }
  HRESULT get_Dql(BSTR* pVal) override { return TextOut(kDql, pVal); }
  HRESULT put_Dql(BSTR newVal) override { return StoreText(kDql, newVal); }
  HRESULT get_IsPublished(VARIANT_BOOL* pVal) override { return FlagOut(published_, pVal); }
  HRESULT put_IsPublished(VARIANT_BOOL newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override { return FlagOut(template_, pVal); }
  HRESULT get_Description(BSTR* pVal) override { return TextOut(kDescription, pVal); }
  HRESULT put_Description(BSTR newVal) override { return StoreText(kDescription, newVal); }
  HRESULT get_Label(BSTR* pVal) override { return TextOut(kLabel, pVal); }
  HRESULT put_Label(BSTR newVal) override { return StoreText(kLabel, newVal); }
  HRESULT get_ColumnLabelMapping(BSTR* pVal) override { return TextOut(kMapping, pVal); }
  HRESULT put_ColumnLabelMapping(BSTR newVal) override { return StoreText(kMapping, newVal); }
  HRESULT get_Keywords(BSTR* pVal) override { return TextOut(kKeywords, pVal); }
  HRESULT put_Keywords(BSTR newVal) override { return StoreText(kKeywords, newVal); }

 private:
  bool published_ = false;
};

// INamedRenamer is the way back from a view to the map: put_Name on a view ends in RenameItem
// here, which refuses a name another view holds.
class [[gnu::visibility("hidden")]] CCustomizationBusinessViews
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationBusinessViews, &CLSID_CustomizationBusinessViews>,
      public ISupportErrorInfoImpl<&IID_ICustomizationBusinessViews>,
      public IDispatchImpl<ICustomizationBusinessViews>,
      public CCustomizationSection,
      public INamedRenamer {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationBusinessViews)
    QV_INTERFACE(ICustomizationBusinessViews)
    QV_INTERFACE_AS(IDispatch, ICustomizationBusinessViews)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationBusinessViews();
  ~CCustomizationBusinessViews() override;
  static std::shared_ptr<CCustomizationSection> MakeSection();

  HRESULT get_BusinessView(BSTR Name, IDispatch** pVal) override;
  HRESULT get_BusinessViewByID(LONG ID, IDispatch** pVal) override;
  HRESULT get_BusinessViews(IList** pVal) override;
  HRESULT AddBusinessView(BSTR Name, BSTR _Label, IDispatch** pVal) override;
  HRESULT RemoveBusinessView(BSTR Name) override;

  HRESULT LoadFromSection(const CBstr& text) override;
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  // Hands out a counted reference that the caller must release.
  HRESULT QueryDispatch(IDispatch** object) override;
  HRESULT RenameItem(const std::u16string& current, const std::u16string& wanted) override;

 protected:
  void Clear() override;
  // Fills items_ from the rows without locking, so it relies on LoadFromSection holding the lock.
  HRESULT LoadRows(SectionData& data) override;

 private:
  // Shared with each view that Make builds, so the lock outlives the collection while a client
  // still holds a view.
  std::shared_ptr<NamedContext> context_;
  // Touched only with context_->lock held, by the method itself or by its caller.
  NamedMap<CCustomizationBusinessView> items_;
};

}  // namespace qv::customization
