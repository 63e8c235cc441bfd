/*
 * Maps a searchable factory class to the number of matches it asks for, taken either from a
 * table's type record or from the module's settings. Nothing is cached here, so each call looks
 * both up afresh.
 */
#include "client/framework/factory_search/search_limits.h"

#include "client/core/factories/object_type_table.h"
#include "client/core/module/module_settings.h"

namespace {

constexpr SearchLimitRow kRows[] = {
    {u"CReqFactory", u"REQ"},
    {u"CComparisonNodeFactory", u"LIBRARIES"},
    {u"CComparisonFactory", u"LIBRARIES"},
    {u"CBaselineFactory", u"LIBRARIES"},
    {u"CUserAssetFactory", u"ASSET_RELATIONS"},
    {u"CAssetRepositoryItemFactory", u"ASSET_RELATIONS"},
    {u"CAssetRelationFactory", u"ASSET_RELATIONS"},
    {u"CCoverageFactory", u"REQ_COVER"},
    {u"CReqCoverageFactory", u"REQ_COVER"},
    {u"QvBaseTreeFactoryStub", u""},
    {u"QvBaseChildFactoryStub", u""},
    {u"QvBaseDependentFactoryStub", u""},
    {u"QvSimpleKeyFactoryStub", u""},
    {u"CBlueprintFactory", u""},
    {u"CApplicationConfigurationFactory", u""},
    {u"CChangeEntityFactory", u""},
    {u"CApplicationEntityFactory", u""},
    {u"GenericQvBaseFactoryEXStub", u""},
};

}  // namespace

std::span<const SearchLimitRow> SearchLimitRows() { return kRows; }

LONG SearchLimitOf(std::u16string_view factoryClass) {
  for (const SearchLimitRow& row : kRows) {
    // CReqFactory goes on to the REQ record and returns its fetchChunkSize. CBlueprintFactory has
    // an empty table, so its row is passed over like a class without one and the loop ends at the
    // setting.
    if (row.factoryClass != factoryClass || row.recordTable.empty()) continue;
    const IObjectTypeTable* types = ObjectTypeTable();
    const EntityTypeInfo* record = types ? types->FindByTable(CBstr(row.recordTable)) : nullptr;
    if (record) return record->fetchChunkSize;
    // The class matched but its table has no record, so no later row is tried.
    break;
  }
  return qv::core::Settings().fetchRange;
}
