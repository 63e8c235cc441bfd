/*
 * Runs the export and import objects on real files, with tables passed as XML built and taken
 * apart through CXmlBasicSet. A table holds its names under Headers, ColumnNames as Col0 and on,
 * and its values under DataRows, Row0, Values as Value0 and on. Import takes two calls on one
 * object: GetColumnNames names the file and gives its header, then ImportData reads the rows of
 * that file for the names asked for. The object keeps the file between the two, so their order
 * matters. Failures come back as an HRESULT plus the thread's error description.
 */
#include <gtest/gtest.h>

#include "platform/files/path_conversion.h"

#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "client/core/csv/export_object.h"
#include "client/core/csv/import_object.h"
#include "client/core/xmlset/xml_basic_set.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/support/thread_error.h"

namespace {

std::string ExportedBytes(const std::filesystem::path& file) {
  // Read as binary so that the line breaks are compared as stored.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string Wide(const std::string& text) { return qv::text::Utf8ToUtf16(text); }

// Takes over the BSTR: the text is copied before it is freed, as the view points into it, and the
// caller must not use it again.
std::u16string Take(BSTR text) {
  std::u16string value(qv::BstrView(text));
  SysFreeString(text);
  return value;
}

// A BSTR for the length of one call.
struct Arg {
  explicit Arg(const std::u16string& text) : bstr(qv::AllocBstr(text)) {}
  ~Arg() { SysFreeString(bstr); }
  // Implicit, so a temporary can stand as the argument itself; it lives until the whole call
  // expression ends, and the BSTR with it.
  operator BSTR() const { return bstr; }  // NOLINT
  BSTR bstr;
};

// Numbers start at 0 in names, so the first column is Col0 and the first row Row0.
std::u16string Numbered(const char16_t* stem, std::size_t n) {
  return stem + Wide(std::to_string(n));
}

// A table document with the column names and the rows of values.
std::u16string Table(const std::vector<std::u16string>& names, const std::vector<std::vector<std::u16string>>& rows) {
  CXmlBasicSet columns(u"ColumnNames");
  for (std::size_t i = 0; i < names.size(); ++i) columns.SetItem(Numbered(u"Col", i), names[i]);
  CXmlBasicSet headers(u"Headers");
  headers.AppendSet(columns);
  CXmlBasicSet data(u"DataRows");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    CXmlBasicSet values(u"Values");
    // Each row takes its own width, so a table can hold rows shorter than its header.
    for (std::size_t j = 0; j < rows[r].size(); ++j) values.SetItem(Numbered(u"Value", j), rows[r][j]);
    CXmlBasicSet row(Numbered(u"Row", r));
    row.AppendSet(values);
    data.AppendSet(row);
  }
  // The outermost set is made without a name; Headers and DataRows are its two items.
  CXmlBasicSet table;
  table.AppendSet(headers);
  table.AppendSet(data);
  return table.GetXml().Str();
}

// The texts of stem0.. under the path of nested sets.
std::vector<std::u16string> Texts(const std::u16string& xml, const std::vector<std::u16string>& path,
                                  const char16_t* stem) {
  CXmlBasicSet set;
  set.Parse(xml);
  for (const std::u16string& name : path) {
    CXmlBasicSet inner;
    // A marker instead of an empty result, so a failed comparison shows which level was absent.
    if (!set.GetSubSet(name, inner)) return {u"<missing " + name + u">"};
    // The inner set becomes the current one, so the next name is looked up a level deeper:
    // DataRows, then Row0, then Values.
    set.Parse(inner.GetXml());
  }
  std::vector<std::u16string> texts;
  // Gives one entry for each item of the level, counting on numbers without gaps. The items may be
  // sets themselves, so the length of the result also serves to count rows.
  for (int i = 0; i < set.Count(); ++i) {
    CBstr text;
    set.GetItem(Numbered(stem, static_cast<std::size_t>(i)), text);
    texts.push_back(text.Str());
  }
  return texts;
}

class ExportImport : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running with empty pointers. The null first
  // argument means neither object is part of an outer one.
  void SetUp() override {
    ASSERT_EQ(CExport::CreateInstance(nullptr, IExport::kIid, reinterpret_cast<void**>(&export_)), S_OK);
    ASSERT_EQ(CImport::CreateInstance(nullptr, IImport::kIid, reinterpret_cast<void**>(&import_)), S_OK);
  }

  HRESULT Export(const std::u16string& xml, const std::u16string& file) {
    return export_->ExportData(Arg(xml), Arg(file));
  }
  HRESULT ColumnNames(const std::u16string& file, std::u16string& xml) {
    // Null to begin with, so that after a failed call there is still a defined value to free.
    BSTR out = nullptr;
    const HRESULT hr = import_->GetColumnNames(&out, Arg(file));
    xml = Take(out);
    return hr;
  }
  // The imported table for the column names asked for.
  std::u16string Import(const std::vector<std::u16string>& names) {
    BSTR out = nullptr;
    // The request is a table with column names and no rows. It holds no file name: that comes from
    // the last GetColumnNames on the same object.
    EXPECT_EQ(import_->ImportData(Arg(Table(names, {})), &out), S_OK);
    return Take(out);
  }
  // Counts the outermost items, so 0 means a table without even its Headers.
  static int Count(const std::u16string& xml) {
    CXmlBasicSet set;
    set.Parse(xml);
    return set.Count();
  }

  qv::testing::ScratchFolder folder_;
  CComPtr<IExport> export_;
  CComPtr<IImport> import_;
};

TEST_F(ExportImport, ExportWritesTheHeaderAndTheRowsWithTheEmptyMarker) {
  const std::u16string file = Wide((folder_ / "t.csv").string());
  // Both the three spaces and the empty text are written as the marker, while the row of one value
  // stays one value wide and is not filled up to the two columns.
  ASSERT_EQ(Export(Table({u"Name", u"Say \"hi\""}, {{u"a", u"   "}, {u"", u"x,y"}, {u"only one"}}), file), S_OK);
  EXPECT_EQ(ExportedBytes(folder_ / "t.csv"),
            "Version 1.0\r\n"
            "\"Name\",\"Say \"\"hi\"\"\"\r\n"
            "\"a\",\"[<EMPTY VALUE>]\"\r\n"
            "\"[<EMPTY VALUE>]\",\"x,y\"\r\n"
            "\"only one\"\r\n");
}

TEST_F(ExportImport, ImportReadsTheColumnsAskedForByName) {
  const std::u16string file = Wide((folder_ / "t.csv").string());
  // The three spaces of the first row's Size go into the file as the empty marker, so they come
  // back below as an empty text, not as spaces.
  ASSERT_EQ(Export(Table({u"Id", u"Name", u"Size"}, {{u"1", u"alpha", u"   "}, {u"2", u"b\"eta", u"20"}}), file),
            S_OK);

  std::u16string columnsXml;
  ASSERT_EQ(ColumnNames(file, columnsXml), S_OK);
  EXPECT_EQ(Texts(columnsXml, {u"Headers", u"ColumnNames"}, u"Col"),
            (std::vector<std::u16string>{u"Id", u"Name", u"Size"}));

  // In another order, and a name the file lacks: its values stay empty
  // instead of repeating the first column.
  const std::u16string table = Import({u"Size", u"Missing", u"Name"});
  CXmlBasicSet set;
  set.Parse(table);
  CBstr resource;
  // The imported table carries the name of the file it was read from, exactly as it was given to
  // GetColumnNames.
  EXPECT_TRUE(set.GetItem(u"ResourceID", resource));
  EXPECT_EQ(resource.Str(), file);
  EXPECT_EQ(Texts(table, {u"Headers", u"ColumnNames"}, u"Col"),
            (std::vector<std::u16string>{u"Size", u"Missing", u"Name"}));
  EXPECT_EQ(Texts(table, {u"DataRows"}, u"Row").size(), 2u);
  // Values follow the order asked for: Size is empty through the marker, Missing because the file
  // has no such column, and Name is alpha.
  EXPECT_EQ(Texts(table, {u"DataRows", u"Row0", u"Values"}, u"Value"),
            (std::vector<std::u16string>{u"", u"", u"alpha"}));
  EXPECT_EQ(Texts(table, {u"DataRows", u"Row1", u"Values"}, u"Value"),
            (std::vector<std::u16string>{u"20", u"", u"b\"eta"}));
}

TEST_F(ExportImport, ImportTakesRowsOfAnyWidthAndFilesWithoutAVersionLine) {
  std::string header;
  std::string row;
  for (int i = 0; i < 1500; ++i) {
    // The comma goes before each name but the first, giving "c0","c1" up to "c1499".
    header += (i ? ",\"c" : "\"c") + std::to_string(i) + "\"";
    row += (i ? ",\"v" : "\"v") + std::to_string(i) + "\"";
  }
  // The header is the very first line here, so it must be taken as column names and not as a
  // version.
  const auto path = folder_.Write("wide.csv", header + "\r\n" + row + "\r\n");
  std::u16string columnsXml;
  ASSERT_EQ(ColumnNames(Wide(path.string()), columnsXml), S_OK);
  // Asking for the last column and then the first shows that neither end of the 1500 is cut off
  // and that each name finds its own value.
  const std::u16string table = Import({u"c1499", u"c0"});
  EXPECT_EQ(Texts(table, {u"DataRows", u"Row0", u"Values"}, u"Value"),
            (std::vector<std::u16string>{u"v1499", u"v0"}));
}

TEST_F(ExportImport, FailuresBecomeProductErrors) {
  struct Case {
    const char* name;
    // These calls capture the fixture and local texts, which a plain function pointer could not
    // hold.
    std::function<HRESULT()> call;
    HRESULT hr;
    std::u16string description;
  };
  const std::u16string missing = Wide((folder_ / "no" / "such.csv").string());
  std::u16string ignored;
  // The product errors are 0x80040000 plus a code: 0x4005 is the 16389 of a file failure, and
  // 0x3EC is 1004 for XML that does not parse. The null pointer case gives the plain E_POINTER and
  // no description.
  const Case cases[] = {
      {"missing file", [&] { return ColumnNames(missing, ignored); }, static_cast<HRESULT>(0x80041BBC),
       u"The specified resource name doesn't exist."},
      {"unwritable file", [&] { return Export(Table({u"a"}, {}), missing); }, static_cast<HRESULT>(0x80044005),
       u"Cannot open file " + missing},
      {"full disk", [&] { return Export(Table({u"a"}, {}), u"/dev/full"); }, static_cast<HRESULT>(0x80044005),
       u"Failed to write to file. Reason : No space left on device"},
      {"bad export XML", [&] { return Export(u"<a>", Wide((folder_ / "x.csv").string())); },
       static_cast<HRESULT>(0x800403EC), u"XMLSet passed Xml not valid"},
      {"bad import XML",
       [&] {
         BSTR out = nullptr;
         const HRESULT hr = import_->ImportData(Arg(u"<a"), &out);
         // A failed import must leave no text behind that the caller would have to free.
         EXPECT_EQ(out, nullptr);
         return hr;
       },
       static_cast<HRESULT>(0x800403EC), u"XMLSet passed Xml not valid"},
      {"null out text", [&] { return import_->GetColumnNames(nullptr, Arg(u"x")); }, E_POINTER, u""},
  };
  for (const Case& c : cases) {
    (void)qv::testing::TakeThreadErrorDescription();
    // The description was taken just before, so what is found after the call is this case's own
    // and not left from the one above.
    EXPECT_EQ(c.call(), c.hr) << c.name;
    EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), c.description) << c.name;
  }
  // The bad XML is refused before the target file is created.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "x.csv"));
}

TEST_F(ExportImport, ImportWithoutAReadableFileGivesAnEmptyTable) {
  // No file has been named on this object yet; Import itself still expects S_OK, so this is an
  // empty success and not an error.
  EXPECT_EQ(Count(Import({u"a"})), 0);

  const auto path = folder_.Write("gone.csv", "\"a\"\r\n\"1\"\r\n");
  std::u16string columnsXml;
  ASSERT_EQ(ColumnNames(Wide(path.string()), columnsXml), S_OK);
  // Removed between the two calls: the empty table shows that ImportData opens the file anew and
  // does not use rows kept from GetColumnNames.
  std::filesystem::remove(path);
  EXPECT_EQ(Count(Import({u"a"})), 0);
}

// Resource ids are stored paths: they reach the file system in native form,
// the default one included, never as a file name full of backslashes.
TEST_F(ExportImport, ResourcePathsAreMadeNative) {
  const std::u16string stored = qv::sys::ToServerPath(Wide((folder_ / "s.csv").string()));
  // Without a backslash in the stored form the checks after it would pass even if no path were
  // converted.
  ASSERT_NE(stored.find(u'\\'), std::u16string::npos);
  ASSERT_EQ(Export(Table({u"a"}, {{u"1"}}), stored), S_OK);
  EXPECT_EQ(ExportedBytes(folder_ / "s.csv"), "Version 1.0\r\n\"a\"\r\n\"1\"\r\n");
  std::u16string columnsXml;
  ASSERT_EQ(ColumnNames(stored, columnsXml), S_OK);
  EXPECT_EQ(Texts(Import({u"a"}), {u"DataRows", u"Row0", u"Values"}, u"Value"), std::vector<std::u16string>{u"1"});

  // "D:\Temp\Exp.csv" is "/Temp/Exp.csv" here; a machine that has such a
  // folder would get the file written, which a test must not do.
  if (std::filesystem::exists("/Temp")) GTEST_SKIP() << "/Temp exists on this machine";
  const auto previous = std::filesystem::current_path();
  std::filesystem::create_directories(folder_ / "cwd");
  // A path left with backslashes would be a plain file name on this platform and land in the
  // current folder, so an empty one is made current to catch it.
  std::filesystem::current_path(folder_ / "cwd");
  (void)qv::testing::TakeThreadErrorDescription();
  // The empty file name makes the export use its default path.
  const HRESULT hr = Export(Table({u"a"}, {{u"1"}}), u"");
  // The current folder belongs to the whole process, so it is put back before the checks and
  // before the scratch folder goes.
  std::filesystem::current_path(previous);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80044005));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Cannot open file /Temp/Exp.csv");
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "cwd"));
}

TEST_F(ExportImport, ErrorInfoBelongsToTheirInterfaces) {
  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(export_->QueryInterface(ISupportErrorInfo::kIid, reinterpret_cast<void**>(&info)), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IExport::kIid), S_OK);
  // S_FALSE is a success code too, so the exact value is compared and not just success.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IImport::kIid), S_FALSE);
  // Emptied first, as the next query writes over the raw pointer and the export object's reference
  // would be lost.
  info.Release();
  ASSERT_EQ(import_->QueryInterface(ISupportErrorInfo::kIid, reinterpret_cast<void**>(&info)), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IImport::kIid), S_OK);
}

}  // namespace
