// The value list's second faces: search by value, bulk copy from an
// enumerator, the ids of the entities it holds and the total count.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/enum_variant.h"
#include "tests/client/support/fake_entity.h"
#include "tests/client/support/list_items.h"
#include "tests/client/core/variants/scalar_variants.h"

namespace {

using qv::testing::Long;
using qv::testing::Numbers;

using qv::testing::CFakeEntity;

// Owns what it holds, so table rows can carry texts and objects.
struct Value {
  // VariantClear in the destructor reads the type field, so it must be set even when no value
  // follows.
  Value() { VariantInit(&v); }
  // Not explicit, so a row can say Long(1) where a Value is wanted. VariantCopy duplicates a
  // string and adds a reference to an object, so the source stays with its owner.
  Value(const VARIANT& from) {  // NOLINT: rows are written as plain values
    VariantInit(&v);
    VariantCopy(&v, &from);
  }
  Value(const Value& other) : Value(other.v) {}
  Value& operator=(const Value& other) {
    // Without this check, assigning a value to itself would clear it before it is copied.
    if (this != &other) {
      VariantClear(&v);
      VariantCopy(&v, &other.v);
    }
    return *this;
  }
  ~Value() { VariantClear(&v); }
  VARIANT v;
};

Value TextValue(std::u16string_view text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = qv::AllocBstr(text);
  Value value(v);
  // The Value has made its own copy of the string, so the one allocated here has to be freed.
  VariantClear(&v);
  return value;
}

Value ShortValue(SHORT number) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = number;
  return Value(v);
}

Value RealValue(double number) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = number;
  return Value(v);
}

// The object is only borrowed until Value's copy adds a reference. The pointer members of a
// VARIANT share their storage, so setting punkVal serves VT_DISPATCH as well as VT_UNKNOWN.
Value ObjectValue(IUnknown* object, VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.punkVal = object;
  return Value(v);
}

// The list's own members, with a reference that keeps it alive.
struct ListRef {
  CComPtr<IList> keep;
  // Points at the object that keep holds and is valid only as long as keep is. It gives access to
  // members that IList does not offer, such as SetTotalCount.
  CVariantList* list = nullptr;
  CVariantList* operator->() const { return list; }
  CVariantList* get() const { return list; }
};

template <class List = CVariantList>
ListRef NewList(const std::vector<Value>& items) {
  CComObject<List>* object = nullptr;
  // EXPECT is used because ASSERT returns without a value, which a function with a result does not
  // allow.
  EXPECT_EQ(CComObject<List>::CreateInstance(&object), S_OK);
  // The object goes under a counted pointer before any item is added. List has to derive from
  // CVariantList, since its address is stored as one.
  ListRef list{CComPtr<IList>(static_cast<IList*>(object)), object};
  for (const Value& item : items) EXPECT_EQ(list->Add(item.v), S_OK);
  return list;
}

// Both ends are included: Longs(1, 3) gives 1, 2 and 3.
std::vector<Value> Longs(LONG from, LONG to) {
  std::vector<Value> values;
  for (LONG i = from; i <= to; ++i) values.emplace_back(Long(i));
  return values;
}

TEST(VariantListSearch, FindsTheFirstEqualValue) {
  CComPtr<IDispatch> entity = CFakeEntity::Make(7);
  // A second object with the same ID tells a search by identity from a search by ID.
  CComPtr<IDispatch> other = CFakeEntity::Make(7);
  // The same object through another of its faces.
  CComPtr<IUnknown> entityAsBase;
  // The pointer to another interface of one object can have a different address, so comparing raw
  // pointers would miss the match. COM promises one address only when IUnknown itself is asked
  // for.
  ASSERT_EQ(entity->QueryInterface(IID_IBaseField, reinterpret_cast<void**>(&entityAsBase)), S_OK);
  LONG target = 2;
  VARIANT byRef;
  VariantInit(&byRef);
  // Copying a by-reference VARIANT copies the address, not the number, so target has to outlive
  // the table.
  byRef.vt = VT_I4 | VT_BYREF;
  byRef.plVal = &target;

  // Positions count from 1, and -1 means that no item is equal. Numbers are compared by value
  // across their types, so a short 300 finds a long 300 and 4.0 finds 4, but a number does not
  // find its own text.
  struct Case {
    const char* name;
    std::vector<Value> items;
    Value wanted;
    LONG position;
  } cases[] = {
      {"absent", {Long(1), Long(2)}, Long(3), -1},
      {"in an empty list", {}, Long(1), -1},
      {"the first of two equal", {Long(5), Long(5)}, Long(5), 1},
      {"a short number for a long one", {Long(1), Long(300)}, ShortValue(300), 2},
      {"a whole real for a long", {Long(4)}, RealValue(4.0), 1},
      {"a fraction for a long", {Long(4)}, RealValue(4.5), -1},
      {"a negative for a large unsigned", {Long(-1)}, Value([] {
         // 0xFFFFFFFF has the same 32 bits as the long -1 but stands for 4294967295, so comparing
         // bits would give a false match.
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_UI4;
         v.ulVal = 0xFFFFFFFF;
         return v;
       }()),
       -1},
      {"a number for its text", {TextValue(u"1")}, Long(1), -1},
      {"a text by its characters", {TextValue(u"abc"), TextValue(u"ABC")}, TextValue(u"ABC"), 2},
      {"an empty text", {TextValue(u"x"), TextValue(u"")}, TextValue(u""), 2},
      {"a value passed by reference", {Long(1), Long(2)}, Value(byRef), 2},
      {"the same object through another face", {Long(1), ObjectValue(entity.get(), VT_DISPATCH)},
       ObjectValue(entityAsBase.get(), VT_UNKNOWN), 2},
      {"another object with the same id", {ObjectValue(entity.get(), VT_DISPATCH)}, ObjectValue(other.get(), VT_DISPATCH), -1},
      {"empty", {Long(0), Value()}, Value(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListRef list = NewList(c.items);
    // 0 is neither a position nor the mark for absent, so a call that writes nothing is noticed.
    LONG position = 0;
    EXPECT_EQ(list->IndexOfItem(c.wanted.v, &position), S_OK);
    EXPECT_EQ(position, c.position);
  }
  EXPECT_EQ(NewList({})->IndexOfItem(Long(1), nullptr), E_POINTER);
}

// The replace of an item found by what it is held as: the first match is
// replaced where it is; an object matches only as the very object held.
TEST(VariantListSearch, FindAndReplaceReplacesTheFirstItemHeldAsTheValueWhereItIs) {
  CComPtr<IDispatch> entity = CFakeEntity::Make(7);
  CComPtr<IDispatch> other = CFakeEntity::Make(7);

  // The result is S_OK after a replacement and S_FALSE when nothing matched, which leaves the list
  // as it was.
  struct Case {
    const char* name;
    std::vector<Value> items;
    Value wanted;
    HRESULT result;
    std::vector<LONG> after;  // -999: the object
  } cases[] = {
      {"a key", Longs(1, 3), Long(2), S_OK, {1, 9, 3}},
      {"the first of two equal", {Long(5), Long(5)}, Long(5), S_OK, {9, 5}},
      {"a short number for a long one", Longs(1, 2), ShortValue(2), S_OK, {1, 9}},
      {"absent", Longs(1, 2), Long(3), S_FALSE, {1, 2}},
      {"in an empty list", {}, Long(1), S_FALSE, {}},
      {"the object held", {Long(1), ObjectValue(entity.get(), VT_DISPATCH)}, ObjectValue(entity.get(), VT_DISPATCH),
       S_OK, {1, 9}},
      {"another object with the same id", {ObjectValue(entity.get(), VT_DISPATCH)},
       ObjectValue(other.get(), VT_DISPATCH), S_FALSE, {-999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListRef list = NewList(c.items);
    // The new value is 9, so a 9 in the expected numbers marks the place that was replaced: 5, 5
    // becomes 9, 5.
    EXPECT_EQ(list->FindAndReplaceItem(c.wanted.v, Long(9)), c.result);
    EXPECT_EQ(Numbers(list.keep.get()), c.after);
  }
}

// An enumerator over given values that records what it was asked for.
class Source : public CComObjectRootEx<CComMultiThreadModel>, public IEnumVARIANT {
 public:
  QV_INTERFACE_MAP_BEGIN(Source)
    QV_INTERFACE(IEnumVARIANT)
  QV_INTERFACE_MAP_END()

  static CComPtr<IEnumVARIANT> Make(std::vector<Value> values, std::vector<ULONG>* asked, bool dryIsSuccess = false) {
    CComObject<Source>* object = nullptr;
    CComObject<Source>::CreateInstance(&object);
    object->values_ = std::move(values);
    // Only the address is kept, so the caller's vector has to outlive the source.
    object->asked_ = asked;
    object->dryIsSuccess_ = dryIsSuccess;
    CComPtr<IEnumVARIANT> source;
    // QueryInterface adds the reference that is handed to the caller; the raw pointer holds none.
    object->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&source));
    return source;
  }

  // Hands out up to celt values and goes on from there in the next call. S_OK means that all were
  // delivered and S_FALSE that there were fewer. With dryIsSuccess_ a short answer says S_OK too,
  // so that only the fetched count shows the end.
  HRESULT Next(ULONG celt, VARIANT* items, ULONG* fetched) override {
    if (asked_) asked_->push_back(celt);
    // Guards the test against a copy that keeps asking a dry source.
    if (++calls_ > 1000) return E_FAIL;
    // VariantCopy clears its target before it writes, so the caller has to pass in initialised
    // VARIANTs.
    ULONG n = 0;
    while (n < celt && next_ < values_.size()) VariantCopy(&items[n++], &values_[next_++].v);
    *fetched = n;
    return n == celt || dryIsSuccess_ ? S_OK : S_FALSE;
  }
  // Skip, Reset and Clone are refused, so a copy has to manage with Next alone and read the source
  // once from front to back.
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

 private:
  std::vector<Value> values_;
  std::size_t next_ = 0;
  std::vector<ULONG>* asked_ = nullptr;
  bool dryIsSuccess_ = false;
  int calls_ = 0;
};

// Expected numbers with both ends included; the result is empty when from is greater than to.
std::vector<LONG> Range(LONG from, LONG to) {
  std::vector<LONG> values;
  for (LONG i = from; i <= to; ++i) values.push_back(i);
  return values;
}

TEST(VariantListCopy, TakesTheCountInBatchesAndStopsWhenTheSourceRunsDry) {
  // asked lists the size of each request. One request is for 100 items at most and never for more
  // than are still wanted, so 250 items are asked for as 100, 100 and 50. A request that brings
  // back fewer than it wanted is the last one: of 150 wanted, a source with three items is asked
  // for 100 just once, even if it reports success. A count of 0 asks for nothing.
  struct Case {
    const char* name;
    std::vector<Value> source;
    LONG count;
    bool dryIsSuccess;
    std::vector<LONG> after;
    std::vector<ULONG> asked;
  } cases[] = {
      {"all of a short source", Longs(1, 3), 3, false, {1, 2, 3}, {3}},
      {"the first items only", Longs(1, 5), 2, false, {1, 2}, {2}},
      {"nothing: the list is emptied", Longs(1, 5), 0, false, {}, {}},
      {"more than the source holds", Longs(1, 3), 10, false, {1, 2, 3}, {10}},
      {"a source that reports success when dry", Longs(1, 3), 150, true, {1, 2, 3}, {100}},
      {"several batches", Longs(1, 250), 250, false, Range(1, 250), {100, 100, 50}},
      {"a count far beyond the source", Longs(1, 2), 0x7FFFFFFF, false, {1, 2}, {100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list starts with other items, so anything left over from before the copy would show in
    // the result.
    ListRef list = NewList({Long(-5), Long(-6)});
    std::vector<ULONG> asked;
    EXPECT_EQ(list->CopyFrom(Source::Make(c.source, &asked, c.dryIsSuccess).get(), c.count), S_OK);
    EXPECT_EQ(Numbers(list.get()), c.after);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(VariantListCopy, RefusesAMissingSourceOrANegativeCountAndChangesNothing) {
  ListRef list = NewList({Long(1)});
  EXPECT_EQ(list->CopyFrom(nullptr, 1), E_POINTER);
  std::vector<ULONG> asked;
  // The request list stays empty, which shows that the count is checked before the source is
  // touched or the list is emptied.
  EXPECT_EQ(list->CopyFrom(Source::Make(Longs(7, 8), &asked).get(), -1), E_INVALIDARG);
  EXPECT_EQ(Numbers(list.get()), std::vector<LONG>{1});
  EXPECT_TRUE(asked.empty());
}

TEST(VariantListCopy, CopiesFromAnotherListsEnumerator) {
  ListRef from = NewList({TextValue(u"a"), Long(2)});
  CComPtr<IUnknown> unknown;
  // The enumerator comes back as a plain IUnknown, so the interface that CopyFrom takes has to be
  // asked for separately.
  ASSERT_EQ(from->get__NewEnum(&unknown), S_OK);
  CComPtr<IEnumVARIANT> walker;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walker)), S_OK);
  ListRef to = NewList({});
  ASSERT_EQ(to->CopyFrom(walker.get(), 2), S_OK);
  LONG position = 0;
  // One of the items is a text, so the order is checked by searching for each value instead of
  // comparing numbers.
  EXPECT_EQ(to->IndexOfItem(TextValue(u"a").v, &position), S_OK);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(to->IndexOfItem(Long(2), &position), S_OK);
  EXPECT_EQ(position, 2);
}

// A list that holds numbers only, as lists of one kind of item narrow the
// value list.
class CNumberList : public CVariantList {
 public:
  // The base class calls this before it takes an item, whether through Add, Insert, put_Item or
  // CopyFrom, so a narrower list needs no other override.
  bool IsValidItem(const VARIANT& item) override { return item.vt == VT_I4; }
};

TEST(VariantListCopy, ARefusedItemIsRefusedEverywhereAndKeepsWhatCameBefore) {
  ListRef list = NewList<CNumberList>({});
    const Value text = TextValue(u"x");
  EXPECT_EQ(list->Add(text.v), E_INVALIDARG);
  ASSERT_EQ(list->Add(Long(1)), S_OK);
  EXPECT_EQ(list->Insert(1, text.v), E_INVALIDARG);
  EXPECT_EQ(list->put_Item(1, text.v), E_INVALIDARG);
  EXPECT_EQ(Numbers(list.get()), std::vector<LONG>{1});

  std::vector<Value> source = Longs(1, 150);
  // Index 120 is the 121st item. The first batch of 100 and 20 items of the second are taken
  // before the text is refused, and they stay: a failed copy is not rolled back, and the earlier
  // content is gone.
  source[120] = text;
  std::vector<ULONG> asked;
  EXPECT_EQ(list->CopyFrom(Source::Make(source, &asked).get(), 150), E_INVALIDARG);
  EXPECT_EQ(Numbers(list.get()), Range(1, 120));
}

TEST(VariantListIds, ListsTheIdsOfTheEntitiesItHolds) {
  CComPtr<IDispatch> first = CFakeEntity::Make(11);
  // This entity's ID is a text. The temporary that holds it is gone after this statement, so the
  // entity needs its own copy.
  CComPtr<IDispatch> second = CFakeEntity::Make(TextValue(u"REQ-2").v);
  CComPtr<IList> plain;
  ASSERT_EQ(CVariantList::CreateList(&plain), S_OK);
  // Support is answered by the first item: with an entity in front it is true whatever follows,
  // and with a number in front it is false. GetIdList does not depend on that answer. It passes
  // over items that are no entities and keeps the order of the rest, so 5 followed by an entity
  // still gives the one ID 11.
  struct Case {
    const char* name;
    std::vector<Value> items;
    VARIANT_BOOL supported;
    std::vector<Value> ids;
  } cases[] = {
      {"empty", {}, VARIANT_FALSE, {}},
      {"numbers", {Long(1), Long(2)}, VARIANT_FALSE, {}},
      {"an object that is no entity", {ObjectValue(plain.get(), VT_DISPATCH)}, VARIANT_FALSE, {}},
      {"entities", {ObjectValue(first.get(), VT_DISPATCH), ObjectValue(second.get(), VT_UNKNOWN)}, VARIANT_TRUE,
       {Long(11), TextValue(u"REQ-2")}},
      {"entities among other items", {ObjectValue(first.get(), VT_DISPATCH), Long(5), ObjectValue(second.get(), VT_DISPATCH)},
       VARIANT_TRUE, {Long(11), TextValue(u"REQ-2")}},
      {"an entity after other items", {Long(5), ObjectValue(first.get(), VT_DISPATCH)}, VARIANT_FALSE, {Long(11)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListRef list = NewList(c.items);
    // 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0, so an output that is
    // not written shows up.
    VARIANT_BOOL supported = 7;
    EXPECT_EQ(list->IsIdListSupported(&supported), S_OK);
    EXPECT_EQ(supported, c.supported);
    CComPtr<IList> ids;
    ASSERT_EQ(list->GetIdList(&ids), S_OK);
    LONG count = -1;
    ASSERT_EQ(ids->get_Count(&count), S_OK);
    ASSERT_EQ(count, static_cast<LONG>(c.ids.size()));
    for (LONG i = 1; i <= count; ++i) {
      VARIANT id;
      ASSERT_EQ(ids->get_Item(i, &id), S_OK);
      LONG position = 0;
      // The ID goes into a list of its own, so the list's search serves as the comparison of two
      // VARIANTs; position 1 means they are equal. Both numbers and texts can be checked this way.
      EXPECT_EQ(NewList({Value(id)})->IndexOfItem(c.ids[static_cast<std::size_t>(i) - 1].v, &position), S_OK);
      EXPECT_EQ(position, 1) << "id " << i;
      // get_Item gives out a value that the caller has to clear; the Value above holds a copy of
      // its own.
      VariantClear(&id);
    }
  }
  ListRef list = NewList({});
  EXPECT_EQ(list->IsIdListSupported(nullptr), E_POINTER);
  EXPECT_EQ(list->GetIdList(nullptr), E_POINTER);
}

TEST(VariantListIds, TheTotalCountIsTheServersOrElseTheItemsHeld) {
  CComPtr<IDispatch> entity = CFakeEntity::Make(1);
  // Two items but only one entity, so the list's own count and that of its ID list differ: 2 and
  // 1.
  ListRef list = NewList({ObjectValue(entity.get(), VT_DISPATCH), Long(2)});
  LONG total = 0;
  EXPECT_EQ(list->get_TotalCount(&total), S_OK);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(list->get_TotalCount(nullptr), E_POINTER);

  CComPtr<IList> ids;
  ASSERT_EQ(list->GetIdList(&ids), S_OK);
  CComPtr<ISupportTotalCount> idsTotal;
  ASSERT_EQ(ids->QueryInterface(IID_ISupportTotalCount, reinterpret_cast<void**>(&idsTotal)), S_OK);
  EXPECT_EQ(idsTotal->get_TotalCount(&total), S_OK);
  EXPECT_EQ(total, 1) << "without a server's count the id list counts its own items";

  // A count set from outside takes the place of the number of items held, so the two no longer
  // have to agree: 500 is reported for two items.
  list->SetTotalCount(500);
  EXPECT_EQ(list->get_TotalCount(&total), S_OK);
  EXPECT_EQ(total, 500);
  // The next call writes a new pointer into ids, so the old reference is given up first. The ID
  // list is made anew after the count was set, and it has to carry the 500 on although it holds
  // one ID.
  ids = nullptr;
  ASSERT_EQ(list->GetIdList(&ids), S_OK);
  idsTotal = nullptr;
  ASSERT_EQ(ids->QueryInterface(IID_ISupportTotalCount, reinterpret_cast<void**>(&idsTotal)), S_OK);
  EXPECT_EQ(idsTotal->get_TotalCount(&total), S_OK);
  EXPECT_EQ(total, 500);
}

TEST(VariantListFaces, EveryFaceIsTheSameList) {
  CComPtr<IList> list;
  ASSERT_EQ(CVariantList::CreateList(&list), S_OK);
  CComPtr<IList2> second;
  CComPtr<_IListEx> ex;
  CComPtr<ISupportTotalCount> total;
  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(list->QueryInterface(IID_IList2, reinterpret_cast<void**>(&second)), S_OK);
  ASSERT_EQ(list->QueryInterface(IID__IListEx, reinterpret_cast<void**>(&ex)), S_OK);
  ASSERT_EQ(list->QueryInterface(IID_ISupportTotalCount, reinterpret_cast<void**>(&total)), S_OK);
  ASSERT_EQ(list->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IList), S_OK);
  // The item is added through one interface and then looked for through two others, which works
  // only if all of them lead to the same stored items.
  ASSERT_EQ(list->Add(Long(3)), S_OK);
  LONG position = 0;
  EXPECT_EQ(second->IndexOfItem(Long(3), &position), S_OK);
  EXPECT_EQ(position, 1);
  LONG count = 0;
  EXPECT_EQ(total->get_TotalCount(&count), S_OK);
  EXPECT_EQ(count, 1);
}

// An object that reads the list it was held by when it goes away, as an
// entity's clean-up may.
class CallsBack : public CComObjectRootEx<CComMultiThreadModel>, public IUnknown {
 public:
  QV_INTERFACE_MAP_BEGIN(CallsBack)
    QV_INTERFACE(IUnknown)
  QV_INTERFACE_MAP_END()
  ~CallsBack() {
    // The -1 remains if the list does not answer, and the test takes -1 as a sign that the call
    // back failed or never came.
    LONG count = -1;
    list->get_Count(&count);
    *seen = count;
  }
  // A plain pointer on purpose of ownership: the list holds this object, so a counted reference
  // back would keep both alive for ever. The list must therefore still exist when this object is
  // destroyed.
  CVariantList* list = nullptr;
  LONG* seen = nullptr;
};

TEST(VariantListFaces, AnItemReleasedByTheListMayCallBackIntoIt) {
  // Four ways to make the list let go of its first item. In each of them the item's destructor
  // calls get_Count in the middle of the operation, so the list has to be in a usable state, and
  // free to be called, at the moment it releases an item.
  const std::function<HRESULT(CVariantList*)> removals[] = {
      [](CVariantList* l) { return l->Remove(1); },
      [](CVariantList* l) { return l->put_Item(1, Long(9)); },
      [](CVariantList* l) { return l->Clear(); },
      [](CVariantList* l) {
        std::vector<ULONG> asked;
        return l->CopyFrom(Source::Make(Longs(1, 2), &asked).get(), 2);
      },
  };
  for (const auto& remove : removals) {
    ListRef list = NewList({});
    LONG seen = -1;
    {
      CComObject<CallsBack>* object = nullptr;
      ASSERT_EQ(CComObject<CallsBack>::CreateInstance(&object), S_OK);
      object->list = list.get();
      object->seen = &seen;
      // Holds the object until the list has its own reference. At the end of this block the list
      // is the only holder, so the removal below destroys the object at once; with keep still
      // alive, seen would stay -1.
      CComPtr<IUnknown> keep(static_cast<IUnknown*>(object));
      ASSERT_EQ(list->Add(ObjectValue(keep.get(), VT_UNKNOWN).v), S_OK);
    }
    EXPECT_EQ(remove(list.get()), S_OK);
    EXPECT_NE(seen, -1) << "the item was released and read the list";
  }
}

}  // namespace
