// halvane-report: the devices of a Linux machine from sysfs, as the text
// report, a device listing or tree, JSON or Prometheus metrics.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "console/console_options.h"
#include "lang/texts/texts.h"

// German when the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty starts with "de"; English otherwise. Null stands for unset.
TextLanguage LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

// "halvane-report: MESSAGE" on err. Paths and arguments in messages come
// from the caller, a tree or a document, so every message is made
// terminal-safe here, whichever part of the program says it.
void ConsoleComplain(std::FILE* err, const std::string& message);

// The one line that says the health files that could not be read (their
// figures are then not known): the first of them and how many more.
std::string HealthFailuresText(const std::vector<std::string>& failures);

// The whole program; args exclude the program name. Returns the exit code:
// 0 done (--diff: no difference), 1 the tree or a document could not be
// read or the output not written, 2 a bad command line, 3 --diff found a
// difference.
int RunHalvaneReport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
