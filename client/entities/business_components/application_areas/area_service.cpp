/*
 * Connects the application areas to the framework: it answers the questions about them and keeps
 * component ids and resource ids apart by the project's offset. The service object mostly forwards
 * to the free functions of this namespace, while the asset and subsystem objects act on relations
 * and on adapters. None of them keeps data about a project; the link comes with the call and leads
 * to the offset and the folder ids. InstallApplicationAreas registers all four objects and has to
 * run after the framework's own subsystem answerer is in place, since that one is wrapped.
 */
#include "client/entities/business_components/application_areas/area_service.h"

#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/entities/business_components/application_areas/area_adapter.h"
#include "client/entities/business_components/application_areas/area_folders.h"
#include "client/entities/business_components/application_areas/area_state.h"
#include "client/entities/business_components/application_areas/area_translation.h"
#include "client/framework/factory/answer_intake.h"
#include "client/framework/factory/application_area_assets.h"
#include "client/framework/factory/application_area_folder_setup.h"
#include "client/framework/factory/entity_subsystems.h"
#include "client/idl/factory_base.h"
#include "client/idl/list.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace qv::areas {
namespace {

template <class I>
HRESULT FaceOf(IUnknown* object, CComPtr<I>& face) {
  // Success without an object counts as a failure, so a caller may use the face whenever the
  // result is not a failure.
  if (!object) return E_UNEXPECTED;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
}

// A server failure comes back as the server's error, with its text.
template <class Body>
HRESULT Guarded(Body body) {
  // Only qv::ComError is turned into a result; any other exception passes through. A result the
  // body returns itself goes back unchanged.
  try {
    return body();
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_ApplicationAreaResourceAdapter, IComponent::kIid);
  }
}

class CApplicationAreaService final : public IApplicationAreaService {
 public:
  // The full name is needed: inside the class, IdOffset alone would name this member and not the
  // free function. The same holds for the other members that share a name with the function they
  // call.
  LONG IdOffset(const CRemApiLinkXPtr& link) override { return qv::areas::IdOffset(link); }
  HRESULT InitializeMaps(const CRemApiLinkXPtr& link) override {
    return Guarded([&] { return qv::areas::InitializeMaps(link); });
  }
  bool IsApplicationAreaQuery(const CRemApiLinkXPtr& link, const CBstr& filter, LONG ownerFolderId) override {
    return qv::areas::IsApplicationAreaQuery(filter, ownerFolderId, qv::areas::IdOffset(link));
  }
  HRESULT BuildResourceListRequest(const CRemApiLinkXPtr& link, const CBstr& filter, LONG limit,
                                   CFrec& request) override {
    return Guarded([&] { return qv::areas::BuildResourceListRequest(link, filter, limit, request); });
  }
  bool IsScriptTypeQuery(const CBstr& filter) override { return qv::areas::IsScriptTypeQuery(filter); }
  HRESULT BuildAllApplicationAreasRequest(LONG limit, CFrec& request) override {
    qv::areas::BuildAllApplicationAreasRequest(limit, request);
    return S_OK;
  }
  HRESULT BuildResourceRequestByIds(const CRemApiLinkXPtr& link, const CBstr& keyText, CFrec& request) override {
    qv::areas::BuildResourceRequestByIds(keyText, qv::areas::IdOffset(link), request);
    return S_OK;
  }
  HRESULT PassAnswerToResourceFactory(const CRemApiLinkXPtr& link, const CBstr& answer) override {
    CRemApiLinkXPtr asking = link;
    CComPtr<IDispatch> made;
    HRESULT hr = asking.GetNBResourceFactory(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IFactoryAnswerIntake> intake;
    // The resource factory takes the answer through a separate face. A factory without that face
    // ends the call with the failure of QueryInterface, and the answer is not handed on.
    if (FAILED(hr = FaceOf(made.get(), intake))) return hr;
    return intake->TakeAnswerText(answer);
  }
  HRESULT ConvertResourceAnswer(const CRemApiLinkXPtr& link, const CBstr& answer, CBstr& converted) override {
    return Guarded([&] { return qv::areas::ConvertResourceAnswer(link, answer, converted); });
  }
  bool ComponentIdsToResourceIds(const CRemApiLinkXPtr& link, const CBstr& ids, CBstr& resourceIds) override {
    return qv::areas::ComponentIdsToResourceIds(ids, qv::areas::IdOffset(link), resourceIds);
  }
  CBstr ResourceIdsToComponentIds(const CRemApiLinkXPtr& link, const CBstr& ids) override {
    CBstr componentIds;
    qv::areas::ResourceIdsToComponentIds(ids, qv::areas::IdOffset(link), componentIds);
    return componentIds;
  }
  HRESULT AreApplicationAreas(const CRemApiLinkXPtr& link, const CBstr& resourceIds, bool& all) override {
    // Set before anything can fail, so a server error or an early return leaves the answer at no.
    all = false;
    return Guarded([&]() -> HRESULT {
      std::vector<CBstr> wanted;
      resourceIds.SplitByChar(u',', wanted);
      if (wanted.empty()) return S_OK;
      CFrec request;
      request.Add(u"IDS", resourceIds);
      request.Add(u"FIELDS", u"RSC_TYPE");
      request.Add(u"TABLE_NAME", u"RESOURCES");
      CFrec answer(NamedServerCall(link, u"GetSimpleKeyEntity", request.WriteText()));
      std::vector<LONG> areas;
      // The answer may hold fewer records than ids were asked for, so the application areas among
      // them are collected first and compared with the wanted ids afterwards.
      while (answer.ReadRecord() == 1) {
        CFrec fields(answer.Get(u"FIELDS"));
        fields.ReadRecord();
        if (qv::text::EqualsNoCase(fields.Get(u"RSC_TYPE").View(), kAreaType)) {
          areas.push_back(LeadingNumber(answer.Get(u"ID").View()));
        }
      }
      // Each wanted id is looked up instead of comparing counts, so an id named twice does no harm
      // and an id without a record counts as no application area. For "12,15" with 15 of another
      // type, only 12 is collected, 15 is not found and the answer stays false.
      for (const CBstr& id : wanted) {
        bool found = false;
        for (const LONG area : areas) found = found || area == LeadingNumber(id.View());
        if (!found) return S_OK;
      }
      all = true;
      return S_OK;
    });
  }
  HRESULT MakeAdapter(const CRemApiLinkXPtr& link, IDispatch* component, IUnknown** adapter) override {
    return CApplicationAreaResourceAdapter::Create(link, component, adapter);
  }
  HRESULT FindTemplateResourceId(const CRemApiLinkXPtr& link, LONG* id) override {
    return Guarded([&] { return qv::areas::FindTemplateResourceId(link, id); });
  }
};

class CAreaFolderSetup final : public IApplicationAreaFolderSetup {
 public:
  HRESULT SetUpFolder(const CRemApiLinkXPtr& link, LONG folderId) override {
    return Guarded([&] { return AttachFolderToParent(link, folderId); });
  }
};

// The type and name of a resource; empty when there is none.
void ResourceKind(const CRemApiLinkXPtr& link, LONG id, CBstr& type, CBstr& name) {
  CFrec request;
  request.Add(u"IDS", CBstr(id));
  request.Add(u"FIELDS", u"RSC_TYPE,RSC_NAME");
  request.Add(u"TABLE_NAME", u"RESOURCES");
  CFrec answer(NamedServerCall(link, u"GetSimpleKeyEntity", request.WriteText()));
  // Both are emptied before the record is read, so a missing resource gives an empty type. The
  // callers compare that with the application area type, and it fails the test like any other
  // kind.
  type = CBstr();
  name = CBstr();
  if (answer.ReadRecord() != 1) return;
  CFrec fields(answer.Get(u"FIELDS"));
  fields.ReadRecord();
  type = fields.Get(u"RSC_TYPE");
  name = fields.Get(u"RSC_NAME");
}

class CAreaAssets final : public IApplicationAreaAssets {
 public:
  HRESULT Prepare(const CRemApiLinkXPtr& link) override {
    return Guarded([&] { return qv::areas::InitializeMaps(link); });
  }
  void ConvertRelationRecord(const CRemApiLinkXPtr& link, CFrec& record) override {
    qv::areas::ConvertRelationRecord(record, qv::areas::IdOffset(link));
  }
  HRESULT OnAssetRelationPosted(const CRemApiLinkXPtr& link, const CBstr& ownerId, const CBstr& ownerType,
                                const CBstr& relatedId, const CBstr& relatedType) override {
    return Guarded([&]() -> HRESULT {
      // The maps come first and their failure is returned, so nothing is posted for a project
      // whose maps could not be set up.
      const HRESULT ready = qv::areas::InitializeMaps(link);
      if (FAILED(ready)) return ready;
      const LONG offset = qv::areas::IdOffset(link);
      LONG related = 0;
      // No component or resource has an id beyond the range.
      if (!ReadId(relatedId.View(), related)) return S_OK;
      // A related component counts only when its id lies above the offset, because only then is it
      // an application area shown as a component. An ordinary component leaves the owner
      // untouched.
      const bool component = qv::text::EqualsNoCase(relatedType.View(), u"COMPONENT") && offset > 0 && related > offset;
      if (!qv::text::EqualsNoCase(ownerType.View(), u"COMPONENT")) return S_OK;
      if (!component && !qv::text::EqualsNoCase(relatedType.View(), u"RESOURCES")) return S_OK;
      // Brings both ways of naming the area to the resource's own id. With an offset of 1000000,
      // component 1000042 becomes resource 42, while a resource named as 42 stays 42.
      if (offset > 0 && related > offset) related -= offset;
      CBstr type, name;
      ResourceKind(link, related, type, name);
      // A missing resource, a resource of another type and the template all end here, and the
      // owner's own application area id is left as it is.
      if (!qv::text::EqualsNoCase(type.View(), kAreaType) || qv::text::EqualsNoCase(name.View(), kTemplateName)) {
        return S_OK;
      }
      // The component's value as it is now is the old value: a change
      // another client made meanwhile is refused, not overwritten.
      CFrec asked;
      asked.Add(u"IDS", ownerId);
      asked.Add(u"FIELDS", u"CO_APP_AREA_ID");
      asked.Add(u"TABLE_NAME", u"COMPONENT");
      // Read directly before the post, which keeps short the time in which another client's change
      // could make the old value out of date.
      CFrec current(NamedServerCall(link, u"GetSimpleKeyEntity", asked.WriteText()));
      CBstr old;
      if (current.ReadRecord() == 1) {
        CFrec fields(current.Get(u"FIELDS"));
        fields.ReadRecord();
        old = fields.Get(u"CO_APP_AREA_ID");
      }
      CFrec newValues;
      // The empty new value clears the component's application area id.
      newValues.Add(u"CO_APP_AREA_ID", u"");
      CFrec oldValues;
      oldValues.Add(u"CO_APP_AREA_ID", old);
      CFrec post;
      post.Add(u"TABLE_NAME", u"COMPONENT");
      post.Add(u"METHOD", u"POST");
      post.Add(u"ID", ownerId);
      post.Add(u"NEW_VALUES", newValues.WriteText());
      post.Add(u"OLD_VALUES", oldValues.WriteText());
      NamedServerCall(link, u"PostSimpleKeyEntity", post.WriteText());
      return S_OK;
    });
  }
  HRESULT ResolveAssetId(const CRemApiLinkXPtr& link, LONG& id, CBstr& type) override {
    return Guarded([&]() -> HRESULT {
      // A resource is already named by its own id and must not be shifted, so this returns before
      // the maps or the offset are needed.
      if (qv::text::EqualsNoCase(type.View(), u"RESOURCES")) return S_OK;
      const HRESULT ready = qv::areas::InitializeMaps(link);
      if (FAILED(ready)) return ready;
      const LONG offset = qv::areas::IdOffset(link);
      // The offset itself is not a shifted id: the first one is the offset plus 1. Without a
      // positive offset no id can be told apart, and the asset stays as named.
      if (offset <= 0 || id <= offset) return S_OK;
      CBstr kind, name;
      ResourceKind(link, id - offset, kind, name);
      // Only an application area stands behind the id; the relations of
      // any other asset are removed as named.
      if (!qv::text::EqualsNoCase(kind.View(), kAreaType)) return S_OK;
      // Id and type change together or not at all, since an id without its matching type would
      // name another entity. With an offset of 1000000, component 1000042 leaves here as 42 of
      // "RESOURCES".
      id -= offset;
      type = CBstr(u"RESOURCES");
      return S_OK;
    });
  }
};

// The framework's answerer extended by the application areas' adapters;
// every other question goes to the answerer installed before.
class CAreaSubsystems final : public IEntitySubsystems {
 public:
  // The earlier answerer must exist: the members below call it without a test. Sharing its
  // ownership keeps it alive after this object has taken its place.
  explicit CAreaSubsystems(std::shared_ptr<IEntitySubsystems> before) : before_(std::move(before)) {}
  HRESULT CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText,
                        IDispatch** history) override {
    return before_->CreateHistory(link, table, keyText, history);
  }
  HRESULT RelatedData(CProjectData& project, const CBstr& keyText, LONG code, CBstr& text) override {
    return before_->RelatedData(project, keyText, code, text);
  }
  HRESULT RelatedDataAt(CProjectData& project, const CBstr& keyText, LONG code, LONG index, CBstr& text) override {
    return before_->RelatedDataAt(project, keyText, code, index, text);
  }
  bool WorkflowMode(const CRemApiLinkXPtr& link) override { return before_->WorkflowMode(link); }
  HRESULT ApplicationAreaOffset(IUnknown* entity, LONG& offset) override {
    // Adapters are asked first. An object that is no adapter, or an adapter whose offset is not
    // above 0, goes on to the earlier answerer, which then decides both the result and the offset.
    if (CApplicationAreaResourceAdapter::OffsetOf(entity, offset) && offset > 0) return S_OK;
    return before_->ApplicationAreaOffset(entity, offset);
  }

 private:
  const std::shared_ptr<IEntitySubsystems> before_;
};

}  // namespace

std::shared_ptr<IApplicationAreaService> MakeApplicationAreaService() {
  // The service has no fields, so one object can serve calls for different links.
  return std::make_shared<CApplicationAreaService>();
}

HRESULT AttachFolderToParent(const CRemApiLinkXPtr& link, LONG folderId) {
  // The folder that moves is the application areas' folder; folderId is its new parent. The id
  // getter only looks the folder up, so this never makes one.
  const LONG areasId = AreasFolderId(link);
  // Without the application areas' folder there is nothing to place yet.
  if (areasId < 1) return S_OK;
  CComPtr<INBResourceFolder> areas;
  HRESULT hr = ResourceFolderOf(link, areasId, areas);
  if (FAILED(hr)) return hr;
  // The new parent is set on the object first and then posted. A failure here returns before the
  // post.
  if (FAILED(hr = areas->put_ParentId(folderId))) return hr;
  return areas->Post();
}

HRESULT FindTemplateResourceId(const CRemApiLinkXPtr& link, LONG* id) {
  if (!id) return E_POINTER;
  *id = 0;
  // A lookup only: while the system folder does not exist the template cannot either, and the
  // caller gets S_FALSE with an id of 0.
  const LONG system = SystemFolderId(link);
  if (system < 1) return S_FALSE;
  CFrec parent;
  // The search is limited to the system folder, so a resource of the same name elsewhere is not
  // taken for the template. The folder id is a number and goes in plain, while the name is quoted
  // as a filter value.
  parent.Add(u"TableName", u"RESOURCES");
  parent.Add(u"ColumnName", u"RSC_PARENT_ID");
  parent.Add(u"LogicalFilter", CBstr(system));
  parent.Add(u"NO_CASE", u"");
  CFrec name;
  name.Add(u"TableName", u"RESOURCES");
  name.Add(u"ColumnName", u"RSC_NAME");
  name.Add(u"LogicalFilter", QuoteFilterValue(CBstr(kTemplateName)));
  name.Add(u"NO_CASE", u"");
  // Asked of the server directly: a component's post asks it while it
  // holds its own entity.
  CFrec request;
  request.Add(u"IDS", CBstr(u"[Filter]") + parent.WriteText() + name.WriteText());
  request.Add(u"FIELDS", u"RSC_NAME");
  request.Add(u"TABLE_NAME", u"RESOURCES");
  CFrec answer(NamedServerCall(link, u"GetSimpleKeyEntity", request.WriteText()));
  // No record means no template, which is S_FALSE and not an error. Callers that test only for
  // failure must look at the id as well.
  if (answer.ReadRecord() != 1) return S_FALSE;
  *id = LeadingNumber(answer.Get(u"ID").View());
  return *id > 0 ? S_OK : S_FALSE;
}

void InstallApplicationAreas() {
  SetApplicationAreaService(MakeApplicationAreaService());
  InstallApplicationAreaFolderSetup(std::make_shared<CAreaFolderSetup>());
  InstallApplicationAreaAssets(std::make_shared<CAreaAssets>());
  // EntitySubsystems() is evaluated before the new object is installed, so it yields the answerer
  // in place until now. Each further call would wrap the previous wrapper once more, and an
  // answerer installed later without wrapping this one would drop the adapters' offsets.
  InstallEntitySubsystems(std::make_shared<CAreaSubsystems>(EntitySubsystems()));
}

}  // namespace qv::areas
