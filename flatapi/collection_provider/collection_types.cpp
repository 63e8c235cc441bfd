/*
 * Looks up, by type number, the table and factory names with which a provider gets its fields and
 * entities.
 */
#include "flatapi/collection_provider/collection_types.h"

#include <array>
#include <utility>

namespace qv::flatapi {

// The views point at string literals, so the returned copy stays valid after the call. Type 4
// gives "CYCLE" and TestSetFactory, type 31 a factory only, type 9 a table only.
TCollectionTypeInfo CollectionTypeInfo(int type) {
  // The size must be changed together with the rows: one row too many does not compile, one too
  // few leaves an empty row for type 0.
  static constexpr std::array<std::pair<int, TCollectionTypeInfo>, 31> kTypes = {{
      {1, {"BUG", u"BugFactory"}},
      {2, {"REQ", u"ReqFactory"}},
      {3, {"TEST", u"TestFactory"}},
      {4, {"CYCLE", u"TestSetFactory"}},
      {5, {"HOSTS", u"HostFactory"}},
      {6, {"TESTCYCL", u"TSTestFactory"}},
      // Design steps belong to their test: the project gives no field list
      // of its own for them, so the type names no table.
      {7, {"", u""}},
      {8, {"COMPONENT_STEP", u""}},
      {9, {"RUN", u""}},
      {10, {"STEP", u""}},
      {11, {"COMPONENT", u"ComponentFactory"}},
      {12, {"", u"ComponentFolderFactory"}},
      {13, {"LINK", u""}},
      {14, {"AUDITRECORD", u"AuditRecordFactory"}},
      {15, {"AUDITPROPERTY", u"AuditPropertyFactory"}},
      {17, {"HOST_GROUPS", u"HostGroupFactory"}},
      {19, {"TRANSACTIONS", u"ApplicationEntityFactory"}},
      {20, {"CHANGE_ENTITY", u"ChangeEntityFactory"}},
      {21, {"SERVICE", u"ServiceFactory"}},
      {22, {"SERVICE_FOLDER", u"ServiceFolderFactory"}},
      {23, {"SERVICE_GROUP", u"ServiceGroupFactory"}},
      {24, {"SERVICE_CHANGE", u"ServiceChangeFactory"}},
      {25, {"WSDL_OPERATION", u""}},
      {26, {"WASDL_OPERATION_PARAMS", u""}},
      {29, {"", u"ReleaseFolderFactory"}},
      {30, {"", u"ReleaseFactory"}},
      {31, {"", u"CycleFactory"}},
      {33, {"TEST_PARAMETER", u""}},
      {34, {"", u"NBResourceFactory"}},
      {35, {"", u"NBResourceFolderFactory"}},
      {36, {"PARAMETER_VALUE", u""}},
  }};
  // The numbers have gaps, so the row is searched for, not indexed; 16, for instance, falls
  // through to the empty answer.
  for (const auto& [value, info] : kTypes) {
    if (value == type) return info;
  }
  return {};
}

}  // namespace qv::flatapi
