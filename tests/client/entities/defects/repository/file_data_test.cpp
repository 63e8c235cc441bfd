// The read-only tree of a server folder's files.
#include <gtest/gtest.h>

#include "client/core/files/local_files.h"
#include "client/entities/defects/repository/file_data.h"
#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"

namespace {

// The length comes from the BSTR itself, so a NUL inside the text does not cut it short; a null
// BSTR reads as empty text.
std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

std::u16string NameOf(IDispatch* item) {
  CComPtr<IFileData> data;
  item->QueryInterface(IID_IFileData, reinterpret_cast<void**>(&data));
  BSTR name = nullptr;
  data->get_Name(&name);
  std::u16string text = Text(name);
  SysFreeString(name);
  return text;
}

TEST(FileData, AFolderListsItsChildrenInOrderAndAFileHasNone) {
  auto folder = CFileData::Create(u"docs\\", 0, 0, true);
  CComPtr<IList> items;
  ASSERT_EQ(folder->get_Items(&items), S_OK);
  LONG count = -1;
  items->get_Count(&count);
  EXPECT_EQ(count, 0);

  auto first = CFileData::Create(u"b.txt", 12, 1600000000, false);
  auto second = CFileData::Create(u"a.txt", 7, 1600000000, false);
  ASSERT_EQ(folder->AddChild(static_cast<IFileData*>(first.get())), S_OK);
  ASSERT_EQ(folder->AddChild(static_cast<IFileData*>(second.get())), S_OK);
  EXPECT_EQ(folder->AddChild(nullptr), E_POINTER);
  // The list was fetched while the folder was empty and still counts both children now, so
  // get_Items hands out a live list and not a snapshot. The refused null child adds nothing to it.
  items->get_Count(&count);
  ASSERT_EQ(count, 2);
  VARIANT item;
  VariantInit(&item);
  // Items count from 1 and keep the order they were added in: b.txt stays before a.txt, unsorted.
  ASSERT_EQ(items->get_Item(1, &item), S_OK);
  EXPECT_EQ(NameOf(item.pdispVal), u"b.txt");
  VariantClear(&item);
  items->get_Item(2, &item);
  EXPECT_EQ(NameOf(item.pdispVal), u"a.txt");
  VariantClear(&item);

  SHORT type = -1;
  LONG size = -1;
  DATE date = 0;
  EXPECT_EQ(first->get_Type(&type), S_OK);
  EXPECT_EQ(type, 1);
  first->get_Size(&size);
  EXPECT_EQ(size, 12);
  first->get_ModifyDate(&date);
  EXPECT_EQ(date, NAuxiliary::TimeString2DATE(1600000000));
  folder->get_Type(&type);
  EXPECT_EQ(type, 0);

  CComPtr<IList> none;
  EXPECT_EQ(first->get_Items(&none), E_FAIL);
  EXPECT_FALSE(none);
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the error off the thread and passes its reference to the caller, who
  // releases it below.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(Text(description), u"CFileData::Items:The file 'b.txt' is not a folder");
  SysFreeString(description);
  info->Release();
  EXPECT_EQ(first->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(first->get_Items(nullptr), E_POINTER);
}

TEST(FileData, ASizeBeyondThirtyTwoBitsIsNotWrapped) {
  // 3 << 30 is 3221225472, more than the 2147483647 a LONG holds. Cut to 32 bits it would read as
  // -1073741824, so the size stops at 0x7FFFFFFF instead.
  auto big = CFileData::Create(u"big.bin", 3LL << 30, 0, false);
  LONG size = 0;
  big->get_Size(&size);
  EXPECT_EQ(size, 0x7FFFFFFF);
}

}  // namespace
