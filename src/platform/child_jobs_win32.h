#pragma once

#include <windows.h>

// The job objects of the children that the process layer runs, so that a console event can end
// them at once (lifetime.h).
namespace zarnek::platform {

void addChildJob(HANDLE job);
void removeChildJob(HANDLE job);

}  // namespace zarnek::platform
