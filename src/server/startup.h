#pragma once

namespace zarnek {

// The whole life of the program: open the listener, draw the token, print the window address,
// open the browser and serve until serving fails. Never returns: a fatal failure ends the process
// with status 1 after one log line.
[[noreturn]] void runLauncher();

}  // namespace zarnek
