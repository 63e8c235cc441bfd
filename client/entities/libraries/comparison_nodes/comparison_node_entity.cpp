/*
 * Finds what a comparison node leads to: its children, the neighbouring changes and the entity it
 * stands for. Children are listed by a filter on the parent id. Next and previous change ask the
 * server for an id and then load that node from the node factory. The entity look-up goes through
 * the owning comparison, whose left or right side supplies the domain, project and baseline for
 * the entity's key.
 */
#include "client/entities/libraries/comparison_nodes/comparison_node_entity.h"

#include <string>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/framework/extensions/entity_by_key.h"
#include "client/idl/filter.h"
#include "platform/errors/com_error.h"

namespace {

// Makes a factory key of a numeric id. VT_I4 owns no memory, so callers pass the result as a
// temporary and clear nothing.
VARIANT LongKey(LONG id) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  return key;
}

// Widening char by char is correct here because to_string of an integer yields only ASCII digits
// and perhaps a minus sign.
std::u16string DecimalOf(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

HRESULT CQvBaseComparisonNode::Raise(LONG code, const char16_t* text) {
  return Global::MakeQvError(code, text, TypeInfo().typeGuid, IComparisonNode::kIid);
}

HRESULT CQvBaseComparisonNode::GetNodeFactory(CComPtr<IComparisonNodeFactory>& factory) {
  // Released first, so that a failure leaves the caller's pointer empty and the QueryInterface
  // below does not overwrite a reference still held.
  factory.Release();
  CRemApiLinkXPtr asking = link_;
  CComPtr<IDispatch> made;
  const HRESULT hr = asking.GetComparisonNodeFactory(&made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  return made->QueryInterface(IComparisonNodeFactory::kIid, reinterpret_cast<void**>(&factory));
}

// A node's parent is itself a node, so the node factory serves as the owner's factory, and
// GetChildFactories reuses it for the children. The link passed in is ignored in favour of the
// node's own.
HRESULT CQvBaseComparisonNode::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IComparisonNodeFactory> nodes;
  const HRESULT hr = GetNodeFactory(nodes);
  if (FAILED(hr)) return hr;
  return nodes->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseComparisonNode::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                                 const CRemApiLinkXPtr& link) {
  factories.clear();
  CComPtr<IBaseFactory> nodes;
  const HRESULT hr = GetOwnerFactory(&nodes, link);
  if (FAILED(hr)) return hr;
  factories.push_back(nodes);
  return S_OK;
}

// The children are the nodes whose CNO_PARENT_ID is this node's id: for node 12 the filter gets
// the value "12", its text is taken, and the factory lists by that text.
HRESULT CQvBaseComparisonNode::GetChildren(IList** children, IDispatch*, const CRemApiLinkXPtr&) {
  if (!children) return E_POINTER;
  *children = nullptr;
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CComPtr<IComparisonNodeFactory> nodes;
  if (FAILED(hr = GetNodeFactory(nodes))) return hr;
  // The factory hands out a new filter object: the shared factory's own
  // filter stays as its other callers left it.
  CComPtr<IDispatch> filterObject;
  if (FAILED(hr = nodes->get_Filter(&filterObject))) return hr;
  if (!filterObject) return E_POINTER;
  CComPtr<IQvFilter> filter;
  if (FAILED(hr = filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) return hr;
  BSTR field = SysAllocString(u"CNO_PARENT_ID");
  BSTR value = SysAllocString(DecimalOf(id).c_str());
  // The result is kept until both strings are freed, so a failure leaks neither; NewList below
  // follows the same order with the filter text.
  hr = filter->put_Filter(field, value);
  SysFreeString(field);
  SysFreeString(value);
  if (FAILED(hr)) return hr;
  BSTR text = nullptr;
  if (FAILED(hr = filter->get_Text(&text))) return hr;
  hr = nodes->NewList(text, children);
  SysFreeString(text);
  return hr;
}

CBstr CQvBaseComparisonNode::NormalizeRecord(const CBstr& text) {
  CFrec record(text);
  record.ReadRecord();
  return record.WriteText();
}

// There are three outcomes: S_OK with a node, S_FALSE with a null node when the answer has no id
// or the factory has no such item, and a failure code.
HRESULT CQvBaseComparisonNode::NodeFromAnswer(const CBstr& answerText, IComparisonNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  CFrec answer(NormalizeRecord(answerText));
  answer.ReadRecord();
  const LONG id = answer.GetLong(u"CNO_ID");
  // The server names no node at the end of the changes: no node, and no
  // look-up of an id no node has.
  if (id == 0) return S_FALSE;
  CComPtr<IComparisonNodeFactory> nodes;
  HRESULT hr = GetNodeFactory(nodes);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> item;
  if (FAILED(hr = nodes->get_Item(LongKey(id), &item))) return hr;
  if (!item) return S_FALSE;
  return item->QueryInterface(IComparisonNode::kIid, reinterpret_cast<void**>(node));
}

// Both directions share this path and differ only in the operation's name. If node 40 asks and the
// server answers CNO_ID 57, item 57 of the node factory is returned; an answer of 0 gives S_FALSE.
HRESULT CQvBaseComparisonNode::Change(const char16_t* operation, IComparisonNode** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"CNO_ID", id);
  CBstr answer;
  try {
    answer = NamedServerCall(link_, operation, request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IComparisonNode::kIid);
  }
  return NodeFromAnswer(answer, node);
}

HRESULT CQvBaseComparisonNode::NextChange(IComparisonNode** node) { return Change(u"GetNextChange", node); }

HRESULT CQvBaseComparisonNode::PrevChange(IComparisonNode** node) { return Change(u"GetPrevChange", node); }

// The node holds only its comparison's id, so the object is fetched through the comparison
// factory. A missing comparison is a failure, not S_FALSE as for a missing node, because GetEntity
// cannot read a side without it.
HRESULT CQvBaseComparisonNode::GetOwnerComparison(CComPtr<IComparison>& comparison) {
  comparison.Release();
  LONG comparisonId = 0;
  HRESULT hr = GetFieldLong(CBstr(u"CNO_COMPARISON_ID"), &comparisonId);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr asking = link_;
  CComPtr<IDispatch> made;
  if (FAILED(hr = asking.GetComparisonFactory(&made))) return hr;
  if (!made) return E_POINTER;
  CComPtr<IComparisonFactory> comparisons;
  if (FAILED(hr = made->QueryInterface(IComparisonFactory::kIid, reinterpret_cast<void**>(&comparisons)))) return hr;
  CComPtr<IDispatch> item;
  if (FAILED(hr = comparisons->get_Item(LongKey(comparisonId), &item))) return hr;
  if (!item) return E_POINTER;
  return item->QueryInterface(IComparison::kIid, reinterpret_cast<void**>(&comparison));
}

HRESULT CQvBaseComparisonNode::GetEntity(IDispatch** entity) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  CComPtr<IComparison> comparison;
  HRESULT hr = GetOwnerComparison(comparison);
  if (FAILED(hr)) return hr;
  CBstr isLeftText;
  if (FAILED(hr = GetFieldString(CBstr(u"CNO_IS_LEFT_VALUE"), isLeftText))) return hr;
  // This flag picks the side here and the compared baseline further down. Both must use the same
  // value, or the key would join one side's project with the other side's baseline.
  const bool isLeft = isLeftText.EqualsNoCase(CBstr(u"Y"));
  CComPtr<ILibraryInfo> side;
  if (FAILED(hr = isLeft ? comparison->get_LeftEntityId(&side) : comparison->get_RightEntityId(&side))) return hr;
  if (!side) return E_POINTER;
  LONG entityId = 0;
  if (FAILED(hr = GetFieldLong(CBstr(u"CNO_ENTITY_ID"), &entityId))) return hr;
  CBstr entityType;
  if (FAILED(hr = GetFieldString(CBstr(u"CNO_ENTITY_TYPE"), entityType))) return hr;
  CBstr domain, project, sideType;
  LONG sideId = -1;
  if (FAILED(hr = side->get_Domain(domain.BstrOut()))) return hr;
  domain.CommitBstrOut();
  if (FAILED(hr = side->get_Project(project.BstrOut()))) return hr;
  project.CommitBstrOut();
  if (FAILED(hr = side->get_LibraryName(sideType.BstrOut()))) return hr;  // the side's entity type
  sideType.CommitBstrOut();
  // From here on sideId is used as a baseline id, with -1 for the current state; a library side
  // has to be converted first.
  if (FAILED(hr = side->get_LibraryID(&sideId))) return hr;

  // A library side names the library, not a baseline: the entity is in the
  // baseline the comparison compared that library at (-1: the library as
  // it is now), which only a comparison run while the project is open
  // knows. Taking the library's id as a baseline's would name another
  // baseline's entity.
  if (sideId != -1 && sideType.EqualsNoCase(CBstr(u"LIBRARIES"))) {
    CComPtr<_IComparisonInternal> ran;
    LONG compared = -1;
    // S_FALSE stands for "not known", so a comparison without the internal interface ends in the
    // error below instead of passing for the current state.
    HRESULT known = S_FALSE;
    if (SUCCEEDED(comparison->QueryInterface(_IComparisonInternal::kIid, reinterpret_cast<void**>(&ran))) && ran) {
      if (FAILED(known = ran->ComparedBaseline(isLeft ? VARIANT_TRUE : VARIANT_FALSE, &compared))) return known;
    }
    // A compared value of -1 is a valid answer, so only lower values are refused, along with a
    // result other than S_OK.
    if (known != S_OK || compared < -1) {
      return Raise(5000, u"The baseline this library comparison compared is not known; run the comparison again.");
    }
    sideId = compared;
  }

  const auto session = UserSessionOf(link_);
  if (!session) return Raise(1021, u"Not connected to a project.");
  // The project part of the key joins server host, domain and project, for example
  // "host@@DOM@@PRJ", although the domain is also passed by itself.
  const CBstr projectText(std::u16string(session->ServerHost().View()) + u"@@" + std::u16string(domain.View()) +
                          u"@@" + std::u16string(project.View()));
  CRemApiLinkXPtr asking = link_;
  // Without a baseline the plain key is used and names the entity as it is now. For a library side
  // with id 3 that was compared at baseline 7, sideId has changed from 3 to 7, so the last line's
  // key names baseline 7; had it been compared at -1, this line would apply.
  if (sideId == -1) return GetEntityByExtensibleKey(CExtensibleID(domain, projectText, entityId, entityType), asking, entity);
  return GetEntityByExtensibleKey(CBaselinedID(domain, projectText, entityId, entityType, sideId), asking, entity);
}
