#pragma once
// What a data provider registered with a connection component is told: the
// project is about to close, the connection's state changed (it reads the component's state itself), and
// the component is going, after which the provider must not reach it.
namespace qv::flatapi {

class TQvConnection;

class TQvConnectionListener {
 public:
  // The project is about to close: an edit in progress can still be
  // posted or given up.
  virtual void ConnectionClosing(TQvConnection& connection) = 0;
  virtual void ConnectionChanged(TQvConnection& connection) = 0;
  virtual void ConnectionGone(TQvConnection& connection) = 0;

 protected:
  ~TQvConnectionListener() = default;
};

}  // namespace qv::flatapi
