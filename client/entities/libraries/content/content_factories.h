#pragma once
// The factories of content definitions (CONTENT_DEFINITIONS, 95), content
// roots (CONTENT_ROOTS, 96) and content parts (CONTENT_PARTS, 90), with
// who may add and remove their items: definitions need the right to
// manage content, roots a content definition as the factory's owner,
// parts a content definition or a library (1421 otherwise).
#include "client/entities/libraries/content/content_items.h"
#include "client/entities/libraries/keyed_factory/keyed_factory.h"

class CContentDefinitionFactory
    : public CKeyedFactory<IContentDefinitionFactory, CQvBaseContentDefinition, CContentDefinition> {
 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT CheckCanAddItem() override;
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;

 private:
  HRESULT RequireManageContent();
};

class CContentRootFactory : public CKeyedFactory<IContentRootFactory, CQvBaseContentRoot, CContentRoot> {
 protected:
  using CKeyedFactory::CKeyedFactory;
  // A root is a child of its definition: its lists name the definition by
  // OWNER_ID alone, as the table keeps no owner type.
  HRESULT AddOwnerContext(CFrec& request, const CBstr& filter) override;
  HRESULT CheckCanAddItem() override;
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;
};

class CContentPartFactory : public CKeyedFactory<IContentPartFactory, CQvBaseContentPart, CContentPart> {
 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT CheckCanAddItem() override;
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;
};

// Makes the three classes' objects in place of the template's;
// Unregister gives their rows back to the template.
void RegisterContentFactories();
void UnregisterContentFactories();
