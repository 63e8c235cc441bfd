/*
 * Turns property calls into reads and writes of named columns, with little logic of its own.
 * Inherited helpers do the work for texts, dates and numbers; they are given the member's name and
 * the column. Factories for child rows are requested by class name. The milestone's dates are read
 * by column here, but written through the entity's own setters in milestone_items.cpp, where the
 * release check is reached.
 */
#pragma once
// The automation objects of milestones (IMilestone), scope items
// (IScopeItem) and milestone scope items (IMilestoneScopeItem): the entity
// faces of a dependent entity with their own face, each member traced
// under its name and handed to the entity. A milestone scope item keeps
// no history and no attachments: those three members answer E_NOTIMPL
// without reaching the entity.
#include "client/entities/releases/milestones/milestone_entity.h"
#include "client/entities/releases/milestones/planning_wrapper.h"
#include "client/entities/releases/milestones/scope_item_entities.h"
#include "client/framework/keyed_field_templates/keyed_field_templates.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/release_planning.h"

// The classes below take the addresses of these constants as template arguments, so they must be
// objects with static storage. Being inline, they have one address in the whole program, and each
// base class is therefore the same type in every source file.
inline constexpr CLSID kMilestoneClsid = EntityClasses::Milestone.clsid;
inline constexpr CLSID kScopeItemClsid = EntityClasses::ScopeItem.clsid;
inline constexpr CLSID kMilestoneScopeItemClsid = EntityClasses::MilestoneScopeItem.clsid;

// Naming CQvMilestoneBase as the entity type lets the members call SetDueDate, SetStartDate and
// RescheduleTimePeriod on InnerEntity() without a cast.
class CMilestone : public CQvDependentField<CMilestone, CQvMilestoneBase, IMilestone, &kMilestoneClsid>,
                   public CPlanningWrapper<CMilestone> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"MS_NAME"), pVal); }
  // The name is passed on as given; trimming the surrounding white space is the business of the
  // entity's put_Field.
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"MS_NAME"), newVal); }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"MS_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"MS_DESCRIPTION"), newVal);
  }
  HRESULT get_DueDate(DATE* pVal) override { return GetDateProperty("get_DueDate", u"MS_DUE_DATE", pVal); }
  HRESULT put_DueDate(DATE newVal) override;
  HRESULT get_StartDate(DATE* pVal) override { return GetDateProperty("get_StartDate", u"MS_START_DATE", pVal); }
  HRESULT put_StartDate(DATE newVal) override;
  HRESULT get_Parent(IDispatch** pVal) override { return ParentThroughOwner(pVal); }
  HRESULT get_KPIFactory(IDispatch** pVal) override {
    return NewOwnedFactory("get_KPIFactory", u"CKPIFactory", pVal);
  }
  HRESULT get_MilestoneScopeItemFactory(IDispatch** pVal) override {
    // This string must stay equal to the one in RegisterMilestoneFactories, since nothing else
    // ties the request to the class and the compiler cannot notice a difference.
    return NewOwnedFactory("get_MilestoneScopeItemFactory", u"CMilestoneScopeItemFactory", pVal);
  }
  // Whether the count is above 0; the out value is set even when the
  // read fails (false), and the read's result is returned.
  HRESULT get_HasMilestoneScopeItems(VARIANT_BOOL* pVal) override;
  // Relies on MS_KPIS_COUNT, which the entity's OnNotify moves as KPIs come and go, so no rows are
  // counted for the answer.
  HRESULT get_HasKPIs(VARIANT_BOOL* pVal) override;
  HRESULT RescheduleTimePeriod(DATE newStartDate, DATE newEndDate) override;

 private:
  // member is the name for the trace and column the field to read. They are separate because both
  // count properties share this body.
  HRESULT HasCount(const char* member, const char16_t* column, VARIANT_BOOL* has);
};

// The whole face is written in the header: it has no dates to check against a release and no
// counts to interpret, so its members pass straight to helpers.
class ScopeItem : public CQvDependentField<ScopeItem, ScopeItemBase, IScopeItem, &kScopeItemClsid>,
                  public CPlanningWrapper<ScopeItem> {
 public:
  HRESULT get_Name(BSTR* pVal) override { return GetTextProperty("get_Name", CBstr(u"SCI_NAME"), pVal); }
  HRESULT put_Name(BSTR newVal) override { return PutTextProperty("put_Name", CBstr(u"SCI_NAME"), newVal); }
  HRESULT get_Description(BSTR* pVal) override {
    return GetTextProperty("get_Description", CBstr(u"SCI_DESCRIPTION"), pVal);
  }
  HRESULT put_Description(BSTR newVal) override {
    return PutTextProperty("put_Description", CBstr(u"SCI_DESCRIPTION"), newVal);
  }
  HRESULT get_Priority(BSTR* pVal) override { return GetTextProperty("get_Priority", CBstr(u"SCI_PRIORITY"), pVal); }
  HRESULT put_Priority(BSTR newVal) override {
    return PutTextProperty("put_Priority", CBstr(u"SCI_PRIORITY"), newVal);
  }
  HRESULT get_Parent(IDispatch** pVal) override { return ParentThroughOwner(pVal); }
  HRESULT get_ContentDefinitionFactory(IDispatch** pVal) override {
    return NewOwnedFactory("get_ContentDefinitionFactory", u"CContentDefinitionFactory", pVal);
  }
};

// Carries both ends of the link as LONG ids, each in a column of its own, rather than as objects.
class CMilestoneScopeItem
    : public CQvDependentField<CMilestoneScopeItem, CQvMilestoneScopeItemBase, IMilestoneScopeItem,
                               &kMilestoneScopeItemClsid>,
      public CPlanningWrapper<CMilestoneScopeItem> {
 public:
  HRESULT get_MilestoneID(LONG* pVal) override {
    return GetNumberProperty("get_MilestoneID", CBstr(u"MSI_MILESTONE_ID"), pVal);
  }
  HRESULT put_MilestoneID(LONG newVal) override {
    return PutNumberProperty("put_MilestoneID", u"MSI_MILESTONE_ID", newVal);
  }
  HRESULT get_ScopeItemID(LONG* pVal) override {
    return GetNumberProperty("get_ScopeItemID", CBstr(u"MSI_SCOPE_ITEM_ID"), pVal);
  }
  HRESULT put_ScopeItemID(LONG newVal) override {
    return PutNumberProperty("put_ScopeItemID", u"MSI_SCOPE_ITEM_ID", newVal);
  }
  HRESULT get_KPIMilestoneScopeItemFactory(IDispatch** pVal) override {
    return NewOwnedFactory("get_KPIMilestoneScopeItemFactory", u"CKPIMilestoneScopeItemFactory", pVal);
  }
  HRESULT get_History(IDispatch** pVal) override;
  HRESULT get_Attachments(IDispatch** pVal) override;
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override;
};
