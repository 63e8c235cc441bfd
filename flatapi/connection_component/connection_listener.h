#pragma once
// What a data provider registered with a connection component is told: the
// connection's state changed (it reads the component's state itself), and
// the component is going, after which the provider must not reach it.
namespace qv::flatapi {

class TQvConnection;

class TQvConnectionListener {
 public:
  virtual void ConnectionChanged(TQvConnection& connection) = 0;
  virtual void ConnectionGone(TQvConnection& connection) = 0;

 protected:
  ~TQvConnectionListener() = default;
};

}  // namespace qv::flatapi
