// Design classes of the database components; filled in with the database
// components themselves.
#include "../internal/DesignRegistry.h"

void vcl_internal::RegisterDbDesignClasses() {}
