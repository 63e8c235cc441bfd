#pragma once
// Entity services answering from tables a test fills in, counting the
// server operations the entity asks for.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/framework/entity_object/entity_services.h"
#include "client/framework/entity_object/item_events.h"
#include "client/framework/entity_object/project_field_rules.h"
#include "client/framework/entity_object/qv_base_field.h"

namespace qv::testing {

class FakeEntityServices : public IEntityServices {
 public:
  // field -> property -> value
  std::map<std::u16string, std::map<std::u16string, std::u16string>> properties;
  std::set<std::u16string> managed;
  std::set<std::u16string> hidden;
  // subtype -> fields it lists; subtype -> its name
  std::map<std::u16string, std::set<std::u16string>> subtypeFields;
  std::map<std::u16string, std::u16string> subtypeNames;
  std::u16string defaultSubtype;
  // The record a fetch of a group brings.
  std::map<int, std::u16string> groupRecords;
  // When set, the field metadata questions go to the project's instead.
  CProjectFieldRules* rules = nullptr;
  // When set, the events go to the connection's sinks instead.
  CConnectionItemEvents* connectionEvents = nullptr;
  bool vetoGet = false;
  bool vetoSet = false;
  // Run as a sink of OnSettingItemValue would be, before the event.
  std::function<void()> whileSetting;
  // Run as a value is converted either way (read by its type, or checked
  // and turned into the field text), before the conversion.
  std::function<void()> whileConverting;
  HRESULT modifyRefusal = S_OK;
  // An extension that handles every put with this result (S_FALSE: none).
  HRESULT extensionResult = S_FALSE;
  std::u16string extensionReplacement;

  int loads = 0, locks = 0, unlocks = 0, posts = 0;
  // The session and project as the entity sees them.
  bool htmlMemo = false;
  bool workflowMode = false;
  std::set<std::u16string> paramsYes;
  // Related data by code (none: the entity has no related data).
  std::map<LONG, std::u16string> relatedData;
  // Related data by code and index (-1: all of the code's indexes).
  std::map<std::pair<LONG, LONG>, std::u16string> indexedRelatedData;
  // Subject tree nodes by id.
  std::map<LONG, IDispatch*> treeNodes;
  // The server state the faces hand on to, and what was asked.
  bool locked = false;
  bool changedOnServer = false;
  std::u16string lockUser, lockMachine;  // the holder of a lock
  HRESULT serverResult = S_OK;
  std::vector<std::u16string> serverCalls;
  std::vector<std::u16string> sentPosts;
  std::vector<std::u16string> sentMails;
  std::u16string postAnswer;
  std::u16string userGroup = u"1";
  bool asyncMail = false;
  HRESULT asyncMailResult = S_OK;
  // Run as the connection's choice is read, before it is answered.
  std::function<void()> onAsyncMail;
  std::vector<bool> asWorkflowChecks;
  std::vector<int> loadedGroups;
  std::vector<std::u16string> events;
  std::vector<IDispatch*> items;  // the item of each read's first event
  // The project's events the entity handed on: code and parameter; and
  // what they answer.
  std::vector<std::pair<LONG, std::u16string>> notified;
  std::u16string notifyAnswer;
  HRESULT notifyResult = S_OK;
  struct Prepared {
    bool required;
    LONG root;
    bool blankAllowed;
  };
  std::vector<Prepared> prepared;

  bool FireGettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field) override {
    if (connectionEvents) return connectionEvents->GettingItemValue(table, item, field);
    events.push_back(u"getting " + field.Str());
    items.push_back(item);
    return !vetoGet;
  }
  void FireGetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) override {
    if (connectionEvents) return connectionEvents->GetItemValue(table, item, field, value);
    events.push_back(u"get " + field.Str());
  }
  bool FireSettingItemValue(const CBstr& table, IDispatch* item, const CBstr& field, VARIANT* value) override {
    if (whileSetting) whileSetting();
    if (connectionEvents) return connectionEvents->SettingItemValue(table, item, field, value);
    events.push_back(u"setting " + field.Str());
    return !vetoSet;
  }
  void FireSetItemValue(const CBstr& table, IDispatch* item, const CBstr& field, const VARIANT& value) override {
    if (connectionEvents) return connectionEvents->SetItemValue(table, item, field, value);
    events.push_back(u"set " + field.Str() + u"=" + CBstr::FromVariant(value));
  }
  HRESULT OfferPutToExtensions(const CBstr&, const VARIANT&, IDispatch*, VARIANT* replacement) override {
    if (!extensionReplacement.empty()) CBstr(extensionReplacement).CopyToVariant(replacement);
    return extensionResult;
  }
  HRESULT FieldProperty(const CBstr& field, const CBstr& property, CBstr& value) override {
    if (rules) return rules->FieldProperty(field, property, value);
    value = CBstr();
    const auto row = properties.find(field.Str());
    if (row == properties.end()) return S_FALSE;
    const auto cell = row->second.find(property.Str());
    if (cell != row->second.end()) value = CBstr(cell->second);
    return S_OK;
  }
  // Numbers are read as numbers when the field is of type "number".
  HRESULT TextToValue(const CBstr& field, const CBstr& text, VARIANT* value) override {
    if (whileConverting) whileConverting();
    if (rules) return rules->TextToValue(field, text, value);
    CBstr type;
    FieldProperty(field, u"SF_DATA_TYPE", type);
    if (type == u"number" && !text.IsEmpty()) {
      VARIANT source;
      VariantInit(&source);
      text.CopyToVariant(&source);
      const HRESULT hr = VariantChangeType(value, &source, 0, VT_I8);
      VariantClear(&source);
      return hr;
    }
    text.CopyToVariant(value);
    return S_OK;
  }
  HRESULT IdToReference(const CBstr& field, VARIANT* value) override {
    return rules ? rules->IdToReference(field, value) : S_OK;
  }
  HRESULT ReferenceToId(const CBstr& field, VARIANT* value) override {
    return rules ? rules->ReferenceToId(field, value) : S_OK;
  }
  HRESULT PrepareValue(const CBstr& field, VARIANT* value, CBstr& text, bool required, LONG root,
                       bool blankAllowed) override {
    prepared.push_back({required, root, blankAllowed});
    if (whileConverting) whileConverting();
    if (rules) return rules->PrepareValue(field, value, text, required, root, blankAllowed);
    text = CBstr(CBstr::FromVariant(*value));
    if (required && text.IsBlank() && !blankAllowed) return E_INVALIDARG;
    return S_OK;
  }
  bool IsManagedField(const CBstr& field) override {
    return rules ? rules->IsManagedField(field) : managed.count(field.Str()) > 0;
  }
  bool IsHiddenField(const CBstr& field, bool tableSupportsHiding) override {
    if (rules) return rules->IsHiddenField(field, tableSupportsHiding);
    return tableSupportsHiding && hidden.count(field.Str()) > 0;
  }
  HRESULT CheckCanModifyField(IDispatch*, const CBstr&, const CBstr&, const CBstr&, const CBstr&,
                              bool asWorkflow) override {
    asWorkflowChecks.push_back(asWorkflow);
    return modifyRefusal;
  }
  // Called on each subtype question (relevance or name) before it is answered.
  std::function<void()> onSubtypeQuestion;
  HRESULT IsFieldRelevantToSubtype(const CBstr&, const CBstr& subtype, const CBstr& field, bool& relevant) override {
    if (onSubtypeQuestion) onSubtypeQuestion();
    const auto found = subtypeFields.find(subtype.Str());
    if (found == subtypeFields.end()) return E_INVALIDARG;
    relevant = found->second.count(field.Str()) > 0;
    return S_OK;
  }
  HRESULT SubtypeName(const CBstr&, const CBstr& subtype, CBstr& name) override {
    if (onSubtypeQuestion) onSubtypeQuestion();
    name = CBstr(subtypeNames[subtype.Str()]);
    return S_OK;
  }
  HRESULT DefaultSubtype(const CBstr&, CBstr& subtype) override {
    subtype = CBstr(defaultSubtype);
    return S_OK;
  }
  HRESULT GetSubtypeInfo(const CBstr&, const CBstr&, IDispatch** info) override {
    *info = nullptr;
    return S_OK;
  }
  // item -> its owner; the tables whose removal was asked about.
  std::map<IDispatch*, std::u16string> owners;
  std::vector<std::u16string> removalsAsked;
  HRESULT removalRefusal = S_OK;
  HRESULT EntityOwner(IDispatch* item, CBstr& owner) override {
    const auto found = owners.find(item);
    if (found == owners.end()) return E_INVALIDARG;
    owner = CBstr(found->second);
    return S_OK;
  }
  HRESULT VerifyRemoveItem(IDispatch*, const CBstr& table) override {
    removalsAsked.push_back(table.Str());
    return removalRefusal;
  }
  HRESULT LoadFieldGroup(CQvBaseField& entity, int group) override {
    ++loads;
    loadedGroups.push_back(group);
    const auto found = groupRecords.find(group);
    if (found != groupRecords.end()) entity.ApplyRecord(CBstr(found->second));
    return S_OK;
  }
  HRESULT LockEntity(CQvBaseField&) override {
    ++locks;
    return S_OK;
  }
  HRESULT UnlockEntity(CQvBaseField&) override {
    ++unlocks;
    serverCalls.push_back(u"unlock");
    return S_OK;
  }
  HRESULT SendPost(CQvBaseField&, const CBstr& record, CBstr& answer) override {
    ++posts;
    serverCalls.push_back(u"post");
    sentPosts.push_back(record.Str());
    answer = CBstr(postAnswer);
    return serverResult;
  }
  HRESULT NotifyEntity(CQvBaseField&, LONG code, const CBstr& parameter, CBstr& answer) override {
    notified.emplace_back(code, parameter.Str());
    if (!notifyAnswer.empty()) answer = CBstr(notifyAnswer);
    return notifyResult;
  }
  HRESULT SendMail(CQvBaseField&, const CBstr& request) override {
    sentMails.push_back(request.Str());
    return serverResult;
  }
  CBstr UserGroup() override { return CBstr(userGroup); }
  HRESULT AsyncMailEnabled(bool& enabled) override {
    if (onAsyncMail) onAsyncMail();
    enabled = asyncMail;
    return asyncMailResult;
  }
  HRESULT IsEntityLocked(CQvBaseField&, bool& isLocked) override {
    serverCalls.push_back(u"is locked");
    isLocked = locked;
    return serverResult;
  }
  HRESULT LockEntityReportingChange(CQvBaseField&, bool& changed) override {
    serverCalls.push_back(u"lock");
    changed = changedOnServer;
    if (SUCCEEDED(serverResult)) locked = true;
    return serverResult;
  }
  HRESULT GetEntityLockParams(CQvBaseField&, CBstr& user, CBstr& machine) override {
    serverCalls.push_back(u"lock params");
    if (locked) {
      user = CBstr(lockUser);
      machine = CBstr(lockMachine);
    }
    return serverResult;
  }
  HRESULT RefreshEntity(CQvBaseField&) override {
    serverCalls.push_back(u"refresh");
    return serverResult;
  }
  HRESULT RefreshEntityField(CQvBaseField&, const CBstr& field) override {
    serverCalls.push_back(u"refresh " + field.Str());
    return serverResult;
  }
  bool HtmlMemo() override { return htmlMemo; }
  bool WorkflowMode() override { return workflowMode; }
  bool IsProjectParamYes(const CBstr& name) override { return paramsYes.count(name.Str()) > 0; }
  HRESULT RelatedData(CQvBaseField&, LONG code, CBstr& text) override {
    const auto found = relatedData.find(code);
    text = found == relatedData.end() ? CBstr() : CBstr(found->second);
    return found == relatedData.end() ? S_FALSE : S_OK;
  }
  HRESULT RelatedDataAt(CQvBaseField&, LONG code, LONG index, CBstr& text) override {
    const auto found = indexedRelatedData.find({code, index});
    text = found == indexedRelatedData.end() ? CBstr() : CBstr(found->second);
    return found == indexedRelatedData.end() ? S_FALSE : S_OK;
  }
  HRESULT TreeNode(LONG id, IDispatch** node) override {
    const auto found = treeNodes.find(id);
    if (found == treeNodes.end()) return E_INVALIDARG;
    *node = found->second;
    (*node)->AddRef();
    return S_OK;
  }
};

}  // namespace qv::testing
