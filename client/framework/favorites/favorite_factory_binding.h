#pragma once
// The favorite factories' own face for the object model: the public flag
// a folder hands the factories of its children, which decides the rights
// adding an item needs.
#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"

struct IFavoriteFactoryBinding : public IUnknown {
  static constexpr IID kIid = qv::GuidFrom("6F0C2A5E-8D41-4B9A-9E37-51C2D08A7B64");
  virtual void SetPublicFactory(bool isPublic) = 0;
  virtual bool IsPublicFactory() = 0;
};
