#pragma once
// TQvConnection: a non-visual component that wraps one object-model
// connection for a form or a workflow action list. It opens a project from
// its design properties, tells whether the project keeps versions, turns
// the connection's progress notifications into its own events, and tells
// the data providers registered with it about every change of state.
//
// The object model is called through its dual interfaces here, not by
// name. The component is also the event sink of the connection's progress
// events (_DIProgressEvents): its IDispatch answers Invoke for ids 1, 2
// and 4.
//
// The component belongs to the thread of the form that owns it; the object
// model may raise progress events from its own threads, so the handlers
// must not assume the form's thread (the destroying flag is atomic).
//
// The passwords (Password, DomainPassword) are held only in the user's
// protected form and registered with the log masker while held; they are
// not streamed with the form and have no reader of their clear text.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/idl/connection.h"
#include "flatapi/state/protected_secret.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

class TQvConnectionListener;

// The published properties of a component as a form stream keeps them:
// names and texts in order. Booleans are "True" or "False".
using TComponentStream = std::vector<std::pair<std::string, std::string>>;

class TQvConnection : public IDispatch {
 public:
  using NotifyEvent = std::function<void(TQvConnection& sender)>;
  using DataAvailableEvent = std::function<void(TQvConnection& sender, long errorCode)>;
  using ProgressEvent = std::function<void(TQvConnection& sender, long current, long total, const std::string& message)>;
  using MessageEvent = std::function<void(TQvConnection& sender, const std::string& message)>;

  // Version-control states.
  static constexpr int kVcsNotRead = 0;
  static constexpr int kVcsOff = 1;
  static constexpr int kVcsOn = 2;

  TQvConnection();
  virtual ~TQvConnection();
  TQvConnection(const TQvConnection&) = delete;
  TQvConnection& operator=(const TQvConnection&) = delete;

  // IUnknown: the component's life is its owner's; references taken by
  // the connection point do not keep it.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // IDispatch: the progress events' sink.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;

  // Design properties. A change of the four connection texts (compared
  // with case) closes an open project; the domain texts are only stored.
  const std::string& ServerName() const { return serverName_; }
  void SetServerName(std::string_view value);
  const std::string& DBName() const { return dbName_; }
  void SetDBName(std::string_view value);
  const std::string& UserName() const { return userName_; }
  void SetUserName(std::string_view value);
  bool HasPassword() const { return !password_.Empty(); }
  void SetPassword(std::string_view value);
  const std::string& DomainName() const { return domainName_; }
  void SetDomainName(std::string_view value) { domainName_ = value; }
  bool HasDomainPassword() const { return !domainPassword_.Empty(); }
  void SetDomainPassword(std::string_view value);

  // Whether the project is open; writing true connects, false disconnects.
  // While the component is read from a stream the value is only kept.
  bool Connected() const { return projectOpen_; }
  void SetConnected(bool value);

  bool VCSEnabled() const { return vcsState_ == kVcsOn; }
  int VcsState() const { return vcsState_; }
  const std::string& VCSSupportedTypes() const { return vcsSupportedTypes_; }
  const std::string& TextCompareApp() const { return textCompareApp_; }
  bool Attached() const { return attached_; }

  // Opens the project from the design properties; the object model's error
  // raises AutomationError and the project stays closed. Nothing when the
  // connection came from outside.
  void Connect();
  void Disconnect();

  // The wrapped connection (a new reference), or null.
  CComPtr<IQvConnection> GetConnection() const { return connection_; }
  // Takes a connection object from outside (null allowed) and follows its
  // state; from then on Connect, Disconnect and the texts do nothing.
  void AttachConnection(IQvConnection* connection);

  // Providers are not owned; they are told of every change of state, and
  // that the component goes.
  void AddProvider(TQvConnectionListener* provider);
  void RemoveProvider(TQvConnectionListener* provider);

  // The form stream. Writing leaves the passwords out. Reading applies the
  // properties as loading does: Connected is applied when all are read.
  TComponentStream WriteProperties() const;
  void ReadProperties(const TComponentStream& stream);
  // Loading: what a form does around reading its components.
  void BeginLoading() { loading_ = true; }
  virtual void Loaded();
  bool Loading() const { return loading_; }

  // The connection-point cookie of the sink (0: not advised).
  DWORD SinkCookie() const { return sinkCookie_; }

  NotifyEvent OnConnect;
  NotifyEvent OnConnected;
  NotifyEvent OnDisconnected;
  DataAvailableEvent OnDataAvailable;
  ProgressEvent OnProgress;
  MessageEvent OnMessage;

 private:
  // Closes an open project before a connection text changes.
  void ChangeText(std::string& field, std::string_view value);
  void NotifyProviders();
  void TellProviders(void (TQvConnectionListener::*call)(TQvConnection&));
  void ReadVcsSettings();
  void Advise();
  void Unadvise();
  void CreateConnection();
  void Fire(const NotifyEvent& event);

  CComPtr<IQvConnection> connection_;
  std::string serverName_;
  std::string dbName_;
  std::string userName_;
  ProtectedSecret password_;
  bool connectWhenLoaded_ = false;
  bool projectOpen_ = false;
  std::vector<TQvConnectionListener*> providers_;
  DWORD sinkCookie_ = 0;
  std::string domainName_;
  ProtectedSecret domainPassword_;
  int vcsState_ = kVcsNotRead;
  std::string vcsSupportedTypes_;
  std::string textCompareApp_;
  bool attached_ = false;
  bool loading_ = false;
  std::atomic<bool> destroying_{false};
};

}  // namespace qv::flatapi
