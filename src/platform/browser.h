#pragma once

#include <string>

namespace zarnek::platform {

// Asks the system to open `address` in the user's default browser and waits until the opener
// ends. Every failure is ignored: the user can still open the printed address by hand.
void openBrowser(const std::string& address);

}  // namespace zarnek::platform
