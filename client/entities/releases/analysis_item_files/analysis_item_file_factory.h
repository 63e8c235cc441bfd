#pragma once
// CAnalysisItemFileFactory: the factory of an analysis item's files
// (ANALYSIS_ITEM_FILES, 106). Adding or removing a file needs an owning
// item (0x80040057 "Unexpected empty parameter." without one) and the
// right to modify that item; an item that cannot be fetched refuses.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/analysis_item_files/analysis_item_file.h"

class CAnalysisItemFileFactory : public CKeyedFactory<IBaseFactoryEx, AnalysisItemFileBase, AnalysisItemFile> {
 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT CheckCanAddItem() override { return CheckOwnerMayChange(); }
  HRESULT CheckCanRemoveItem(IDispatch*, const CBstr&) override { return CheckOwnerMayChange(); }

 private:
  HRESULT CheckOwnerMayChange();
};

void RegisterAnalysisItemFileFactory();
void UnregisterAnalysisItemFileFactory();
