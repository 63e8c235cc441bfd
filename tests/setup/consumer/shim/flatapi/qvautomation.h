/* The installed header, where the C host looks for it. */
#include <qvautomation.h>
