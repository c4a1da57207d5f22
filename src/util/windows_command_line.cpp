#include "util/windows_command_line.h"

#include <cstddef>

#include "util/ascii_case.h"

namespace zarnek {
namespace {

// A program path goes first in quotes; the name part of a command line ends at the next quote
// and knows no escapes, which is why a quote cannot be part of it (Windows allows none in a file
// name anyway).
Result<void> checkProgram(std::string_view program) {
  if (program.empty()) return Error::failure("empty program path");
  if (program.find('"') != std::string_view::npos) {
    return Error::failure("cannot start " + std::string(program) + ": the path holds a quote");
  }
  return {};
}

// Where the batch file's path is quoted, only the expansion of variables still acts inside it.
constexpr std::string_view batchPathRefused = "\"%!\r\n";
constexpr std::string_view batchArgumentRefused = "&|<>^%!\"()\r\n";
// The interpreter also splits a batch file's arguments at these.
constexpr std::string_view batchArgumentSeparators = " \t\v\f,;=";

}  // namespace

std::string quoteWindowsArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // The closing quote must not be escaped by the backslashes before it.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

Result<std::string> windowsCommandLine(std::string_view program,
                                       const std::vector<std::string>& args) {
  if (auto done = checkProgram(program); !done) return done.error();
  std::string line = "\"" + std::string(program) + "\"";
  for (const std::string& argument : args) {
    line += ' ';
    line += quoteWindowsArgument(argument);
  }
  return line;
}

bool isWindowsBatchFile(std::string_view program) {
  return endsWithIgnoringAsciiCase(program, ".bat") || endsWithIgnoringAsciiCase(program, ".cmd");
}

Result<std::string> windowsBatchCommandLine(std::string_view interpreter,
                                            std::string_view batchFile,
                                            const std::vector<std::string>& args) {
  if (auto done = checkProgram(interpreter); !done) return done.error();
  if (auto done = checkProgram(batchFile); !done) return done.error();
  const std::string batch(batchFile);
  if (batchFile.find_first_of(batchPathRefused) != std::string_view::npos) {
    return Error::failure("cannot start " + batch +
                          ": the command interpreter would expand % or ! in the batch file's path");
  }
  // "/s" has the interpreter take the text between the first and the last quote after "/c" as the
  // command, as it stands; "/d" keeps AutoRun commands from the registry out.
  std::string line = "\"" + std::string(interpreter) + "\" /d /s /c \"\"" + batch + "\"";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument.find_first_of(batchArgumentRefused) != std::string::npos) {
      return Error::failure("refused to start " + batch + ": argument " + std::to_string(i + 1) +
                            " holds a character that the command interpreter could run as a "
                            "command (one of & | < > ^ % ! \" ( ) or a line break)");
    }
    line += ' ';
    const bool quote =
        argument.empty() || argument.find_first_of(batchArgumentSeparators) != std::string::npos;
    line += quote ? "\"" + argument + "\"" : argument;
  }
  line += '"';
  return line;
}

}  // namespace zarnek
