#pragma once
// RefPtr: the module's shared pointer. Copies share one control block that
// counts them; the last one to go releases the object. Entities that live
// inside a COM wrapper use a COMRef block, which keeps the wrapper alive
// instead of deleting the entity itself.
//
// Counts are atomic: cleaning threads drop their copies of cached entities
// while callers on other threads still hold theirs.
#include <atomic>
#include <exception>
#include <utility>

#include "platform/automation/unknown.h"

// Thrown when an empty RefPtr is dereferenced.
class xNullPtr : public std::exception {
 public:
  const char* what() const noexcept override { return "(operator->)"; }
};

// The control block of a RefPtr.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // Counts down; the block deletes itself when the count reaches 0.
  // Returns the count that is left.
  virtual long Release() {
    const long left = CountDown();
    if (left == 0) delete this;
    return left;
  }
  virtual Ref* AddRef() {
    count_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  // Counts down and hands the object to the caller, who then owns it; the
  // block keeps no object. Deletes the block when the count reaches 0.
  virtual T* Detach() {
    T* object = std::exchange(object_, nullptr);
    if (CountDown() == 0) delete this;
    return object;
  }
  virtual T* Get() const { return object_; }
  virtual long Count() const { return count_.load(std::memory_order_acquire); }
  virtual ~Ref() = default;

 protected:
  explicit Ref(T* object) : object_(object) {}

  // Never goes below 0, so a surplus Release cannot free the block twice.
  long CountDown() {
    long current = count_.load(std::memory_order_relaxed);
    while (current > 0 && !count_.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
    }
    return current > 0 ? current - 1 : 0;
  }

  T* object_ = nullptr;
  std::atomic<long> count_{1};
};

// The block of an object that the block owns: deletes it at the end.
template <class T>
class CppRef final : public Ref<T> {
 public:
  explicit CppRef(T* object) : Ref<T>(object) {}
  ~CppRef() override { delete this->object_; }
};

// The block of an entity owned by its COM wrapper: every count the block
// holds is also a reference on the wrapper, so the entity lives while a
// RefPtr or a COM client holds it. The block never deletes the entity; the
// wrapper's last Release does.
template <class T>
class COMRef final : public Ref<T> {
 public:
  // Takes the first reference on the wrapper.
  COMRef(T* object, IUnknown* wrapper) : Ref<T>(object), wrapper_(wrapper) {
    if (wrapper_) wrapper_->AddRef();
  }
  long Release() override {
    if (this->Count() == 0) return 0;
    IUnknown* wrapper = wrapper_;
    const long left = Ref<T>::Release();  // may delete this block
    if (wrapper) wrapper->Release();
    return left;
  }
  Ref<T>* AddRef() override {
    if (wrapper_) wrapper_->AddRef();
    return Ref<T>::AddRef();
  }
  T* Detach() override {
    IUnknown* wrapper = this->Count() > 0 ? wrapper_ : nullptr;
    T* object = Ref<T>::Detach();  // may delete this block
    if (wrapper) wrapper->Release();
    return object;
  }

 private:
  IUnknown* wrapper_;
};

template <class T>
class RefPtr {
 public:
  // A block without an object.
  RefPtr() : block_(new CppRef<T>(nullptr)) {}
  // Owns the object (which may be null); deletes it when its block cannot
  // be made, as nobody else will.
  explicit RefPtr(T* object) : block_(OwningBlock(object)), object_(object) {}
  // Takes over a new block whose count of 1 is this pointer's.
  explicit RefPtr(Ref<T>* block) : block_(block), object_(block->Get()) {}
  RefPtr(const RefPtr& other) : block_(Share(other.block_)), object_(other.object_) {}
  // Hands the block over without counting, and cannot fail: containers of
  // pointers (the caches' entries) then move them as they grow instead of
  // copying each one. The moved-from pointer is empty and holds no block.
  RefPtr(RefPtr&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), object_(std::exchange(other.object_, nullptr)) {}
  RefPtr& operator=(const RefPtr& other) {
    if (block_ != other.block_) {
      Ref<T>* old = std::exchange(block_, Share(other.block_));
      object_ = other.object_;
      Let(old);
    }
    return *this;
  }
  RefPtr& operator=(RefPtr&& other) noexcept {
    if (this != &other) {
      Ref<T>* old = std::exchange(block_, std::exchange(other.block_, nullptr));
      object_ = std::exchange(other.object_, nullptr);
      Let(old);
    }
    return *this;
  }
  RefPtr& operator=(T* object) {
    Ref<T>* old = std::exchange(block_, OwningBlock(object));
    object_ = object;
    Let(old);
    return *this;
  }
  ~RefPtr() { Let(block_); }

  T* operator->() const {
    if (!object_) throw xNullPtr();
    return object_;
  }
  T& operator*() const { return *operator->(); }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // How many pointers share the block (0 for a moved-from pointer).
  long UseCount() const { return block_ ? block_->Count() : 0; }

 private:
  static Ref<T>* Share(Ref<T>* block) { return block ? block->AddRef() : nullptr; }
  static void Let(Ref<T>* block) {
    if (block) block->Release();
  }
  static Ref<T>* OwningBlock(T* object) {
    try {
      return new CppRef<T>(object);
    } catch (...) {
      delete object;
      throw;
    }
  }

  Ref<T>* block_;
  T* object_ = nullptr;
};
