// The requirement factory's traceability matrix: the relation settings a
// client describes, the matrix of the requirements a filter selects, the
// entities one relation links to a requirement, the ids every relation
// links to some requirements, and the export template.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/requirements/req_entity/req_factory.h"
#include "client/entities/requirements/traceability/matrix_records.h"
#include "client/entities/requirements/traceability/relation_settings.h"
#include "client/framework/factory/list_params.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "platform/errors/com_error.h"
#include "platform/files/temp_files.h"
#include "platform/text/utf.h"

namespace qv::requirements {
namespace {

// A factory's list over the ids, in their order; the list reads its items
// again by these ids, since no filter selects them.
HRESULT ListOfIds(CBaseFactory& factory, const std::vector<LONG>& ids, IList** list) {
  std::vector<CBstr> texts;
  for (const LONG id : ids) texts.emplace_back(id);
  // Ids 7 and 3 give the text "7,3", in the given order and not sorted. With no ids the list gets
  // the marker "[empty]" in place of an empty text.
  const CBstr listText = texts.empty() ? CBstr(u"[empty]") : CBstr::JoinList(texts, u',');
  FetchListParams found(listText, CBstr());
  // keys and inFilter grow together, one entry of each per id, so position i in both means the
  // same item. The VT_I4 keys own no memory and need no clearing.
  for (const LONG id : ids) {
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = id;
    found.keys.push_back(key);
    found.inFilter.push_back(true);
  }
  // The lock belongs to the factory passed in, which in GetLinkedEntities is another entity's
  // factory. It is taken only now, as the preparation above touches local data alone.
  const CBaseFactory::ScopedLock guard(&factory);
  return factory.MakeList(listText, &found, list);
}

HRESULT EmptyList(CComPtr<IList>& list) { return CVariantList::CreateList(&list); }

// The server's template lands in a new folder that only this user can
// enter (the transport renames its download over the target, so the
// folder, not the file, keeps others out); the folder goes again when the
// download fails.
class TemplateFolder {
 public:
  // Runs on every way out of the download, thrown errors included. Nothing is removed if no folder
  // was made or Keep was called, and the error_code overload keeps a failed removal from throwing
  // out of a destructor.
  ~TemplateFolder() {
    if (folder_.empty() || kept_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  HRESULT Create(CBstr& path) {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and afterwards holds the real folder name.
    std::string pattern = qv::sys::TempFolder() + "QvZt.XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(pattern.data())) return E_ACCESSDENIED;
    // Recorded before the file is made, so that the destructor also removes the folder when
    // CreateTempFile fails.
    folder_ = pattern;
    const std::optional<std::string> file = qv::sys::CreateTempFile(folder_ + "/", "QvZ");
    if (!file) return E_ACCESSDENIED;
    path = CBstr(qv::text::Utf8ToUtf16(*file));
    return S_OK;
  }
  // To be called only once the download has returned; from then on the folder outlives this
  // object, and the caller receives the path of the file in it.
  void Keep() { kept_ = true; }

 private:
  // Empty until mkdtemp has succeeded, which tells the destructor that there is nothing to delete.
  std::string folder_;
  bool kept_ = false;
};

}  // namespace

HRESULT CReqFactory::CreateTraceabilityMatrixRelationSettings(BSTR RelationName, BSTR LogicalCondition,
                                                              LONG ExistInIds, BSTR Filter, IDispatch** pSettings) {
  const CLogRecord trace = WrapperTrace("CreateTraceabilityMatrixRelationSettings", this);
  if (!pSettings) return E_POINTER;
  *pSettings = nullptr;
  // Kept in a local until creation has succeeded, so the caller's pointer stays null on failure;
  // on success the new reference passes to the caller.
  ITraceabilityMatrixRelationSettings* made = nullptr;
  const HRESULT hr = CTraceabilityMatrixRelationSettings::Create(CBstr(RelationName), CBstr(LogicalCondition),
                                                                 ExistInIds, CBstr(Filter), &made);
  if (FAILED(hr)) return hr;
  *pSettings = made;
  return S_OK;
}

// Sends the filter and relations in one request, then reads rows, statistics and requirement ids
// from one answer. Only the ids become a list of this factory's items; the other two are plain
// value lists.
HRESULT CReqFactory::CalculateTraceabilityMatrix(BSTR Filter, IList* RelationSettings, IList** Statistics,
                                                 IList** Rows, IList** entities) {
  const CLogRecord trace = WrapperTrace("CalculateTraceabilityMatrix", this);
  // Each output that exists is cleared before the joint check, so a call refused because one
  // pointer is null still leaves the others null.
  if (Statistics) *Statistics = nullptr;
  if (Rows) *Rows = nullptr;
  if (entities) *entities = nullptr;
  if (!Statistics || !Rows || !entities) return E_POINTER;
  return FailOnThrow([&]() -> HRESULT {
    CBstr relations;
    HRESULT hr = RelationSettingsRecords(RelationSettings, relations);
    if (FAILED(hr)) return hr;
    CFrec request;
    request.Add(u"CORE_REQUIREMENTS_FILTER", IdFilterRecord(CBstr(Filter)));
    request.Add(u"RELATIONS", relations);
    const CBstr answer = NamedServerCall(Link(), u"CalculateTraceabilityMatrix", request.WriteText());

    // The lists stay in local pointers until the last step that can fail is over. The three
    // outputs are then set together, so a caller gets all of them or none.
    CComPtr<IList> rows, statistics, requirements;
    if (FAILED(hr = EmptyList(rows)) || FAILED(hr = EmptyList(statistics))) return hr;
    std::vector<LONG> ids;
    // A result that cannot be read fails the call; nothing half read is
    // handed out.
    if (FAILED(hr = ReadMatrixAnswer(answer, rows.get(), statistics.get(), ids))) return hr;
    if (FAILED(hr = ListOfIds(*this, ids, &requirements))) return hr;
    *Rows = rows.Detach();
    *Statistics = statistics.Detach();
    *entities = requirements.Detach();
    return S_OK;
  });
}

// Asks the server for the ids one relation links to ReqID. The answer also names a table, and that
// name decides which factory makes the list, so the entities need not be requirements.
HRESULT CReqFactory::GetLinkedEntities(IDispatch* Settings, LONG ReqID, BSTR* TableName, IList** entities) {
  const CLogRecord trace = WrapperTrace("GetLinkedEntities", this);
  if (TableName) *TableName = nullptr;
  if (entities) *entities = nullptr;
  if (!TableName || !entities) return E_POINTER;
  return FailOnThrow([&]() -> HRESULT {
    CComPtr<ITraceabilityMatrixRelationSettings> settings;
    // A null Settings and an object without this interface end alike, in E_NOINTERFACE.
    if (!Settings || FAILED(Settings->QueryInterface(ITraceabilityMatrixRelationSettings::kIid,
                                                      reinterpret_cast<void**>(&settings)))) {
      return E_NOINTERFACE;
    }
    // All three start as null because a failing getter stops the later ones, and the unread
    // strings must still be valid to wrap.
    BSTR name = nullptr, filter = nullptr, additional = nullptr;
    HRESULT hr = settings->get_RelationName(&name);
    if (SUCCEEDED(hr)) hr = settings->get_Filter(&filter);
    if (SUCCEEDED(hr)) hr = settings->get_AdditionalDataAsFrec(&additional);
    // Wrapped before hr is tested, so strings already received are held by a CBstr on the failing
    // path too.
    const CBstr nameText(name, false), filterText(filter, false), additionalText(additional, false);
    if (FAILED(hr)) return hr;
    CFrec request;
    request.AddLong(u"SOURCE_ID", ReqID);
    request.Add(u"RELATION_NAME", nameText);
    request.Add(u"FILTER", IdFilterRecord(filterText));
    request.Add(u"ADDITIONAL_DATA", additionalText);
    const CBstr answer = NamedServerCall(Link(), u"GetRequirementLinkedEntities", request.WriteText());

    CBstr table;
    std::vector<LONG> ids;
    if (FAILED(hr = ReadLinkedEntitiesAnswer(answer, table, ids))) return hr;
    CRemApiLinkXPtr link = Link();
    CComPtr<IDispatch> factoryObject;
    if (FAILED(hr = link.GetFactoryByTableName(table, &factoryObject))) return hr;
    CComPtr<IFactoryTemplate> factory;
    // The factory may be absent although the lookup succeeded; hr then holds no error, and
    // E_NOINTERFACE is returned in its place.
    if (!factoryObject ||
        FAILED(hr = factoryObject->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&factory)))) {
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    CComPtr<IList> list;
    // The list is made by the linked table's factory, not by this one, and it is that factory's
    // lock ListOfIds takes.
    if (FAILED(hr = ListOfIds(factory->Core(), ids, &list))) return hr;
    *TableName = table.AllocSysString();
    *entities = list.Detach();
    return S_OK;
  });
}

// Works from an explicit set of requirement ids instead of a filter, and covers every given
// relation at once. The result is rows of values; no factory items are made.
HRESULT CReqFactory::GetAllLinkedEntities(BSTR reqIDs, IList* RelationSettings, IList** pRows) {
  const CLogRecord trace = WrapperTrace("GetAllLinkedEntities", this);
  if (!pRows) return E_POINTER;
  *pRows = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    CBstr relations;
    HRESULT hr = RelationSettingsRecords(RelationSettings, relations);
    if (FAILED(hr)) return hr;
    CFrec request;
    request.Add(u"CORE_REQUIREMENTS_IDS", CoreIdsRecords(CBstr(reqIDs)));
    request.Add(u"RELATIONS", relations);
    const CBstr answer = NamedServerCall(Link(), u"GetAllRequirementsLinkedEntities", request.WriteText());
    CComPtr<IList> rows;
    // The reader fills an existing list, so an empty one is made first. It reaches the caller only
    // after the whole answer has been read.
    if (FAILED(hr = EmptyList(rows))) return hr;
    if (FAILED(hr = ReadAllLinkedEntitiesAnswer(answer, rows.get()))) return hr;
    *pRows = rows.Detach();
    return S_OK;
  });
}

HRESULT CReqFactory::DownloadExportTraceabilityMatrixTemplateFile(BSTR* pPath) {
  const CLogRecord trace = WrapperTrace("DownloadExportTraceabilityMatrixTemplateFile", this);
  if (!pPath) return E_POINTER;
  *pPath = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    // Declared ahead of the download so that its destructor cleans up after a failed return or an
    // exception.
    TemplateFolder folder;
    CBstr path;
    HRESULT hr = folder.Create(path);
    if (FAILED(hr)) return hr;
    CBstr answer;
    // A throw here skips Keep, and the folder goes away with whatever part of the file had
    // arrived.
    Link().GenericStreamDownloadCall(CBstr(u"DownloadTraceabilityMatrixExportTemplate"), CBstr(), path, answer);
    folder.Keep();
    *pPath = path.AllocSysString();
    return S_OK;
  });
}

}  // namespace qv::requirements
