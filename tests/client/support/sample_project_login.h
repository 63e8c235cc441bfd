#pragma once
// A new connection bound to the gateway, its sample account logged in and
// the sample project open.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "client/core/connection/connection.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace qv::testing {

// For SetUp, under ASSERT_NO_FATAL_FAILURE; object is the connection's own
// object, whose link factories and entity servers are bound with.
inline void OpenSampleProject(const gateway::Gateway& at, CComPtr<IQvConnection13>& connection,
                              CQvConnection*& object) {
  CComObject<CQvConnection>* made = nullptr;
  ASSERT_EQ(CComObject<CQvConnection>::CreateInstance(&made), S_OK);
  connection = CComPtr<IQvConnection13>(made);
  object = made;
  const auto call = [](std::u16string_view a, std::u16string_view b, auto member) {
    BSTR x = qv::AllocBstr(a);
    BSTR y = qv::AllocBstr(b);
    const HRESULT hr = member(x, y);
    SysFreeString(x);
    SysFreeString(y);
    return hr;
  };
  BSTR url = qv::AllocBstr(qv::text::Utf8ToUtf16(at.BaseUrl()));
  const HRESULT bound = connection->InitConnectionEx(url);
  SysFreeString(url);
  ASSERT_EQ(bound, S_OK);
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  ASSERT_EQ(call(account.user, account.password, [&](BSTR u, BSTR p) { return connection->Login(u, p); }), S_OK);
  ASSERT_EQ(call(gateway::SampleProject::kDomain, gateway::SampleProject::kProject,
                 [&](BSTR d, BSTR p) { return connection->Connect(d, p); }),
            S_OK);
}

}  // namespace qv::testing
