#pragma once
// XMultiDualImpl: the IDispatch of an object with several dual faces. The
// object registers its faces while it is built; a name is looked up in
// them in registration order, and the dispatch id handed out carries the
// position of the face that knows it in its high 16 bits (the member's own
// id in the low 16 bits), so that Invoke can route the call back to that
// face. The registration order is therefore visible to late-bound clients
// and is part of each class's contract.
//
// The names of every face are merged into one table on first use, shared
// by all objects of a class that hands in its class's table, so that a
// name found in the last face costs no more than one found in the first.
//
// Faces are registered only while the object is built, before it is handed
// out; after that the object is read-only here and any thread may call it.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "client/framework/automation_wrappers/multi_dual_names.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/type_info.h"

class XMultiDualImpl : public IDispatch {
 public:
  // The merged names of one class: every object of the class registers
  // the same faces in the same order. It must outlive the class's objects
  // (MultiDualClassNames keeps one per class that is never destroyed, so
  // that calls made while the process shuts down still find it).
  class ClassNames {
   public:
    constexpr ClassNames() = default;
    ~ClassNames() { delete names_.load(std::memory_order_acquire); }
    ClassNames(const ClassNames&) = delete;
    ClassNames& operator=(const ClassNames&) = delete;

    // The table for these faces, merged by the first object asking; null
    // when an object of the class registered other faces than that one.
    const XMultiDualNames* For(const std::vector<const qv::com::InterfaceDesc*>& faces);

   private:
    std::atomic<const XMultiDualNames*> names_{nullptr};
    std::once_flag once_;
  };

  // IDispatch
  // 1 while at least one face is registered, else 0.
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  // The first face's type information; E_NOTIMPL without a face.
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  // The first face that knows the name answers; its position is added to
  // the member's id (not to the ids of named arguments, nor to a standard
  // negative id) times 0x10000. A name no own face knows is asked of the
  // late faces. DISP_E_UNKNOWNNAME when no face knows it.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  // A negative id is offered to every face in order: the first success
  // wins; else the last failure other than DISP_E_MEMBERNOTFOUND, or
  // DISP_E_UNKNOWNINTERFACE when every face answered that. Other ids go to
  // the face their high 16 bits name (the own faces, then the late ones;
  // DISP_E_UNKNOWNINTERFACE beyond them) with the low 16 bits.
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  std::size_t DualFaceCount() const { return faces_.size(); }

 protected:
  // classNames: the class's shared table, or null for an object that
  // merges its own names.
  explicit XMultiDualImpl(ClassNames* classNames = nullptr) : classNames_(classNames) {}
  ~XMultiDualImpl();
  XMultiDualImpl(const XMultiDualImpl&) = delete;
  XMultiDualImpl& operator=(const XMultiDualImpl&) = delete;

  // Dispatch faces that are not the object's own (its extensions'),
  // asked for a name no own face knows, in order, and numbered after the
  // own faces. They are fixed before the object is handed out, and live as
  // long as it.
  virtual const std::vector<IDispatch*>* LateFaces() { return nullptr; }

  // Appends one of the object's own faces; a null face is skipped.
  template <class I>
  void RegisterDualFace(IDispatchImpl<I>* face) {
    if (face) faces_.push_back(Face{static_cast<I*>(face), &I::kDispatch, static_cast<I*>(face)});
  }

 private:
  struct Face {
    IDispatch* dispatch;
    const qv::com::InterfaceDesc* desc;
    void* self;  // the face as its own interface, as its table's thunks take it
  };
  // Inline once merged, which is every call but the first.
  const XMultiDualNames& Names() {
    if (const XMultiDualNames* names = names_.load(std::memory_order_acquire)) return *names;
    return MergeNames();
  }
  const XMultiDualNames& MergeNames();
  bool FoundInLateFaces(LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId);
  HRESULT NamesWithArguments(const XMultiDualNames::Found* found, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                             DISPID* rgDispId);

  std::vector<Face> faces_;
  ClassNames* const classNames_;
  std::atomic<const XMultiDualNames*> names_{nullptr};
  // Merged for this object alone, when the class's table does not fit it.
  std::unique_ptr<const XMultiDualNames> ownNames_;
  std::once_flag ownOnce_;
};

// The merged late-binding names of the class W, shared by its objects;
// made on first use and never destroyed.
template <class W>
XMultiDualImpl::ClassNames& MultiDualClassNames() {
  static XMultiDualImpl::ClassNames* const names = new XMultiDualImpl::ClassNames;
  return *names;
}
