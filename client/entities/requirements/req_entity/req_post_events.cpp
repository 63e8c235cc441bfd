// What a requirement adds to its post, and how it follows the change
// events of other requirements.
#include "client/core/errors/global_errors.h"
#include "client/core/link/login_info.h"
#include "client/core/link/remote_context.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/core/text/value_text.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/idl/factory_base.h"
#include "platform/com/dispatch_driver.h"

namespace qv::requirements {
namespace {

// Shapes what a requirement sends when it is posted and keeps its loaded fields in step with
// changes made elsewhere. BuildPostRecordLocked puts a new requirement's order and father into the
// record and settles its status; for new and existing ones alike it may turn the reviewed field
// back before the base class finishes the record. After the post, _DoPost_ and OnPostAnswer send
// notices out. OnNotify is the receiving end and turns an event and its text into field values or
// a refresh.
constexpr UINT kReviewed = 212;
constexpr UINT kNotReviewed = 213;
constexpr UINT kNotApplicable = 502;
constexpr UINT kNotCovered = 503;

CBstr Resource(UINT id) { return CBstr(qv::core::LoadStringResource(id)); }

// The caller owns the returned VARIANT and must clear it once the put or search is done.
VARIANT Text(const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  return value;
}

}  // namespace

HRESULT CQvBaseReq::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  CBstr extended = inRecord;
  if (IsNewEntity()) {
    CFrec post;
    // An empty record is not parsed; the entries added below are then its first ones.
    if (!inRecord.IsEmpty()) {
      post.SetText(inRecord);
      post.ReadRecord();
    }
    post.AddLong(u"ORDER", StrToLong(StoredText(CBstr(u"RQ_ORDER_ID")).View()));
    // A requirement made without a father goes below the root.
    post.AddLong(u"FATHERID", StrToLong(StoredText(CBstr(u"RQ_FATHER_ID")).View()));
    // Both values already travel as ORDER and FATHERID, so they should no longer count as changed
    // fields when the base class builds the record.
    ClearFieldModified(CBstr(u"RQ_ORDER_ID"));
    ClearFieldModified(CBstr(u"RQ_FATHER_ID"));
    extended = post.WriteText();
    // A status already set on the requirement is kept. Failing to set the starting one ends the
    // build.
    if (!IsFieldModified(CBstr(u"RQ_REQ_STATUS"))) {
      const HRESULT hr = SetNewRequirementStatus();
      if (FAILED(hr)) return hr;
    }
  }
  // The result is dropped, so a reviewed value that cannot be set does not stop the post. The call
  // comes before the base class builds the record, so that a new value is in place by then.
  UpdateReviewedOnPost();
  return CExtensibleFactoryEntity::BuildPostRecordLocked(extended, record);
}

HRESULT CQvBaseReq::SetNewRequirementStatus() {
  // Asked when the type was set; asked now only when it never was.
  const int known = typeCovered_.load();
  // typeCovered_ has three states: negative is unknown, 0 is not covered, anything else is
  // covered. If it is -1 and the type cannot be asked, the requirement counts as covered and gets
  // the kNotCovered text, not kNotApplicable.
  bool covered = known != 0;
  if (known < 0 && FAILED(TypeHasDirectCoverage(StoredTypeId(), covered))) covered = true;
  if (!covered) {
    SetFieldValueKeepOriginal(CBstr(u"RQ_REQ_STATUS"), Resource(kNotApplicable));
    return S_OK;
  }
  VARIANT status = Text(Resource(kNotCovered));
  const HRESULT hr = _put_Field(CBstr(u"RQ_REQ_STATUS"), status, nullptr, true);
  VariantClear(&status);
  return hr;
}

// Finds the field's list through its SF_ROOT_ID property and searches it for the value. A missing
// project, root or list gives false, which makes UpdateReviewedOnPost leave the field alone.
bool CQvBaseReq::ReviewedListHolds(const CBstr& value) {
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link_, project)) || !project || !binding_ || !binding_->services) return false;
  CBstr root;
  if (FAILED(binding_->services->FieldProperty(CBstr(u"RQ_REQ_REVIEWED"), CBstr(u"SF_ROOT_ID"), root)) ||
      root.IsBlank()) {
    return false;
  }
  CComPtr<IDispatch> list;
  if (FAILED(project->GetCustomizationList(link_, StrToLong(root.View()), &list)) || !list) return false;
  VARIANT key = Text(value);
  VARIANT node;
  VariantInit(&node);
  const HRESULT hr = qv::com::CallMethod(list.get(), u"Find", std::span<const VARIANT>(&key, 1), &node);
  VariantClear(&key);
  // A successful call is not enough: a hit must also bring back a non-null object.
  const bool found = SUCCEEDED(hr) && node.vt == VT_DISPATCH && node.pdispVal;
  VariantClear(&node);
  return found;
}

// S_FALSE means the field was left as it is. It changes only from the reviewed text, or from empty
// on a new requirement, and a value modified since loading wins.
HRESULT CQvBaseReq::UpdateReviewedOnPost() {
  const CBstr field(u"RQ_REQ_REVIEWED");
  if (IsFieldModified(field)) return S_FALSE;
  if (CRemApiContext* context = link_.Context()) {
    if (const auto login = context->loginInfo.Get()) {
      CBstr automatic;
      // Only N, in either case, turns the update off; without a login or the parameter it stays
      // on.
      if (login->FindParam(CBstr(u"REQUIREMENT_REVIEWED_FIELD_AUTOMATIC_UPDATE"), automatic) &&
          automatic.EqualsNoCase(CBstr(u"N"))) {
        return S_FALSE;
      }
    }
  }
  const CBstr current = StoredText(field);
  if (!current.EqualsNoCase(Resource(kReviewed)) && !(current.IsEmpty() && IsNewEntity())) return S_FALSE;
  const CBstr notReviewed = Resource(kNotReviewed);
  if (!ReviewedListHolds(notReviewed)) return S_FALSE;
  VARIANT value = Text(notReviewed);
  const HRESULT hr = _put_Field(field, value, nullptr, true);
  VariantClear(&value);
  return hr;
}

HRESULT CQvBaseReq::_DoPost_(const CBstr& record, CBstr& answer, LONG flag) {
  // Asked before the post, because a requirement that has been posted may no longer count as new.
  const bool created = IsNewEntity();
  const HRESULT hr = CExtensibleFactoryEntity::_DoPost_(record, answer, flag);
  if (SUCCEEDED(hr) && created) {
    // The father counts one more son.
    NotifyRequirement(StrToLong(StoredText(CBstr(u"RQ_FATHER_ID")).View()), kSonAdded, CBstr(u"1"));
  }
  return hr;
}

HRESULT CQvBaseReq::OnPostAnswer(const CBstr& answer) {
  CFrec reply(answer);
  reply.ReadRecord();
  NotifyMoved(reply);
  return S_OK;
}

LONG CQvBaseReq::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  // The text holds the number of sons to add or take away: with 4 stored, kSonRemoved and "1" give
  // 3.
  const auto changeSons = [&](LONG sign) {
    const CBstr field(u"RQ_NO_OF_SONS");
    const CBstr now = StoredText(field);
    // -1: the count is not known, and a change of it says nothing.
    if (now.IsBlank() || StrToLong(now.View()) == -1) return;
    SetLoadedFieldValue(field, CBstr(StrToLong(now.View()) + sign * StrToLong(text.View())));
  };
  switch (eventValue) {
    case kSonAdded:
      changeSons(1);
      return 0;
    case kSonRemoved:
      changeSons(-1);
      return 0;
    case kOrderChanged:
      SetLoadedFieldValue(CBstr(u"RQ_ORDER_ID"), text);
      return 0;
    case kCoverCountChanged:
      coverCount_ = StrToLong(text.View());
      SetLoadedFieldValue(CBstr(u"COVER_COUNT"), CBstr(coverCount_.load()));
      return 0;
    case kFatherRefreshed: {
      // The father as stored now: one told of a father never read still
      // hears it.
      const LONG own = OwnId();
      const CBstr stored = StoredText(CBstr(u"RQ_FATHER_ID"));
      const LONG father = stored.IsBlank() ? fatherId_.load() : StrToLong(stored.View());
      if (StrToLong(text.View()) == father && !text.IsBlank() && own >= 0 && own != father) RefreshWithChildren();
      return 0;
    }
    case kAlertChanged:
      RefreshAlert(text, link_);
      return 0;
    case kRichContentAdded:
      SetLoadedFieldValue(CBstr(u"RQ_HAS_RICH_CONTENT"), CBstr(u"Y"));
      return 0;
    case kTraceCountChanged: {
      // The text is a field name, a comma and a count: "HAS_TRACED_TO,2" sets that field to Y, and
      // a count of 0 sets N. Text without a comma, without a name or with another field is
      // ignored.
      const int comma = text.Find(u',');
      if (comma < 1) return 0;
      const CBstr field = text.Left(comma);
      if (!field.EqualsNoCase(CBstr(u"HAS_TRACED_FROM")) && !field.EqualsNoCase(CBstr(u"HAS_TRACED_TO"))) return 0;
      VARIANT flag = Text(CBstr(StrToLong(text.Mid(comma + 1).View()) >= 1 ? u"Y" : u"N"));
      put_Field(field, flag, nullptr);
      VariantClear(&flag);
      return 0;
    }
    case kLinkCountRemoved:
    case kLinkCountChanged: {
      VARIANT flag = Text(CBstr(StrToLong(text.View()) >= 1 ? u"Y" : u"N"));
      put_Field(CBstr(u"RQ_HAS_LINKAGE"), flag, nullptr);
      VariantClear(&flag);
      return 0;
    }
    default:
      return CExtensibleFactoryEntity::OnNotify(eventValue, text, argument);
  }
}

}  // namespace qv::requirements
