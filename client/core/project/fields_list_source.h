#pragma once
// What the connection's Fields needs of the project's field metadata: the
// automation list of a table's field descriptions, the one every Fields
// property hands out. Metadata that can make it implements this beside
// ISystemFields.
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

class CRemApiLinkXPtr;
struct IList;

class IFieldsListSource {
 public:
  virtual ~IFieldsListSource() = default;
  virtual HRESULT FieldsList(const CBstr& table, IList** list, const CRemApiLinkXPtr& link) = 0;
};
