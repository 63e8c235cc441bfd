#pragma once
// Local folders of tests: the folders the host was given for tests
// (TestPathCache), the virtual-user sub-folder of load tests, and the
// ages of GUI files the host was handed (GuiFileAges).
//
// Local folders are this machine's paths: a folder ending in "/" or
// "\\" keeps its separator, and a new part is added with the separator
// the folder already uses ("/" when it holds none).
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// Stores or replaces test = folder, when TestPathCache exists.
void RememberTestPath(long test, std::string_view folder);
// The stored folder, or empty.
std::string CachedTestPath(long test);
// The test of the entry stored first whose folder is `folder` (any case), -1.
long TestIdFromCachedPath(std::string_view folder);

// Load tests ("KOLV-XP-TEST", any case) only: folder := folder + "vuser" +
// the test's ID, which must exist, else raises a general exception with
// the message for the host. Other tests leave the folder alone.
void VUserFolder(const Variant& test, std::string& folder);
// Load tests only: one trailing separator removed, then the first
// "vuser" + ID taken out of the text.
void StripVUserFolder(const Variant& test, std::string& folder);

// Nothing when `names` holds "*". With names (comma-separated): each file
// of the folder that exists is stored (lower-cased path = age) when its age
// changed. Without: the cache emptied and every "*.gui" file of the folder
// stored. Failures are swallowed.
void RememberGuiFileAges(std::string_view folder, std::string_view names);

// The file age as stored: the last write time in seconds since 1970.
std::string FileAgeText(const std::string& path);

}  // namespace qv::flatapi
