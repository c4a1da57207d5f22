#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace zarnek {

// Windows hands a program one command line, not a list of arguments; the program splits it again
// (CommandLineToArgvW and the C runtime do it by the same rules). These functions build command
// lines that those rules read back as exactly the given arguments. They are plain text
// operations, so that every system can compile and test them.

// One argument, quoted where needed: a backslash is literal unless a run of them ends at a quote,
// so such runs are doubled before the quotes that are added or escaped.
std::string quoteWindowsArgument(std::string_view argument);

// The whole command line for `program` (a path; its name part is read without escapes and may
// not hold a quote) followed by the arguments.
Result<std::string> windowsCommandLine(std::string_view program,
                                       const std::vector<std::string>& args);

// Whether Windows runs `program` through the command interpreter: a ".bat" or ".cmd" file, in any
// letter case.
bool isWindowsBatchFile(std::string_view program);

// The command line that has the command interpreter at `interpreter` (cmd.exe) run the batch file
// with the arguments: `"interpreter" /d /s /c ""batch" arg ..."`. The interpreter reads the rest of
// that line as a command of its own, with its own rules for quotes, escapes, variables and
// operators, and a batch file sees its arguments only after that reading. There is no quoting that
// passes every text through that reading unchanged, so an argument that holds any character the
// interpreter could act on (& | < > ^ % ! " ( ) or a line break) is refused instead of being run;
// so is a batch file path holding a quote, % or !.
Result<std::string> windowsBatchCommandLine(std::string_view interpreter,
                                            std::string_view batchFile,
                                            const std::vector<std::string>& args);

}  // namespace zarnek
