#pragma once
// The tests of the sample project: the test plan's tree (Subject, 2,
// holding Account, 3, and Catalog, 4; Account holds Payments, 5, which
// holds Refunds, 6; 3 holds the manual tests Sign in and Sign out, 4 the
// flow Search) and the test lab's root folder (0), kept beside the
// defects.
#include <string>
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

struct SampleTest {
  long long id;
  long long folder;     // TS_SUBJECT
  std::u16string name;  // TS_NAME
  std::u16string type;  // TS_TYPE
};

// The rows, in id order.
const std::vector<SampleTest>& SampleTests();
// Declares TEST, ALL_LISTS and CYCL_FOLD in the store and puts the rows
// in; declares the tests' design steps, parameters and the values given
// them, and the asset relations, empty.
void SeedSampleTests(ProjectStore& store);
// Declares the project's field table SYSTEM_FIELD, which the dialogs read
// by statements, with the tests' category fields: the subject the one
// active category, the six user categories inactive.
void SeedSampleCategoryFields(ProjectStore& store);
// The Fields rows of the folder tables' columns.
std::vector<customization::SectionRow> SampleFolderFieldRows();
// The Fields rows the attachment dialog needs: the attachments' size and
// date, which its list shows, and the owner's attachment flag, which an
// added attachment sets.
std::vector<customization::SectionRow> SampleAttachmentFieldRows();

}  // namespace qv::gateway
