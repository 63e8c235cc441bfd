/*
 * Gives customization sections their common behaviour: loading a digest and rows from record text,
 * default answers that report no changes, and access to the link and the owning customization.
 */
#include "client/entities/customization/customization_section.h"

#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"

namespace qv::customization {
namespace {

constexpr LONG kUnexpected = 5000;
constexpr UINT kUnexpectedEmptyParameter = 236;

}  // namespace

HRESULT CCustomizationSection::LoadFromSection(const CBstr& text) {
  CFrec record;
  const bool parsed = !text.IsEmpty() && record.TrySetText(text) && record.ReadRecord() == 1;
  // Runs whether or not the text could be parsed, so a bad load leaves the section empty and
  // returns an error instead of keeping the old rows.
  Clear();
  if (!parsed) return Global::MakeQvError(kUnexpected, kUnexpectedEmptyParameter, IID_NULL, IID_NULL);
  digest_ = record.Get(u"DIGEST");
  SectionData data(record.Get(u"DATA"), info_.header);
  return LoadRows(data);
}

HRESULT CCustomizationSection::GetChanges(CBstr& changes) {
  // Agrees with IsChanged, which answers VARIANT_FALSE.
  changes = CBstr();
  return S_OK;
}

HRESULT CCustomizationSection::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  return S_OK;
}

void CCustomizationSection::Bind(const CRemApiLinkXPtr& link) {
  link_ = std::make_shared<const CRemApiLinkXPtr>(link);
}

CBstr ICustomizationTables::FindTableByUserLabel(const CBstr& label) {
  std::vector<CBstr> tables;
  if (FAILED(TableNames(tables))) return CBstr();
  for (const CBstr& table : tables) {
    // The first match in TableNames order wins, ignoring case. An empty result means either no
    // match or a failed name list.
    if (TableProperty(table, u"TB_USER_LABEL").EqualsNoCase(label)) return table;
  }
  return CBstr();
}

CRemApiLinkXPtr CCustomizationSection::Link() const {
  const std::shared_ptr<const CRemApiLinkXPtr> held = link_.Get();
  return held ? *held : CRemApiLinkXPtr();
}

void CCustomizationSection::SetOwner(std::weak_ptr<CCustomization> owner) {
  const std::lock_guard guard(ownerLock_);
  owner_ = std::move(owner);
}

std::shared_ptr<CCustomization> CCustomizationSection::Owner() const {
  const std::lock_guard guard(ownerLock_);
  // The section does not keep its owner alive, so callers must expect null.
  return owner_.lock();
}

}  // namespace qv::customization
