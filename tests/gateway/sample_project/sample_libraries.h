#pragma once
// The library tree of the sample project, kept as data: the tables of its
// folders, libraries and baselines, and of its comparisons and their
// nodes, in the sample's project store (the root folder 1, "Libraries",
// and nothing else at first), served through the simple-key requests, and
// their fields for the project's Fields section.
#include <string>
#include <utility>
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// A library table as the project store declares it and the simple-key
// requests serve it.
struct LibraryTable {
  const char16_t* name;
  const char16_t* key;
  std::vector<std::pair<std::u16string, ColumnType>> columns;  // besides the key
  const char16_t* parent;            // the column naming the parent row; empty: none
  const char16_t* parentType = u"";  // the column naming the kind of parent, where kinds differ
};

// The tables the libraries' own test project declares as the sample does:
// one declaration, so that a column the server gains reaches both.
const LibraryTable& LibraryFoldersTable();
const LibraryTable& BaselinesTable();
const LibraryTable& ContentDefinitionsTable();
const LibraryTable& ContentRootsTable();

// Declares LIBRARY_FOLDERS, LIBRARIES, BASELINES, RESOURCE_FOLDERS,
// RESOURCES, CONTENT_DEFINITIONS, CONTENT_ROOTS, COMPARISONS and
// COMPARISON_NODES in the store, with the root folders of the library and
// resource trees.
void AddSampleLibraryTables(ProjectStore& store);
// The tables as the simple-key requests serve them.
std::vector<SimpleKeyTable> SampleLibrarySimpleKeyTables();
// The LIBFOL_, LIB_, BL_, RFO_, RSC_, COD_ and CRT_ fields of the Fields section.
std::vector<customization::SectionRow> SampleLibraryFieldRows();

}  // namespace qv::gateway
