#pragma once
// The link factories: the links of one owner entity to defects
// (CAll2BugLinkFactory, target "BUG") and of a defect to other entities
// (CBug2OthersLinkFactory, target "OTHERS"). Both are the factory template
// over the LINK table with ILinkFactory as their own face; a factory is
// bound to its owner once, by the entity that makes it
// (InitializeLinkFactory), and lists the owner's links with GetLinkValue,
// creates links to one or several defects with one PostLink and deletes
// them with DeleteLink.
//
// Lock order: the factory's lock, then an entity's, then the project
// store's; the connection's item events are fired with the factory's lock
// let go.
#include "client/framework/factory_template/qv_base_factory.h"
#include "client/idl/link_factories.h"

class CLinkFactory : public CQvBaseFactory<ILinkFactory> {
 public:
  // Binds the factory to its owner: the owner's id (the key's number, or
  // the id of its key text; -1 without one) and table, then the factory
  // base's binding with the owner's type code and key.
  HRESULT InitializeLinkFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                const CBstr& ownerTable, const CRemApiLinkXPtr& link);

  // ---- ILinkFactory ---------------------------------------------------------
  // The owner entity, looked up by the owner's type code and id; S_OK and
  // nothing when the connection does not find it.
  HRESULT get_Owner(IDispatch** pVal) override;
  HRESULT get_FullLinkage(VARIANT_BOOL* pVal) override;
  // Only VARIANT_TRUE sets the flag; the owner's cached lists go.
  HRESULT put_FullLinkage(VARIANT_BOOL value) override;
  // A null key: a new link to be posted later. Else the defects to link
  // to: one id (a number or its text), a defect, or an array or list of
  // defects or ids; one PostLink record per defect.
  HRESULT AddItem(VARIANT ItemData, IDispatch** pItem) override;

  // ---- CBaseFactory -----------------------------------------------------
  HRESULT FetchList(FetchListParams& params) override;
  HRESULT BeforeRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // Requirements whose count of links changed take the new count.
  HRESULT AfterRemoveItems(const CBstr& ids, const CBstr& text, CFrec& request) override;
  // The table's sets, then the defects' columns: a defect-link factory's
  // lists show the linked defects' fields, and both kinds know the
  // defects' virtual fields.
  HRESULT FillQvFields() override;
  // The defect links' field list is the server's BUG_LINK list, which
  // carries the joined defect columns.
  HRESULT Fields(IList** fields) override;
  // A new link entity object: the installed link class's
  // (item_classes.h), else CLinkEntity.
  HRESULT CreateItemObject(RefPtr<ICachedEntity>& item) override;
  // The installed link class's automation object, else the template's.
  HRESULT CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) override;
  // A number is the key text of that link as the owner's links know it
  // (CLinkEntity::GetKeyText): the owner's key with the number and the
  // LINK table, "|", the owner's key and the mark after it
  // ("~~BUG2OTHERLINK"). Null is the empty text, any other key its text.
  HRESULT KeyToText(const VARIANT& key, CBstr& text) override;
  // The template's set-up, then the new item learns the factory's owner
  // key and target type.
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;

  const CBstr& TargetType() const { return targetType_; }

 protected:
  explicit CLinkFactory(const FactoryClass& row);
  // A new link is an entity object, or AddItem refuses it (5100).
  HRESULT AcceptNewItem(IDispatch* item) override;

 private:
  // Sends a request with a member of the server interface; the server's
  // "object not found" is the defect that is not found.
  HRESULT Send(CProjectEntityServer::FetchMember member, const CFrec& request, CBstr& answer);
  // The ids of the defects ItemData names, in order.
  HRESULT CollectTargets(const VARIANT& data, std::vector<LONG>& targets, bool& single);
  HRESULT AddLinksTo(const VARIANT& data, IDispatch** item);

  const CBstr targetType_;
  LONG ownerId_ = -1;
  CBstr ownerTable_;
  bool fullLinkage_ = false;
};

// Makes a link factory of the class (CAll2BugLinkFactory or
// CBug2OthersLinkFactory) bound to its owner, as the owner entity does;
// its own face as IDispatch.
HRESULT CreateLinkFactory(std::u16string_view className, LONG ownerTypeCode, const VARIANT& ownerKey,
                          bool ownerIsVirtual, const CBstr& ownerTable, const CRemApiLinkXPtr& link,
                          IDispatch** factory);
