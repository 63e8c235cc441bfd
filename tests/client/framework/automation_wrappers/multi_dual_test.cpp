// One IDispatch over several dual faces: which face answers a name, the
// ids late-bound clients receive and how Invoke routes them back, the
// standard (negative) ids offered to every face, and the merged names of
// a class shared by its objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/idl/factory_base.h"
#include "platform/com/dispatch_driver.h"
#include "platform/com/dispatch_invoke.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/framework/automation_wrappers/faces.h"

namespace qv::testing {
namespace {

constexpr DISPID Tag(UINT face, DISPID id) { return static_cast<DISPID>((face << 16) + id); }

// An object with the first `faces` of IFirstFace, ISecondFace, IThirdFace
// registered, in this order.
class CFaces : public XMultiDualImpl,
               public CComObjectRootEx<CComMultiThreadModel>,
               public IDispatchImpl<IFirstFace>,
               public IDispatchImpl<ISecondFace>,
               public IDispatchImpl<IThirdFace>,
               public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CFaces)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(IFirstFace)
    QV_INTERFACE(ISecondFace)
    QV_INTERFACE(IThirdFace)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CFaces(int faces, ClassNames* names) : XMultiDualImpl(names) {
    if (faces > 0) RegisterDualFace(static_cast<IDispatchImpl<IFirstFace>*>(this));
    if (faces > 1) RegisterDualFace(static_cast<IDispatchImpl<ISecondFace>*>(this));
    if (faces > 2) RegisterDualFace(static_cast<IDispatchImpl<IThirdFace>*>(this));
  }

  HRESULT get_Value(BSTR name, BSTR* pVal) override {
    *pVal = SysAllocString((u"value of " + std::u16string(name ? name : u"")).c_str());
    return S_OK;
  }
  HRESULT Who(BSTR* face) override {
    *face = SysAllocString(u"first");
    return S_OK;
  }
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    *sum = a + b;
    return S_OK;
  }
  HRESULT Who(LONG* face) override {
    *face = 2;
    return S_OK;
  }
  HRESULT Echo(BSTR text, BSTR* echo) override {
    *echo = SysAllocString(text ? text : u"");
    return S_OK;
  }
  HRESULT Fail(LONG code) override {
    SetErrorInfo(0, nullptr);
    return MakeError(code, u"second face failed");
  }
  HRESULT get__NewEnum(IUnknown** items) override {
    if (FAILED(secondEnum)) return secondEnum;
    *items = static_cast<ISecondFace*>(this);
    (*items)->AddRef();
    return S_OK;
  }
  HRESULT Inherited(LONG* value) override {
    *value = 7;
    return S_OK;
  }
  HRESULT Who(VARIANT* face) override {
    face->vt = VT_I4;
    face->lVal = 3;
    return S_OK;
  }
  HRESULT Add(LONG a, LONG c, LONG extra, LONG* sum) override {
    *sum = a * c + extra;
    return S_OK;
  }
  HRESULT get__NewEnum(IDispatch** items) override {
    if (FAILED(thirdEnum)) return thirdEnum;
    *items = static_cast<IThirdFace*>(this);
    (*items)->AddRef();
    return S_OK;
  }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_ISecondFace ? S_OK : S_FALSE; }

  HRESULT secondEnum = S_OK;
  HRESULT thirdEnum = S_OK;

 private:
  static HRESULT MakeError(LONG code, const char16_t* text) {
    CComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetDescription(const_cast<LPOLESTR>(text));
      CComPtr<IErrorInfo> info;
      create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      SetErrorInfo(0, info.get());
    }
    return static_cast<HRESULT>(0x80040000u | static_cast<ULONG>(code));
  }
};

class MultiDualTest : public ::testing::Test {
 protected:
  CComPtr<IDispatch> Make(int faces, XMultiDualImpl::ClassNames* names = nullptr, CFaces** raw = nullptr) {
    CComObject<CFaces>* made = nullptr;
    EXPECT_EQ(CComObject<CFaces>::CreateInstance(&made, faces, names), S_OK);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    if (raw) *raw = made;
    return dispatch;
  }
  static HRESULT IdOf(IDispatch* object, const char16_t* name, DISPID* id) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    *id = 12345;
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
  }
  // The result of a call without arguments by id, as text.
  static HRESULT CallById(IDispatch* object, DISPID id, std::u16string* text, WORD flags = DISPATCH_METHOD,
                          EXCEPINFO* exception = nullptr, std::vector<VARIANT> args = {}) {
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, exception, nullptr);
    if (text) {
      VARIANT asText;
      VariantInit(&asText);
      *text = SUCCEEDED(VariantChangeType(&asText, &result, 0, VT_BSTR)) && asText.bstrVal ? asText.bstrVal : u"";
      VariantClear(&asText);
    }
    VariantClear(&result);
    return hr;
  }
};

TEST_F(MultiDualTest, ANameBelongsToTheFirstFaceThatKnowsItAndItsPositionTagsTheId) {
  CComPtr<IDispatch> object = Make(3);
  struct Case {
    const char16_t* name;
    HRESULT result;
    DISPID id;
    const char16_t* answer;  // of a call by that id
  };
  const Case cases[] = {
      {u"Value", S_OK, 0, nullptr},
      {u"who", S_OK, Tag(0, 1), u"first"},           // known to all three: the first
      {u"ECHO", S_OK, Tag(1, 2), nullptr},           // only in the second
      {u"Inherited", S_OK, Tag(2, 7), u"7"},         // the third face's base
      {u"Fail", S_OK, Tag(1, 3), nullptr},
      // A standard id is no face's: Invoke offers it to every face.
      {u"_NewEnum", S_OK, DISPID_NEWENUM, u""},
      // Apart from "_" only in the bit that tells the cases of ASCII
      // letters apart: no letter, so no other case of the name.
      {u"\u007FNewEnum", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN, nullptr},
      {u"Nothing", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN, nullptr},
      {u"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    DISPID id = 0;
    EXPECT_EQ(IdOf(object.get(), c.name, &id), c.result);
    EXPECT_EQ(id, c.id);
    if (c.answer) {
      std::u16string text;
      EXPECT_EQ(CallById(object.get(), id, &text), S_OK);
      EXPECT_EQ(text, c.answer);
    }
  }
}

TEST_F(MultiDualTest, InvokeRoutesTheHighWordToItsFace) {
  CComPtr<IDispatch> object = Make(3);
  struct Case {
    DISPID id;
    WORD flags;
    HRESULT result;
    const char16_t* answer;
  };
  const Case cases[] = {
      {Tag(0, 1), DISPATCH_METHOD, S_OK, u"first"},
      {Tag(1, 1), DISPATCH_METHOD, S_OK, u"2"},  // the same member id, the second face's member
      {Tag(2, 1), DISPATCH_METHOD, S_OK, u"3"},
      {Tag(2, 7), DISPATCH_METHOD, S_OK, u"7"},
      {Tag(3, 1), DISPATCH_METHOD, DISP_E_UNKNOWNINTERFACE, u""},  // no fourth face
      {Tag(0x7FFF, 1), DISPATCH_METHOD, DISP_E_UNKNOWNINTERFACE, u""},
      {Tag(0, 7), DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, u""},  // the face answers for its own ids
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::u16string text;
    EXPECT_EQ(CallById(object.get(), c.id, &text, c.flags), c.result);
    EXPECT_EQ(text, c.answer);
  }
  // Id 0 is the first face's default member: the object itself read with
  // a name.
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(u"BG_STATUS");
  std::u16string text;
  EXPECT_EQ(CallById(object.get(), DISPID_VALUE, &text, DISPATCH_PROPERTYGET, nullptr, {name}), S_OK);
  EXPECT_EQ(text, u"value of BG_STATUS");
  VariantClear(&name);
}

TEST_F(MultiDualTest, ACallByNameReachesTheFaceWithItsArguments) {
  CComPtr<IDispatch> object = Make(3);
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;
  args[0].lVal = 5;
  args[1].vt = VT_I4;
  args[1].lVal = 3;
  VARIANT sum;
  VariantInit(&sum);
  // "Add" of the first face, whatever the third declares.
  ASSERT_EQ(com::CallMethod(object.get(), u"add", {args, 2}, &sum), S_OK);
  EXPECT_EQ(sum.lVal, 8);

  // Named arguments: the first face's Add has no "c", the third's has.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"c")};
  DISPID ids[2] = {0, 0};
  ASSERT_EQ(object->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), S_OK);
  EXPECT_EQ(ids[0], Tag(2, 2));
  EXPECT_EQ(ids[1], 1);  // the parameter's own position, untagged
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"z")};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, unknown, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], Tag(0, 2));
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  LPOLESTR none[] = {const_cast<LPOLESTR>(u"Nothing"), const_cast<LPOLESTR>(u"a")};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, none, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST_F(MultiDualTest, AnyInterfaceButTheNullOneIsRefused) {
  // Through the merged dispatch and through one face's own; the reserved
  // interface differing in its first or only in its last byte.
  CComPtr<IDispatch> object = Make(3);
  CComPtr<IDispatch> face;
  ASSERT_EQ(object->QueryInterface(IFirstFace::kIid, reinterpret_cast<void**>(&face)), S_OK);
  const IID others[] = {{1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}};
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Who")};
  for (IDispatch* dispatch : {object.get(), face.get()}) {
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    for (const IID& other : others) {
      DISPID refused = 0;
      EXPECT_EQ(dispatch->GetIDsOfNames(other, names, 1, LOCALE_USER_DEFAULT, &refused), DISP_E_UNKNOWNINTERFACE);
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      VARIANT result;
      VariantInit(&result);
      EXPECT_EQ(dispatch->Invoke(id, other, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
                DISP_E_UNKNOWNINTERFACE);
      EXPECT_EQ(result.vt, VT_EMPTY);
    }
  }
}

TEST_F(MultiDualTest, AStandardIdIsOfferedToEveryFaceInTurn) {
  struct Case {
    int faces;
    HRESULT second, third;
    DISPID id;
    HRESULT result;
  };
  const Case cases[] = {
      {3, S_OK, E_FAIL, DISPID_NEWENUM, S_OK},                 // the first success
      {3, E_ACCESSDENIED, S_OK, DISPID_NEWENUM, S_OK},         // a later face succeeds
      {3, E_ACCESSDENIED, E_FAIL, DISPID_NEWENUM, E_FAIL},     // the last failure
      {2, E_ACCESSDENIED, E_FAIL, DISPID_NEWENUM, E_ACCESSDENIED},
      {1, S_OK, S_OK, DISPID_NEWENUM, DISP_E_UNKNOWNINTERFACE},  // no face has it
      {3, S_OK, S_OK, DISPID_EVALUATE, DISP_E_UNKNOWNINTERFACE},
      {0, S_OK, S_OK, DISPID_NEWENUM, DISP_E_UNKNOWNINTERFACE},
      // A high word that makes the id negative is no face's position.
      {3, S_OK, S_OK, static_cast<DISPID>(0x80000001u), DISP_E_UNKNOWNINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.faces << " faces, " << std::hex << c.second << " " << c.third);
    CFaces* raw = nullptr;
    CComPtr<IDispatch> object = Make(c.faces, nullptr, &raw);
    raw->secondEnum = c.second;
    raw->thirdEnum = c.third;
    EXPECT_EQ(CallById(object.get(), c.id, nullptr, DISPATCH_PROPERTYGET), c.result);
  }
}

TEST_F(MultiDualTest, AFailureCarriesItsErrorInformationThroughTheFace) {
  CComPtr<IDispatch> object = Make(2);
  DISPID id = 0;
  ASSERT_EQ(IdOf(object.get(), u"Fail", &id), S_OK);
  VARIANT code;
  VariantInit(&code);
  code.vt = VT_I4;
  code.lVal = 1800;
  EXCEPINFO exception{};
  EXPECT_EQ(CallById(object.get(), id, nullptr, DISPATCH_METHOD, &exception, {code}), DISP_E_EXCEPTION);
  EXPECT_EQ(HRESULT_CODE(exception.scode), 1800);
  EXPECT_EQ(std::u16string(exception.bstrDescription), u"second face failed");
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
}

TEST_F(MultiDualTest, TypeInformationIsTheFirstFacesAndNoneWithoutFaces) {
  CComPtr<IDispatch> empty = Make(0);
  UINT count = 5;
  EXPECT_EQ(empty->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(empty->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  DISPID id = 0;
  EXPECT_EQ(IdOf(empty.get(), u"Who", &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(CallById(empty.get(), 0, nullptr), DISP_E_UNKNOWNINTERFACE);

  CComPtr<IDispatch> object = Make(3);
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_IFirstFace);
  info->ReleaseTypeAttr(attr);
  info->Release();
}

TEST_F(MultiDualTest, ObjectsOfAClassShareItsNamesUnlessTheirFacesDiffer) {
  XMultiDualImpl::ClassNames names;
  CComPtr<IDispatch> full = Make(3, &names);
  CComPtr<IDispatch> same = Make(3, &names);
  CComPtr<IDispatch> fewer = Make(2, &names);
  DISPID id = 0;
  // The first object to ask merges the class's names.
  ASSERT_EQ(IdOf(full.get(), u"Inherited", &id), S_OK);
  EXPECT_EQ(id, Tag(2, 7));
  ASSERT_EQ(IdOf(same.get(), u"Inherited", &id), S_OK);
  EXPECT_EQ(id, Tag(2, 7));
  // An object with other faces merges its own.
  EXPECT_EQ(IdOf(fewer.get(), u"Inherited", &id), DISP_E_UNKNOWNNAME);
  ASSERT_EQ(IdOf(fewer.get(), u"Echo", &id), S_OK);
  EXPECT_EQ(id, Tag(1, 2));
}

TEST_F(MultiDualTest, AFactorysFacesAnswerInTheirRegistrationOrder) {
  // A factory registers its own face, IBaseFactory3, ISupportEntitySubtypes
  // and ISupportCopyPaste4, in this order.
  const XMultiDualNames names({&IBaseFactoryEx::kDispatch, &IBaseFactory3::kDispatch,
                               &ISupportEntitySubtypes::kDispatch, &ISupportCopyPaste4::kDispatch});
  struct Case {
    const char16_t* name;
    UINT face;
    DISPID id;
  };
  const Case cases[] = {
      {u"Item", 0, 0},  {u"NewList", 0, 1},          {u"Mail", 0, 8},  // the own face wins shared names
      {u"FetchLevel", 0, 7},  {u"GroupingSupported", 1, 9},  {u"InitializeFactoryEx", 1, 10},
      {u"GetSubtype", 2, 2},  {u"Subtypes", 2, 1},  {u"CopyToClipBoard", 3, 2},
      {u"PasteFromClipBoardEx", 3, 4},     {u"PASTEFROMCLIPBOARD", 3, 1},  // names alike in their first 8
      {u"pastetocurrentproject", 3, 3},
  };
  for (const Case& c : cases) {
    const XMultiDualNames::Found* found = names.Find(c.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->face, c.face);
    EXPECT_EQ(found->id, c.id);
  }
  EXPECT_EQ(names.Find(u"AttachEntity"), nullptr);
  EXPECT_EQ(names.Find(u"PasteFromClipBoardE"), nullptr);
  EXPECT_EQ(names.Find(u"PasteFromClipBoardExt"), nullptr);
  EXPECT_EQ(names.Find(u"Mai"), nullptr);
}

// The merged names find a text exactly where the first face that knows it
// by its own lookup does, with that face's id.
void ExpectSameAsTheFaces(const XMultiDualNames& names, const std::u16string& text) {
  const std::vector<const qv::com::InterfaceDesc*>& faces = names.Faces();
  const XMultiDualNames::Found* found = names.Find(text.c_str());
  LPOLESTR asked[] = {const_cast<LPOLESTR>(text.c_str())};
  for (UINT face = 0; face < faces.size(); ++face) {
    DISPID own = DISPID_UNKNOWN;
    if (qv::com::DispatchGetIDsOfNames(*faces[face], asked, 1, &own) != S_OK) continue;
    ASSERT_NE(found, nullptr) << text.size();
    EXPECT_EQ(found->face, face) << text.size();
    EXPECT_EQ(found->id, own) << text.size();
    return;
  }
  EXPECT_EQ(found, nullptr) << text.size();
}

TEST_F(MultiDualTest, TheMergedNamesAgreeWithEachFacesOwnLookup) {
  // Whatever the case a caller writes, and letters outside ASCII whose
  // capital is an ASCII letter, the merged names find what the face
  // itself would.
  const XMultiDualNames names({&IBaseFactoryEx::kDispatch, &ISupportCopyPaste4::kDispatch});
  const char16_t* texts[] = {u"fetchlevel", u"FETCHLEVEL", u"FetchLeveL", u"FetchLeve", u"FetchLevels",
                             u"F\u0131eld\u0073", u"F\u0131elds", u"Item", u"\u0131tem", u"copytoclipboard",
                             u"CopyToClipBoarD", u"CopyToClipBoar", u"", u"M", u"NewList\u212A"};
  for (const char16_t* text : texts) ExpectSameAsTheFaces(names, text);
}

TEST_F(MultiDualTest, EveryNameAgreesWithTheFacesInAnyCaseAndAnyPosition) {
  // Each of a factory's names, changed one unit at a time in every
  // position, so that a change falls in each word of the comparison, its
  // first and last units included, and in the names' tails of one to three
  // units.
  const XMultiDualNames names({&IBaseFactoryEx::kDispatch, &IBaseFactory3::kDispatch,
                               &ISupportEntitySubtypes::kDispatch, &ISupportCopyPaste4::kDispatch});
  const auto swapped = [](char16_t c) -> char16_t {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    return c;
  };
  for (const qv::com::InterfaceDesc* face : names.Faces()) {
    UINT count = 0;
    const qv::com::IndexedMember* members = qv::com::IndexedMembers(*face, &count);
    for (UINT m = 0; m < count; ++m) {
      const std::u16string name = members[m].member->name;
      SCOPED_TRACE(std::string(name.begin(), name.end()));
      std::u16string lower = name;
      std::u16string upper = name;
      std::u16string alternating = name;
      for (std::size_t i = 0; i < name.size(); ++i) {
        lower[i] = static_cast<char16_t>(name[i] >= u'A' && name[i] <= u'Z' ? name[i] + 32 : name[i]);
        upper[i] = static_cast<char16_t>(name[i] >= u'a' && name[i] <= u'z' ? name[i] - 32 : name[i]);
        if (i % 2) alternating[i] = swapped(name[i]);
      }
      for (const std::u16string& text :
           {name, lower, upper, alternating, name.substr(0, name.size() - 1), name + u"s", name + u"\u0131",
            u"x" + name}) {
        ExpectSameAsTheFaces(names, text);
      }
      for (std::size_t i = 0; i < name.size(); ++i) {
        // One unit in the other case, outside ASCII with an ASCII capital
        // (dotless i, long s), outside ASCII without one, another letter.
        for (const char16_t unit : {swapped(name[i]), char16_t{0x0131}, char16_t{0x017F}, char16_t{0x00E9},
                                    static_cast<char16_t>(name[i] == u'q' ? u'r' : u'q')}) {
          std::u16string text = name;
          text[i] = unit;
          ExpectSameAsTheFaces(names, text);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::testing
