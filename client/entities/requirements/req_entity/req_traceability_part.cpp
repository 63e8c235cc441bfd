// The requirement's traceability questions: whether traces leave or reach
// it (the calculated flags its lists bring), and the entities one relation
// of the traceability matrix links to it, through the connection's
// requirement factory.
#include <memory>

#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/entities/requirements/req_entity/req_parts.h"
#include "client/entities/requirements/req_entity/req_traceability_part.h"
#include "client/idl/requirement_faces.h"

namespace qv::requirements {
namespace {

// Answers traceability questions for a requirement it is handed and keeps no state, so one shared
// instance serves all requirements. The flags come from the requirement's own fields, while the
// linked entities come from the requirement factory of the connection passed in.
// InstallReqTraceabilityPart must run before the part can be used.
class TraceabilityPart final : public IReqTraceabilityPart {
 public:
  HRESULT HasReqTraceability(CQvBaseReq& req, LONG direction, VARIANT_BOOL* has, IDispatch*,
                             const CRemApiLinkXPtr&) override {
    *has = VARIANT_FALSE;
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr =
        req.GetFieldValue(CBstr(direction != 0 ? u"HAS_TRACED_TO" : u"HAS_TRACED_FROM"), &value, nullptr, true);
    if (FAILED(hr)) return hr;
    if (CBstr(CBstr::FromVariant(value)).EqualsNoCase(CBstr(u"Y"))) *has = VARIANT_TRUE;
    VariantClear(&value);
    return S_OK;
  }

  HRESULT GetLinkedEntities(CQvBaseReq& req, IDispatch* settings, CBstr& tableName, IList** list,
                            const CRemApiLinkXPtr& link) override {
    CRemApiLinkXPtr own = link;
    CComPtr<IDispatch> object;
    HRESULT hr = own.GetReqFactory(&object);
    if (FAILED(hr)) return hr;
    CComPtr<IReqFactory5> factory;
    if (!object || FAILED(hr = object->QueryInterface(IReqFactory5::kIid, reinterpret_cast<void**>(&factory)))) {
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    VARIANT id;
    VariantInit(&id);
    if (FAILED(hr = req.get_ID(&id))) return hr;
    // The ID may come in another VARIANT type, and the factory needs a LONG. ownId is used only
    // once the conversion is known to have succeeded.
    hr = VariantChangeType(&id, &id, 0, VT_I4);
    const LONG ownId = id.lVal;
    VariantClear(&id);
    if (FAILED(hr)) return hr;
    BSTR table = nullptr;
    hr = factory->GetLinkedEntities(settings, ownId, &table, list);
    tableName = CBstr(table, false);
    return hr;
  }
};

}  // namespace

void InstallReqTraceabilityPart() { SetReqTraceabilityPart(std::make_shared<TraceabilityPart>()); }

}  // namespace qv::requirements
