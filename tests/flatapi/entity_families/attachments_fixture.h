#pragma once
// The lock, file and attachment exports' store: the entity families' one
// with attachments (CROS_REF). Test 7 "Login" carries "notes.txt" (301), test 8 "Logout"
// "log.txt" (302), and the folder Subject\Plans (3) "plan.txt" (303),
// which this object model's folders do not hand out (they have no
// attachment factory). Each is stored under its owner's prefix, the owner
// table and key ("TEST_7_notes.txt"), the name the flat API asks the
// repository for; the repository holds no file until a test puts one.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/flatapi/entity_families/entity_families_fixture.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/shared/temp_folder.h"

namespace qv::flatapi {

class AttachmentExports : public EntityFamilies {
 protected:
  void SetUp() override {
    EntityFamilies::SetUp();
    store_.AddTable(gateway::AttachmentSchema());
    store_.Insert(u"ALL_LISTS", 3,
                  {{u"AL_DESCRIPTION", u"Plans"}, {u"AL_FATHER_ID", u"2"}, {u"AL_ABSOLUTE_PATH", u"AAAAAAAAAA"},
                   {u"AL_VER_STAMP", u"1"}});
    const struct {
      long long id;
      const char16_t* reference;
      const char16_t* entity;
      const char16_t* key;
    } files[] = {{301, u"TEST_7_notes.txt", u"TEST", u"7"},
                 {302, u"TEST_8_log.txt", u"TEST", u"8"},
                 {303, u"ALL_LISTS_3_plan.txt", u"ALL_LISTS", u"3"}};
    for (const auto& f : files) {
      store_.Insert(u"CROS_REF", f.id,
                    {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"}, {u"CR_REFERENCE", f.reference},
                     {u"CR_ENTITY", f.entity}, {u"CR_KEY_1", f.key}, {u"CR_DESCRIPTION", u"Kept"}});
    }
    requests_.ServeAttachments(gateway_);
  }

  // The owners' attachment flags, which an added attachment sets.
  std::vector<customization::SectionRow> FieldRows() const override {
    std::vector<customization::SectionRow> rows = EntityFamilies::FieldRows();
    const customization::SectionRow flag = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_EDIT", u"N"}, {u"SF_IS_CANFILTER", u"N"}};
    rows.push_back(gateway::SampleFieldRow(u"TEST", u"TS_ATTACHMENT", u"Attachment", u"char", u"1", flag));
    rows.push_back(gateway::SampleFieldRow(u"TESTCYCL", u"TC_ATTACHMENT", u"Attachment", u"char", u"1", flag));
    return rows;
  }
  std::u16string FieldsDigest() const override { return u"f1e2a1-attach"; }

  // A file of the test's own folder, made now.
  std::string LocalFile(const std::string& name, const std::string& content) {
    const std::filesystem::path path = std::filesystem::path(local_.path()) / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  // A local path as the object model takes it: a drive and backslashes.
  static std::string Dos(const std::string& path) { return "C:" + qv::sys::ToServerPath(path); }
  // The requests an export could have made, in arrival order. The
  // session's own background traffic is left out: its keep-alive and the
  // customization sections its connect left to a worker reach the gateway
  // whenever their threads get to run, so counting them would make a count
  // of what an export asked depend on scheduling.
  std::vector<gateway::GatewayRequest> ExportRequestList() {
    std::vector<gateway::GatewayRequest> asked;
    for (gateway::GatewayRequest& request : gateway_.Log().Requests()) {
      const std::u16string function = request.Function();
      if (function != u"PingToServer" && function != u"GetProjectCustomizationData") asked.push_back(std::move(request));
    }
    return asked;
  }
  std::size_t ExportRequests() { return ExportRequestList().size(); }
  // The functions (or paths) of the requests an export could have made
  // after the first `from` of them, for a failure message.
  std::string RequestsSince(std::size_t from) {
    std::string names;
    const std::vector<gateway::GatewayRequest> requests = ExportRequestList();
    for (std::size_t i = from; i < requests.size(); ++i) {
      const std::u16string function = requests[i].Function();
      names += (names.empty() ? "" : ", ") +
               (function.empty() ? requests[i].method + " " + requests[i].path : qv::text::Utf16ToUtf8(function));
    }
    return names;
  }

  ::TempFolder local_;
};

}  // namespace qv::flatapi
