#pragma once
// What the server answered at login (CLoginInfo) and, once a project is
// open, the project's session (CQvUserSession). Code that needs the user's
// texts asks whichever of the two it holds through ILoginInfo; the session
// forwards most questions to the login information it was made from.
//
// Neither object locks. Once published in a session's context they are
// not changed in place but replaced, so a reader holding one reads it
// unchanged (see remote_context.h); only the flags are set in place.
#include <map>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/types.h"

// User kind of a system user: such a user starts privileged.
inline constexpr LONG kSystemUserKind = 2;

class ILoginInfo {
 public:
  virtual const CBstr& UserName() = 0;
  virtual const CBstr& Password() = 0;
  virtual const CBstr& ServerUrl() = 0;
  virtual BYTE& PrivilegedFlag() = 0;
  virtual BYTE& SecondFlag() = 0;
  // Set only while an extended-storage server path is being set.
  virtual BYTE& ElevationFlag() = 0;
  virtual const CBstr& LoginSessionId() = 0;
  virtual const CBstr& LoginSessionKey() = 0;
  virtual const CBstr& EmptyText() = 0;
  virtual ~ILoginInfo() = default;
  virtual void Reset() = 0;
};

class CLoginInfo final : public ILoginInfo {
 public:
  // siteParams: a sequence of records with PARAM_NAME and PARAM_VALUE;
  // lastLogin: one record, used when DISPLAY_LAST_LOGIN_ATTEMPT is "Y".
  CLoginInfo(const CBstr& serverUrl, const CBstr& userName, const CBstr& password, const LONG& userKind,
             DATE serverTime, const CBstr& siteParams, const CBstr& loginSessionId, const CBstr& loginSessionKey,
             const CBstr& lastLogin);

  const CBstr& UserName() override { return userName_; }
  const CBstr& Password() override { return password_; }
  const CBstr& ServerUrl() override { return serverUrl_; }
  BYTE& PrivilegedFlag() override { return privileged_; }
  BYTE& SecondFlag() override { return second_; }
  BYTE& ElevationFlag() override { return elevation_; }
  const CBstr& LoginSessionId() override { return loginSessionId_; }
  const CBstr& LoginSessionKey() override { return loginSessionKey_; }
  const CBstr& EmptyText() override { return empty_; }
  void Reset() override;
  // After the user changed the password, so a later reconnect uses it.
  void SetPassword(const CBstr& password) { password_ = password; }

  // The value of the site parameter (any case); empty when absent.
  LONG GetParam(const CBstr& name, CBstr& value) const;
  bool FindParam(const CBstr& name, CBstr& value) const;
  // A new value list of every parameter name (upper case) as a text, in
  // order.
  HRESULT GetParamNames(IList** names) const;

  DATE ServerTime() const { return serverTime_; }
  DWORD CreationTick() const { return creationTick_; }
  LONG UserKind() const { return userKind_; }

 private:
  CBstr userName_;
  CBstr serverUrl_;
  BYTE privileged_ = 0;
  BYTE second_ = 0;
  CBstr password_;
  BYTE elevation_ = 0;
  CBstr loginSessionId_;
  CBstr loginSessionKey_;
  CBstr empty_;
  DATE serverTime_ = 0;
  DWORD creationTick_ = 0;
  LONG userKind_ = 0;
  struct ExactLess {
    bool operator()(const CBstr& a, const CBstr& b) const { return a.Str() < b.Str(); }
  };
  // Keys are upper case, compared exactly.
  std::map<CBstr, CBstr, ExactLess> params_;
};
