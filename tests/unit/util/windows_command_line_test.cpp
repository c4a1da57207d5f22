/*
 * Checks the text that the Windows command-line helpers build, one table or call per helper, so
 * each expected string shows the exact quoting. Arguments get quotes only where the splitting
 * needs them, and a program path is always quoted. Batch files are told by their extension and go
 * through the interpreter, with characters it would act on refused.
 */
#include "util/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarnek {
namespace {

// Backslashes are doubled only before a quote: R"(a\"b)" becomes "a\\\"b" in quotes, and a
// trailing backslash is doubled so the added closing quote is not escaped.
TEST(WindowsArgumentQuoting, QuotesOnlyWhereNeededAndDoublesBackslashesBeforeQuotes) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {R"(C:\dir\file)", R"(C:\dir\file)"},  // backslashes alone are literal
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(with space\)", R"("with space\\")"},  // the closing quote must stay a quote
      {R"(two\\ at end\\)", R"("two\\ at end\\\\")"},
      {"&|<>^%!()", "&|<>^%!()"},  // nothing special to the system's splitting
  };
  for (const Case& c : cases) EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, PutsTheProgramInQuotesFirst) {
  const Result<std::string> line =
      windowsCommandLine(R"(C:\Program Files\Horizon\horizon-launcher.exe)",
                         {"--json", "instance", "create", "Zar nek"});
  ASSERT_TRUE(line) << line.error().text();
  EXPECT_EQ(*line,
            R"("C:\Program Files\Horizon\horizon-launcher.exe" --json instance create "Zar nek")");
  // A program path holding a quote, or an empty one, cannot be written as one quoted word, so the
  // call fails.
  EXPECT_FALSE(windowsCommandLine(R"(C:\a"b.exe)", {}));
  EXPECT_FALSE(windowsCommandLine("", {}));
}

TEST(WindowsBatchFile, IsKnownByItsExtensionInAnyLetterCase) {
  EXPECT_TRUE(isWindowsBatchFile(R"(C:\x\run.bat)"));
  EXPECT_TRUE(isWindowsBatchFile(R"(C:\x\RUN.Cmd)"));
  EXPECT_FALSE(isWindowsBatchFile(R"(C:\x\run.exe)"));
  // "C:\bat" has the name "bat" and no extension, so it does not count.
  EXPECT_FALSE(isWindowsBatchFile(R"(C:\bat)"));
}

TEST(WindowsBatchCommandLine, RunsTheInterpreterWithTheWholeCommandInOuterQuotes) {
  const Result<std::string> line =
      windowsBatchCommandLine(R"(C:\Windows\system32\cmd.exe)", R"(C:\Program Files (x86)\h.bat)",
                              {"plain", "two words", "", "a,b", R"(C:\dir\)"});
  ASSERT_TRUE(line) << line.error().text();
  // The interpreter comes first in quotes, then /d /s /c and one extra pair of quotes around the
  // batch path and all its arguments; "C:\dir\" needs no quotes, so its trailing backslash stays
  // single.
  EXPECT_EQ(*line, R"("C:\Windows\system32\cmd.exe" /d /s /c ""C:\Program Files (x86)\h.bat")"
                   R"( plain "two words" "" "a,b" C:\dir\")");
}

TEST(WindowsBatchCommandLine, RefusesWhatTheInterpreterCouldReadAsACommand) {
  const std::string interpreter = R"(C:\Windows\system32\cmd.exe)";
  for (const std::string argument :
       {"a&b", "a|b", "<", ">", "^", "%PATH%", "!x!", "\"", "(", ")", "a\nb", "a\rb"}) {
    const Result<std::string> line =
        windowsBatchCommandLine(interpreter, R"(C:\h.bat)", {"fine", argument});
    ASSERT_FALSE(line) << argument;
    // The error names the refused argument by its position counted from 1, so "fine" is argument
    // 1.
    EXPECT_NE(line.error().text().find("argument 2"), std::string::npos) << line.error().text();
  }
  // The batch path itself is refused when it holds %, ! or a quote.
  for (const std::string batch : {R"(C:\100%\h.bat)", R"(C:\wow!\h.bat)", "C:\\\"\\h.bat"}) {
    EXPECT_FALSE(windowsBatchCommandLine(interpreter, batch, {})) << batch;
  }
}

}  // namespace
}  // namespace zarnek
