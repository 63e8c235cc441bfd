#pragma once
// The project's modules ("Modules"): the functional areas of the
// application by the number the server gives them, each with its name,
// GUID text, description, order and the mask of the groups that see it.
// Clients change names, descriptions, GUIDs and visibility; modules are
// neither added nor removed here.
//
// The collection's map and each module guard their state with a leaf
// lock of their own, never one inside the other: clients reach the
// objects without the customization's lock, while a load replaces the map
// under it.
#include <map>
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization_section.h"
#include "client/idl/customization_modules.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class ICustomizationService;

namespace qv::customization {

class CModule : public CComObjectRootEx<CComMultiThreadModel>,
                public IDispatchImpl<IModule>,
                public ISupportErrorInfoImpl<&IID_IModule> {
 public:
  QV_INTERFACE_MAP_BEGIN(CModule)
    QV_INTERFACE(IModule)
    QV_INTERFACE_AS(IDispatch, IModule)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  struct Values {
    LONG id = 0;
    LONG order = 0;
    CBstr visible;
    CBstr name;
    CBstr guid;
    CBstr description;
  };
  static HRESULT Create(const Values& values, CComPtr<IModule>& module);
  // The object behind a module of the collection.
  static CModule& Of(IModule* module) { return *static_cast<CModule*>(module); }

  // Every put stores its value, equal or not, and marks the module
  // updated.
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_GUID(BSTR* pVal) override;
  HRESULT put_GUID(BSTR newVal) override;
  HRESULT get_Visible(BSTR* pVal) override;
  HRESULT put_Visible(BSTR newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  // Updated only for VARIANT_TRUE.
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  // 1002 (message 217) for a negative group, which no mask can hold.
  HRESULT put_VisibleForGroup(LONG GroupId, VARIANT_BOOL newVal) override;
  // Rewrites the mask from the number when they differ.
  HRESULT put_NumericVisible(LONG newVal) override;
  HRESULT get_Order(LONG* pVal) override;
  HRESULT put_Order(LONG newVal) override;

  Values Read() const;
  bool Updated() const;

 private:
  HRESULT PutText(CBstr Values::*member, BSTR value);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "module"};
  Values values_;
  bool updated_ = false;
};

// The collection's state and its automation face.
class CCustomizationModulesObject : public CComObjectRootEx<CComMultiThreadModel>,
                                    public CComCoClass<CCustomizationModulesObject, &CLSID_CustomizationModules>,
                                    public IDispatchImpl<ICustomizationModules3>,
                                    public ISupportErrorInfoImpl<&IID_ICustomizationModules3> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationModulesObject)
    QV_INTERFACE(ICustomizationModules3)
    QV_INTERFACE_AS(ICustomizationModules2, ICustomizationModules3)
    QV_INTERFACE_AS(ICustomizationModules, ICustomizationModules3)
    QV_INTERFACE_AS(IDispatch, ICustomizationModules3)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // Unknown module numbers answer S_FALSE and change nothing.
  HRESULT get_Name(LONG ModuleID, BSTR* pVal) override;
  // Through the module, unless the text (without surrounding blanks)
  // equals the current one, letter case ignored.
  HRESULT put_Name(LONG ModuleID, BSTR newVal) override;
  HRESULT get_GUID(LONG ModuleID, BSTR* pVal) override;
  HRESULT put_GUID(LONG ModuleID, BSTR newVal) override;
  HRESULT get_Description(LONG ModuleID, BSTR* pVal) override;
  HRESULT put_Description(LONG ModuleID, BSTR newVal) override;
  // Groups 0 to 31, one bit each.
  HRESULT get_Visible(LONG ModuleID, LONG* pVal) override;
  HRESULT put_Visible(LONG ModuleID, LONG newVal) override;
  // Group: a name, a group object or an id; 5100 (message 365) when it
  // names no group.
  HRESULT get_IsVisibleForGroup(LONG ModuleID, VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_IsVisibleForGroup(LONG ModuleID, VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_VisibleForGroups(LONG ModuleID, IList** pVal) override;
  HRESULT get_Modules(IList** pVal) override;
  HRESULT get_Module(LONG ModuleID, IModule** pVal) override;

  // The section whose link finds the project's customization.
  void Attach(std::weak_ptr<CCustomizationSection> section) { section_ = std::move(section); }
  CComPtr<IModule> Find(LONG id) const;
  std::map<LONG, CComPtr<IModule>> All() const;
  void Replace(std::map<LONG, CComPtr<IModule>> modules);

 private:
  HRESULT Customization(std::shared_ptr<ICustomizationService>& customization) const;
  HRESULT GroupOf(const VARIANT& group, LONG* id) const;
  HRESULT PutThrough(LONG id, BSTR value, CBstr CModule::Values::*member,
                     HRESULT (CModule::*put)(BSTR));
  HRESULT GetText(LONG id, CBstr CModule::Values::*member, BSTR* pVal) const;

  std::weak_ptr<CCustomizationSection> section_;
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "customization modules"};
  std::map<LONG, CComPtr<IModule>> modules_;
};

class CCustomizationModules final : public CCustomizationSection,
                                    public std::enable_shared_from_this<CCustomizationModules> {
 public:
  CCustomizationModules();
  static std::shared_ptr<CCustomizationModules> Make();

  // MD_ID, MD_NAME, MD_GUID, MD_DESC, MD_VISIBLE of each updated module,
  // in ascending number (the order stays on the client).
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;

  // The groups that see a module: a new list of group objects; S_FALSE and
  // an empty list for an unknown module.
  HRESULT ModuleGroups(LONG id, ICustomizationService& customization, IList** groups);
  CCustomizationModulesObject* Object() const { return object_; }

 protected:
  // A text without a record changes nothing; DATA without a header keeps
  // the modules; a header alone empties them.
  void Clear() override {}
  HRESULT LoadRows(SectionData& data) override;

 private:
  // The collection's face, which clients may keep after the section goes.
  CComPtr<ICustomizationModules3> face_;
  CCustomizationModulesObject* object_ = nullptr;
};

}  // namespace qv::customization
