// A host testing tool with an application object of its own: it shows a
// component dialog through the dialogs library, lets its application end,
// and leaves the library loaded until the process ends. Exits 0 when the
// dialog answered Cancel; the process's own end is what the caller watches.
#include <dlfcn.h>

#include <QApplication>
#include <QDialog>
#include <cstdio>

#include "dialogs/qvclntui.h"
#include "tests/shared/ui/modal_script.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int result = -2;
  {
    QApplication application(argc, argv);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "%s\n", dlerror());
      return 3;
    }
    auto* open = reinterpret_cast<decltype(OpenComponent)*>(dlsym(library, "OpenComponent"));
    qv::ui::test::ModalScript script({[](QDialog& dialog) { dialog.reject(); }});
    char path[64] = "";
    char name[256] = "";
    int32_t index = 0;
    int32_t id = 0;
    result = open("Open", path, sizeof path, "", "", name, &index, &id, 0, nullptr, nullptr);
  }
  return result == 1 ? 0 : 4;
}
