// Tasks of the table whose units are still to come.
#include "kutil/KUTIL_Status.h"
#include "kutil/KUTIL_Tasks.h"

void PurgeUserBase() { NOTINTHISBUILD("PurgeUserBase"); }
void PackUserBase() { NOTINTHISBUILD("PackUserBase"); }
