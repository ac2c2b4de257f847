#include "host_api/permission_facility.h"

PermissionFacility::~PermissionFacility() = default;
