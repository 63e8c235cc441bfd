/*
 * Installs and removes the release folder factory class under one and the same name.
 */
#include "client/entities/releases/release_folders/release_folder_factory.h"

void RegisterReleaseFolderFactory() { InstallKeyedFactory<CReleaseFolderFactory>(u"CReleaseFolderFactory"); }

void UnregisterReleaseFolderFactory() { RemoveKeyedFactory(u"CReleaseFolderFactory"); }
