#pragma once

namespace zarnek::platform {

// Ties the programs that the process layer starts to this program's life. Called once, first
// thing in main, before any other thread exists.
//
// POSIX: SIGPIPE is ignored, so that a console that has gone fails a write instead of ending the
// program. SIGTERM, SIGHUP and SIGINT (those not ignored when the program started, as under
// nohup) are taken by a thread of their own: it kills every process group that the process layer
// has running and then ends this program by the same signal. Children in groups of their own get
// no signal from the terminal, so this is how closing the terminal or Ctrl+C still reaches them.
//
// Windows: every child runs in a job object that kills its processes when its last handle
// closes, which the system does when this program ends in any way; a console control handler
// ends the jobs at once when the console is closed or interrupted.
void tieChildrenToLauncher();

// Kills everything that the process layer has running, for an end of the program that does not
// go through the system's own ending (a fatal log line).
void endChildren();

}  // namespace zarnek::platform
