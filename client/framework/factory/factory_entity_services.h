#pragma once
// The services a factory hands its items: the connection's item events,
// the project's field metadata, the server operations of the table (fetch,
// refresh, locks, post, mail) over the project's data cache and the link,
// and what the session says of the user and project. One per factory
// binding; the items keep it alive.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/project_data.h"
#include "client/core/values/ref_ptr.h"
#include "client/framework/entity_object/entity_services.h"
#include "client/framework/entity_server/entity_fetch_lock.h"
#include "client/framework/entity_server/entity_post_and_mail.h"
#include "client/framework/entity_server/project_entity_server.h"
#include "client/idl/entity_subtypes.h"
#include "platform/com/com_ptr.h"

class CProjectFieldRules;

class CFactoryEntityServices final : public IEntityServices {
 public:
  CFactoryEntityServices(RefPtr<CProjectData> project, CRemApiLinkXPtr link, CBstr table,
                         CProjectEntityServer::FetchMember fetch, CProjectEntityServer::FetchMember post);
  // Items whose fetch and post go by name (GenericFRecCall).
  CFactoryEntityServices(RefPtr<CProjectData> project, CRemApiLinkXPtr link, CProjectEntityServer::NamedCalls calls);

  bool FireGettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field) override;
  void FireGetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) override;
  bool FireSettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) override;
  void FireSetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, const VARIANT& value) override;
  bool FireUpdatingItem(const CBstr& table, IDispatch* item) override;
  void FireAddItem(const CBstr& table, IDispatch* item) override;
  void FireUpdateItem(const CBstr& table, IDispatch* item) override;
  // Items carry no extensions yet: none handles a put.
  HRESULT OfferPutToExtensions(const CBstr& field, const VARIANT& value, IDispatch* item,
                               VARIANT* replacement) override;

  HRESULT FieldProperty(const CBstr& field, const CBstr& property, CBstr& value) override;
  HRESULT TextToValue(const CBstr& field, const CBstr& text, VARIANT* value) override;
  HRESULT IdToReference(const CBstr& field, VARIANT* value) override;
  HRESULT ReferenceToId(const CBstr& field, VARIANT* value) override;
  HRESULT PrepareValue(const CBstr& field, VARIANT* value, CBstr& text, bool required, LONG root,
                       bool blankAllowed) override;
  bool IsManagedField(const CBstr& field) override;
  bool IsHiddenField(const CBstr& field, bool tableSupportsHiding) override;

  // A field's change is the customization's permissions' to allow; a
  // project without them allows nothing. A subtype's fields and name are
  // its entity subtype object's (IEntitySubtype), which the project's
  // subtypes give by the subtype column's value, as are the default subtype
  // and the subtype object.
  HRESULT CheckCanModifyField(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& from,
                              const CBstr& to, bool asWorkflow) override;
  HRESULT InheritedOwnerOfChange(IDispatch* item, const CBstr& table, const CBstr& field, CBstr& owner) override;
  HRESULT CheckCanModifyFieldOwnedBy(IDispatch* item, const CBstr& table, const CBstr& field, const CBstr& from,
                                     const CBstr& to, bool asWorkflow, const CBstr* inheritedOwner) override;
  HRESULT IsFieldRelevantToSubtype(const CBstr& table, const CBstr& subtype, const CBstr& field,
                                   bool& relevant) override;
  HRESULT SubtypeName(const CBstr& table, const CBstr& subtype, CBstr& name) override;
  HRESULT DefaultSubtype(const CBstr& table, CBstr& subtype) override;
  HRESULT GetSubtypeInfo(const CBstr& table, const CBstr& subtype, IDispatch** info) override;

  // The customization's permissions: the owner in the item's owner field;
  // whether the user may delete items of the table.
  HRESULT EntityOwner(IDispatch* item, CBstr& owner) override;
  HRESULT VerifyRemoveItem(IDispatch* item, const CBstr& table) override;

  HRESULT LoadFieldGroup(CQvBaseField& entity, int group) override;
  HRESULT LockEntity(CQvBaseField& entity) override;
  HRESULT UnlockEntity(CQvBaseField& entity) override;
  HRESULT SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer) override;
  HRESULT SendMail(CQvBaseField& entity, const CBstr& request) override;
  HRESULT IsEntityLocked(CQvBaseField& entity, bool& locked) override;
  HRESULT LockEntityReportingChange(CQvBaseField& entity, bool& changed) override;
  HRESULT GetEntityLockParams(CQvBaseField& entity, CBstr& user, CBstr& machine) override;
  HRESULT BuildEntityLockRequest(CQvBaseField& entity, CBstr& request) override;
  HRESULT ApplyEntityLockAnswer(CQvBaseField& entity, const CBstr& answer, bool& changed) override;
  HRESULT RefreshEntity(CQvBaseField& entity) override;
  HRESULT NotifyEntity(CQvBaseField& entity, LONG code, const CBstr& parameter, CBstr& answer) override;
  HRESULT RefreshEntityField(CQvBaseField& entity, const CBstr& field) override;

  // Memos are read and put as plain text while the user's session asks
  // for plain text (the connection's IgnoreHtmlFormat).
  bool HtmlMemo() override;
  CBstr UserGroup() override { return postAndMail_.UserGroup(); }
  HRESULT AsyncMailEnabled(bool& enabled) override { return postAndMail_.AsyncMailEnabled(enabled); }
  // The workflow mode and the related data are the installed subsystems'
  // (entity_subsystems.h).
  bool WorkflowMode() override;
  bool IsProjectParamYes(const CBstr& name) override;
  // Under the entity's key text.
  HRESULT RelatedData(CQvBaseField& entity, LONG code, CBstr& text) override;
  // The link's subject tree manager's node of the id.
  HRESULT TreeNode(LONG id, IDispatch** node) override;
  HRESULT RelatedDataAt(CQvBaseField& entity, LONG code, LONG index, CBstr& text) override;

 private:
  // The project's field metadata over the link; null when there is none.
  std::unique_ptr<CProjectFieldRules> Rules();
  // The entity subtype object of a table's subtype.
  HRESULT EntitySubtype(const CBstr& table, const CBstr& subtype, CComPtr<IEntitySubtype>& face);
  // The customization's permissions; a failure when the project has none.
  HRESULT Permissions(std::shared_ptr<ICustomizationPermissions>& permissions);

  const RefPtr<CProjectData> project_;
  const CRemApiLinkXPtr link_;
  const CBstr table_;
  CProjectEntityServer server_;
  CEntityFetchAndLock fetchAndLock_;
  CEntityPostAndMail postAndMail_;
};
