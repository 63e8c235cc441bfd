#pragma once
// Entity keys: the text that names an entity across domains and projects,
//   DOMAIN:<domain>~PROJECT:<project>~TYPE:<type>~ID:<id>
// optionally followed by ~VERSION:<n> (a versioned key) or ~BASELINE:<n>
// (a key inside a baseline). Parts are written as they are, so none may
// hold "~".
#include <memory>
#include <string_view>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

class CExtensibleID {
 public:
  CExtensibleID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type)
      : domain_(domain), project_(project), id_(id), type_(type) {}
  virtual ~CExtensibleID() = default;

  virtual CBstr ToString() const;

  CBstr GetDomain() const { return domain_; }
  CBstr GetProject() const { return project_; }
  CBstr GetType() const { return type_; }
  // -1 when the key has no id.
  LONG GetId() const { return id_; }
  void SetDomain(const CBstr& domain) { domain_ = domain; }
  void SetType(const CBstr& type) { type_ = type; }
  void SetId(LONG id) { id_ = id; }

  // Whether the text is a key text: each part is found behind the first
  // occurrence of its label, anywhere in the text, up to the next "~"; all
  // four must be non-empty, and the id is the decimal number at the start
  // of its part (0 when it starts with none). An id beyond 32 bits makes
  // no key, so that it never names another entity.
  static bool ParseExtensible(const CBstr& text, CBstr& domain, CBstr& project, CBstr& type, LONG& id);
  // The key object of the text's kind (a non-empty BASELINE part wins over
  // a VERSION part); null when the text is not a key.
  static std::unique_ptr<CExtensibleID> Parse(const CBstr& text);
  // The numeric id of a key text; -1 when it does not parse.
  static LONG GetIdFromText(const CBstr& text);

 protected:
  CExtensibleID(const CExtensibleID&) = default;
  CExtensibleID& operator=(const CExtensibleID&) = default;

 private:
  CBstr domain_;
  CBstr project_;
  LONG id_;
  CBstr type_;
};

// The part behind the first occurrence of the label ("DOMAIN:", ...) up to
// the next "~" or the end; empty when the label is missing.
CBstr ExtractKeyPart(const CBstr& text, std::u16string_view label);

class CVersionedID : public CExtensibleID {
 public:
  CVersionedID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type, LONG version)
      : CExtensibleID(domain, project, id, type), version_(version) {}
  CBstr ToString() const override;
  LONG GetVersion() const { return version_; }

 private:
  LONG version_;
};

class CBaselinedID : public CExtensibleID {
 public:
  CBaselinedID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type, LONG baselineId)
      : CExtensibleID(domain, project, id, type), baselineId_(baselineId) {}
  CBstr ToString() const override;
  LONG GetBaselineId() const { return baselineId_; }

 private:
  LONG baselineId_;
};

// Owns a copy of any key, of the same kind: the copy is made by parsing
// the source's text back, so a versioned or baselined key stays one.
class CExtensibleIDPtr {
 public:
  explicit CExtensibleIDPtr(const CExtensibleID& key) : key_(CExtensibleID::Parse(key.ToString())) {}
  CExtensibleIDPtr(const CExtensibleIDPtr& other)
      : key_(other.key_ ? CExtensibleID::Parse(other.key_->ToString()) : nullptr) {}
  CExtensibleIDPtr& operator=(const CExtensibleIDPtr& other) {
    if (this != &other) key_ = other.key_ ? CExtensibleID::Parse(other.key_->ToString()) : nullptr;
    return *this;
  }

  CExtensibleID* get() const { return key_.get(); }
  CExtensibleID* operator->() const { return key_.get(); }
  CExtensibleID& operator*() const { return *key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  std::unique_ptr<CExtensibleID> key_;
};
