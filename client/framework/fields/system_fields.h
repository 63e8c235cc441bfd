#pragma once
// CSystemFields: the client's copy of the project's field metadata, one
// description per field of every entity table, each holding the texts of
// the SYSTEM_FIELD columns. One object per open project; the project store
// makes it on first use and drops it when the customization changes. The
// descriptions never change during the object's life.
//
// The handlers that the project's extensions register for the metadata
// take part in property reads, field roots and field lists; a connection
// without handlers answers from the descriptions alone.
//
// Thread safety: the descriptions are read-only after construction; the
// link and the caches of the field lists sit behind a leaf lock that is
// never held while a handler, a factory or a field object is called.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "client/core/factories/extension_registry.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/link/server_link.h"
#include "client/core/project/cache_keys.h"
#include "client/core/project/fields_list_source.h"
#include "client/core/project/project_services.h"
#include "client/core/text/cbstr.h"
#include "client/idl/fields.h"
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

// The flow words the handlers answer.
inline constexpr LONG kFlowContinue = 1000;
inline constexpr LONG kFlowBreakAndReturn = 1001;
inline constexpr LONG kFlowChangedAndContinue = 1002;

class CSystemFields final : public ISystemFields,
                            public IFieldsListSource,
                            public std::enable_shared_from_this<CSystemFields> {
 public:
  // One text per column, in the order of system_field_columns.h; a row
  // may stop early (the missing texts read as empty).
  using Row = std::vector<CBstr>;
  template <class T>
  using NameMap = std::unordered_map<CBstr, T, cbstr_hash, cbstr_is_equal>;
  using RequiredMap = NameMap<VARIANT_BOOL>;
  using RootIdMap = NameMap<LONG>;

  // rows: the customization's fields, table by table, each table's fields
  // in the customization's order; a later row of a column name replaces
  // the earlier one in place. subjectRootId: the project's subject-tree
  // root. Throws qv::ComError when the connection has handlers but no
  // extension service provider can be had for them.
  CSystemFields(const CRemApiLinkXPtr& link, LONG subjectRootId, const std::vector<Row>& rows);

  // ---- The store's view (ISystemFields).
  bool HasLink() const override;
  void SetLink(const CRemApiLinkXPtr& link) override;
  CBstr FieldProperty(const CBstr& field, const CBstr& property) override { return GetFieldProperty(field, property); }
  HRESULT FieldsList(const CBstr& table, IList** list, const CRemApiLinkXPtr& link) override {
    return CreateFieldsList(table, list, link);
  }

  // A copy of the link the metadata works with.
  CRemApiLinkXPtr Link() const;

  // ---- Properties. Empty text for an unknown field or property; failing
  // handlers read as empty text too.
  CBstr GetFieldProperty(const CBstr& column, const CBstr& property);
  CBstr GetRawFieldProperty(const CBstr& column, const CBstr& property) const;
  bool IsFieldKnown(const CBstr& column) const;
  // The entity type of the field's table (read without handlers), or null.
  const EntityTypeInfo* GetFieldEntityType(const CBstr& column) const;
  // Whether clients may not set the field: key columns (unless
  // skipKeyTest), attachment and version-stamp columns, version-control
  // columns and the columns the server alone maintains.
  VARIANT_BOOL IsReadOnlyField(const CBstr& column, bool skipKeyTest);

  // The root node or folder of a list or tree field; S_FALSE and no object
  // when the field has none. connection: whose factories and tree
  // managers serve the root.
  HRESULT GetFieldRoot(const CBstr& column, const CRemApiLinkXPtr& connection, IDispatch** root);
  // The field's tagQvAPI_DATATYPES code; 5105 for an unknown type word.
  HRESULT GetFieldDataType(const CBstr& column, LONG* code);
  static bool IsTreeNodeType(LONG code);
  static bool IsReleaseTreeType(LONG code);
  static bool IsStringType(LONG code);
  bool IsTreeComboField(const CBstr& column);

  // ---- Field lists (see field_query.h for the query text).
  // Appends the names of the fields the query selects; handler failures
  // set the error information and leave what was appended.
  void GetTableFields(const CBstr& query, std::vector<CBstr>& names);
  // The automation field list of a table, made once and shared. The list
  // is a plain value list; it needs no link of its own.
  HRESULT CreateFieldsList(const CBstr& table, IList** list, const CRemApiLinkXPtr& connection);
  void GetRequiredFields(RequiredMap& required, const CBstr& table);
  void GetFieldRootIds(RootIdMap& rootIds, const CBstr& table);
  // Forgets the automation field list of one table.
  void InvalidateFieldsList(const CBstr& table);

 private:
  using ExtensionHandlers = CExtensionRegistry::SystemFieldsHandlers;

  // The description of a column, or null.
  const Row* FindRow(const CBstr& column) const;
  // The handlers of the field's entity type, or of all types.
  ExtensionHandlers HandlersOf(const CBstr& column) const;
  ExtensionHandlers AllHandlers() const;
  // The provider handed to the handlers; held from construction when the
  // connection has handlers.
  HRESULT ServiceProvider(IUnknown** provider) const;

  // PRE or POST round of a property read; S_OK, a failure, or
  // S_FALSE when a handler broke the loop with `value`.
  HRESULT PropertyHandlers(const ExtensionHandlers& handlers, bool pre, CBstr& column, CBstr& property,
                           CBstr& value);
  HRESULT FieldListHandlers(bool pre, CBstr& query, std::vector<CBstr>& names, bool& broken);
  HRESULT FieldIListHandlers(CBstr& table, CBstr& query);
  HRESULT HandlerRoot(const ExtensionHandlers& handlers, CBstr& column, IDispatch** root, bool& broken);
  HRESULT RootByStyle(const CBstr& column, const CRemApiLinkXPtr& connection, IDispatch** root);

  // Evaluates a query over the descriptions, without handlers.
  void SelectFields(const CBstr& query, std::vector<CBstr>& names) const;
  // The fields of one table, through the handlers.
  std::vector<CBstr> TableFieldNames(const CBstr& table);

  const LONG subjectRootId_;
  std::vector<Row> rows_;                 // in the customization's order
  NameMap<std::size_t> fieldIndex_;       // column name to its row
  CComPtr<IUnknown> provider_;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "field metadata"};  // link_ and the caches below
  CRemApiLinkXPtr link_;
  NameMap<std::vector<CBstr>> fieldLists_;
  NameMap<RequiredMap> requiredFields_;
  NameMap<RootIdMap> rootIds_;
  NameMap<CComPtr<IList>> automationLists_;
};
