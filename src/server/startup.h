#pragma once

namespace zarnek {

// The whole life of the program: open the listener, draw the token, print the window address,
// open the browser and serve until serving fails. Returns only the exit status of a fatal end.
int runLauncher();

}  // namespace zarnek
