/*
 * Checks that a requirement type view answers its properties from the customization type it is
 * bound to, and what it does while it is bound to none. A fake customization type supplies fixed
 * values, CReqType::Create binds a view to it, and the first test reads those values back through
 * IReqType2. The other two tests create CReqType directly and skip Create, so their views start
 * unbound: one reads properties, the other passes SetCustomizationType arguments that it refuses.
 * Strings and the fake are reference or ownership bound, so the helpers settle who frees what.
 */
#include "client/entities/requirements/types/req_type_view.h"

#include <gtest/gtest.h>

#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

namespace {

// A customization type whose properties are fixed values; its setters
// are never reached through the view.
class FakeType : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<ICustomizationReqType3> {
 public:
  // The class has a single interface base, so the older interfaces and IDispatch are all answered
  // through ICustomizationReqType3.
  QV_INTERFACE_MAP_BEGIN(FakeType)
    QV_INTERFACE(ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationReqType2, ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationReqType, ICustomizationReqType3)
    QV_INTERFACE_AS(ICustomizationType, ICustomizationReqType3)
    QV_INTERFACE_AS(IDispatch, ICustomizationReqType3)
  QV_INTERFACE_MAP_END()

  HRESULT get_ID(LONG* v) override { return *v = 3, S_OK; }
  // The comma stores the value first and then yields the status. Each call allocates a new string,
  // which the caller has to free.
  HRESULT get_Name(BSTR* v) override { return *v = qv::AllocBstr(u"Functional"), S_OK; }
  HRESULT put_Name(BSTR) override { return E_UNEXPECTED; }
  HRESULT get_Fields(IList**) override { return E_UNEXPECTED; }
  HRESULT get_Field(BSTR, IDispatch**) override { return E_UNEXPECTED; }
  HRESULT AddField(BSTR, IDispatch**) override { return E_UNEXPECTED; }
  HRESULT RemoveField(BSTR) override { return E_UNEXPECTED; }
  // S_FALSE is a success code other than S_OK, so the test can tell whether the view passes the
  // status on unchanged.
  HRESULT get_Icon(IStream** v) override { return *v = nullptr, S_FALSE; }
  HRESULT put_Icon(IStream*) override { return E_UNEXPECTED; }
  HRESULT get_EditingControl(BSTR* v) override { return *v = qv::AllocBstr(u"Grid"), S_OK; }
  HRESULT put_EditingControl(BSTR) override { return E_UNEXPECTED; }
  HRESULT get_Prefix(BSTR* v) override { return *v = qv::AllocBstr(u"FN"), S_OK; }
  HRESULT put_Prefix(BSTR) override { return E_UNEXPECTED; }
  HRESULT get_HasDirectCoverage(VARIANT_BOOL* v) override { return *v = VARIANT_TRUE, S_OK; }
  HRESULT put_HasDirectCoverage(VARIANT_BOOL) override { return E_UNEXPECTED; }
  HRESULT get_RiskAnalysisType(LONG* v) override { return *v = 2, S_OK; }
  HRESULT put_RiskAnalysisType(LONG) override { return E_UNEXPECTED; }
  HRESULT get_IsTemplate(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
  HRESULT get_RichTextTemplate(BSTR* v) override { return *v = qv::AllocBstr(u"<p/>"), S_OK; }
  HRESULT put_RichTextTemplate(BSTR) override { return E_UNEXPECTED; }
};

// A failed Create or QueryInterface gives a null view rather than ending the test, so the caller
// has to assert the result. The returned pointer holds its own reference after made is released.
CComPtr<IReqType2> View(IUnknown* type) {
  CComPtr<IDispatch> made;
  EXPECT_EQ(CReqType::Create(type, &made), S_OK);
  CComPtr<IReqType2> view;
  if (made) made->QueryInterface(IReqType2::kIid, reinterpret_cast<void**>(&view));
  return view;
}

// Takes ownership of the BSTR: the characters are copied before the string is freed. The caller's
// variable is stale afterwards and may only be overwritten.
std::u16string Text(BSTR text) {
  std::u16string copy(qv::BstrView(text));
  SysFreeString(text);
  return copy;
}

TEST(ReqTypeView, EveryPropertyIsTheCustomizationTypes) {
  CComObject<FakeType>* type = nullptr;
  ASSERT_EQ(CComObject<FakeType>::CreateInstance(&type), S_OK);
  // Takes a reference before the fake is handed on, and keeps it alive until the test ends.
  CComPtr<IUnknown> keep(static_cast<ICustomizationReqType3*>(type));
  CComPtr<IReqType2> view = View(keep.get());
  ASSERT_TRUE(view);
  LONG number = 0;
  EXPECT_EQ(view->get_ID(&number), S_OK);
  EXPECT_EQ(number, 3);
  BSTR text = nullptr;
  EXPECT_EQ(view->get_Name(&text), S_OK);
  EXPECT_EQ(Text(text), u"Functional");
  EXPECT_EQ(view->get_EditingControl(&text), S_OK);
  EXPECT_EQ(Text(text), u"Grid");
  EXPECT_EQ(view->get_Prefix(&text), S_OK);
  EXPECT_EQ(Text(text), u"FN");
  EXPECT_EQ(view->get_RichTextTemplate(&text), S_OK);
  EXPECT_EQ(Text(text), u"<p/>");
  VARIANT_BOOL covered = VARIANT_FALSE;
  EXPECT_EQ(view->get_HasDirectCoverage(&covered), S_OK);
  EXPECT_EQ(covered, VARIANT_TRUE);
  EXPECT_EQ(view->get_RiskAnalysisType(&number), S_OK);
  EXPECT_EQ(number, 2);
  // A marker that is not null shows that the view itself wrote the null. It must not be
  // dereferenced.
  IStream* icon = reinterpret_cast<IStream*>(0x1);
  EXPECT_EQ(view->get_Icon(&icon), S_FALSE);
  EXPECT_EQ(icon, nullptr);
}

TEST(ReqTypeView, AViewNeverBoundFailsEveryPropertyAndClearsItsSlot) {
  CComObject<CReqType>* made = nullptr;
  ASSERT_EQ(CComObject<CReqType>::CreateInstance(&made), S_OK);
  CComPtr<IReqType2> view(static_cast<IReqType2*>(made));
  // Slots start with values other than the cleared ones, so a getter that fails without writing is
  // noticed.
  LONG number = 7;
  EXPECT_EQ(view->get_ID(&number), E_FAIL);
  EXPECT_EQ(number, 0);
  number = 7;
  EXPECT_EQ(view->get_RiskAnalysisType(&number), E_FAIL);
  EXPECT_EQ(number, 0);
  VARIANT_BOOL covered = VARIANT_TRUE;
  EXPECT_EQ(view->get_HasDirectCoverage(&covered), E_FAIL);
  EXPECT_EQ(covered, VARIANT_FALSE);
  using Getter = HRESULT (IReqType2::*)(BSTR*);
  const Getter getters[] = {&IReqType2::get_Name, &IReqType2::get_EditingControl, &IReqType2::get_Prefix,
                        &IReqType2::get_RichTextTemplate};
  for (Getter getter : getters) {
    BSTR text = qv::AllocBstr(u"left");
    // The getter sets text to null without freeing what was there, so this second pointer is what
    // lets the test free its string.
    BSTR before = text;
    EXPECT_EQ((view.get()->*getter)(&text), E_FAIL);
    EXPECT_EQ(text, nullptr);
    SysFreeString(before);
  }
  IStream* icon = reinterpret_cast<IStream*>(0x1);
  EXPECT_EQ(view->get_Icon(&icon), E_FAIL);
  EXPECT_EQ(icon, nullptr);
  // The view is still unbound here, yet the answer is E_POINTER and not E_FAIL: the null slot
  // takes precedence.
  EXPECT_EQ(view->get_ID(nullptr), E_POINTER);
}

TEST(ReqTypeView, BindingNeedsARequirementType) {
  CComObject<CReqType>* made = nullptr;
  ASSERT_EQ(CComObject<CReqType>::CreateInstance(&made), S_OK);
  CComPtr<_IReqTypeInternal> view(static_cast<_IReqTypeInternal*>(made));
  EXPECT_EQ(view->SetCustomizationType(nullptr), E_POINTER);
  // An object that is no requirement type is refused.
  EXPECT_EQ(view->SetCustomizationType(static_cast<_IReqTypeInternal*>(made)), E_NOINTERFACE);
  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(view->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
  // S_OK means the interface reports rich error information; the standard answer for one that does
  // not is S_FALSE.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IReqType::kIid), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IReqType2::kIid), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(_IReqTypeInternal::kIid), S_OK);
}

}  // namespace
