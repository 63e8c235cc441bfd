/* Links the flat API and asks its version before any session. */
#include <qvclient.h>
#include <stdio.h>

int main(void) {
  printf("version %d\n", (int)GetQvVersion());
  return 0;
}
