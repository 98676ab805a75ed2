// The command lines of the three programs, read with getopt_long: short
// options (combinable), --name=value and --name value, abbreviations of long
// names. Every problem becomes one line naming the option.
#pragma once

#include <getopt.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace host::cli {

// Called for each option found (getopt's code and its value or nullptr);
// false with error set rejects the value.
using OptionHandler = std::function<bool(int code, const char* value, std::string& error)>;

// args[0] is the program's name. The arguments after the options go to
// positional. False with error set on an unknown option, a missing or an
// unwanted value, or a value the handler refused.
inline bool ParseOptions(const std::vector<std::string>& args, const char* shortOptions,
                         const option* longOptions, const OptionHandler& handler,
                         std::vector<std::string>& positional, std::string& error) {
  std::vector<std::string> copy = args;  // getopt permutes what it is given
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copy.size());
  const std::string optstring = std::string(":") + shortOptions;
  auto known = [&](int code) {
    if (code > 0 && code < 256 && std::strchr(shortOptions, code)) return true;
    for (const option* o = longOptions; o->name; ++o) {
      if (o->val == code) return true;
    }
    return false;
  };
  optind = 0;  // a fresh scan on every call
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), optstring.c_str(), longOptions, nullptr);
    if (c == -1) break;
    // After a long option, or a value missing at the end, getopt has moved
    // past the argument as typed; inside a group of short ones it has not.
    const std::string typed = argv[static_cast<size_t>(optind - 1)];
    const std::string longName = typed.substr(0, typed.find('='));
    const std::string shortName = std::string("-") + static_cast<char>(optopt);
    if (c == ':') {
      error = (typed.rfind("--", 0) == 0 ? longName : shortName) + " needs a value";
      return false;
    }
    if (c == '?') {
      if (optopt == 0) {
        error = "unknown option " + longName;
      } else if (known(optopt)) {
        error = longName + " takes no value";
      } else {
        error = "unknown option " + shortName;
      }
      return false;
    }
    if (!handler(c, optarg, error)) return false;
  }
  positional.assign(argv.begin() + optind, argv.begin() + argc);
  return true;
}

}  // namespace host::cli
