/*
 * Names ENV_NAME as the one creation column, and installs and removes the environments' factory,
 * both under the same class name.
 */
#include "client/entities/libraries/environments/environment.h"

HRESULT CQvBaseOrvalisEnvironment::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"ENV_NAME")};
  return S_OK;
}

void RegisterEnvironmentFactory() { InstallKeyedFactory<COrvalisEnvironmentFactory>(u"COrvalisEnvironmentFactory"); }

void UnregisterEnvironmentFactory() { RemoveKeyedFactory(u"COrvalisEnvironmentFactory"); }
