#pragma once
// The records subsystem as the tests install it: each call noted (the
// member with its texts, the entity, the automation object, the link), and
// the object it hands out (none: S_OK and nothing), or result when that is
// a failure.
#include <string>
#include <vector>

#include "client/framework/automation_wrappers/entity_records_service.h"

namespace qv::testing {

class FakeRecordsService : public IEntityRecordsService {
 public:
  struct Call {
    std::u16string text;
    CQvBaseField* entity = nullptr;
    IDispatch* wrapper = nullptr;
    const CRemApiLinkXPtr* link = nullptr;  // may be gone after the call
    bool withSession = false;               // the link had a user session
  };

  HRESULT NewHistory(const CBstr& table, const CBstr& keyText, const CRemApiLinkXPtr& link,
                     IDispatch** history) override {
    return Answer({u"NewHistory " + table.Str() + u" [" + keyText.Str() + u"]", nullptr, nullptr, &link}, history);
  }
  HRESULT AttachmentFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, LONG flags, const CBstr& filter,
                            IDispatch** factory) override {
    const std::string number = std::to_string(flags);
    return Answer({u"AttachmentFactory " + std::u16string(number.begin(), number.end()) + u" [" + filter.Str() + u"]",
                   &entity, nullptr, &link},
                  factory);
  }
  HRESULT HasAttachment(CQvBaseField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link,
                        VARIANT_BOOL* has) override {
    calls.push_back({u"HasAttachment", &entity, wrapper, &link, HasUserSession(link)});
    if (FAILED(result)) return result;
    *has = hasAttachment;
    return S_OK;
  }
  HRESULT AuditRecordFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** factory) override {
    return Answer({u"AuditRecordFactory", &entity, nullptr, &link}, factory);
  }
  HRESULT AuditPropertyFactory(CQvBaseField& entity, const CRemApiLinkXPtr& link, IDispatch** factory) override {
    return Answer({u"AuditPropertyFactory", &entity, nullptr, &link}, factory);
  }

  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const Call& call : calls) texts.push_back(call.text);
    return texts;
  }

  std::vector<Call> calls;
  IDispatch* handedOut = nullptr;
  VARIANT_BOOL hasAttachment = VARIANT_TRUE;
  HRESULT result = S_OK;

 private:
  HRESULT Answer(Call call, IDispatch** out) {
    call.withSession = HasUserSession(*call.link);
    calls.push_back(std::move(call));
    if (FAILED(result)) return result;
    if (handedOut) handedOut->AddRef();
    *out = handedOut;
    return S_OK;
  }
};

}  // namespace qv::testing
