// Writes the manual page preview.conf(5) to stdout, its keys from the same
// settings table the program reads the file by (run at build time).
#include <cstdio>
#include <string>

#include "host/sdl/preview_config.h"
#include "host/sdl/preview_options.h"
#include "preview_version.h"

namespace {

// The docs' `code` spans in bold, the rest as roff text.
std::string Roff(const std::string& text) {
  std::string out;
  // A backquote opens bold and the next one closes it, so a quoted yes becomes \fByes\fR. The
  // marks in a text have to come in pairs, or bold runs on past its end.
  bool bold = false;
  for (const char c : text) {
    if (c == '`') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else if (c == '-') {
      // A bare - may come out as a typographic hyphen, which breaks an option copied from the
      // page; \- is the minus sign of the keyboard.
      out += "\\-";
    } else if (c == '\\') {
      // A backslash starts a roff escape, so a literal one has to be written as \e.
      out += "\\e";
    } else if (c == '\n') {
      // The table's line breaks suit the --help column, while roff fills lines itself. Joining
      // them also keeps a dot at the start of a line from being read as a request.
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Builds the whole page in one string: fixed text, an entry for each setting, then fixed text with
// the limits put in. Requests count only at the start of a line, so each piece has to end in a
// newline before the next is added.
int main() {
  using host::sdl::kSettings;
  std::string page = ".TH PREVIEW.CONF 5 \"\" \"preview " PREVIEW_VERSION
                     "\" \"File Formats\"\n"
                     ".SH NAME\n"
                     "preview.conf \\- the settings of preview(6) that last\n"
                     ".SH SYNOPSIS\n"
                     ".I $XDG_CONFIG_HOME/preview/preview.conf\n"
                     ".br\n"
                     ".I ~/.config/preview/preview.conf\n"
                     ".SH DESCRIPTION\n"
                     "The configuration file of\n"
                     ".BR preview (6).\n"
                     "It is optional: without it every setting has its default.\n"
                     "With\n"
                     ".B XDG_CONFIG_HOME\n"
                     "unset, empty or not an absolute path, it is the second name above.\n"
                     ".B preview \\-\\-config\n"
                     ".I FILE\n"
                     "reads another file in its place,\n"
                     ".B \\-\\-no\\-config\n"
                     "none.\n"
                     ".PP\n"
                     "One\n"
                     ".IB key \" = \" value\n"
                     "a line; spaces around the key and the value do not count.\n"
                     "A line whose first character (after spaces) is\n"
                     ".B #\n"
                     "is a comment, and so is an empty line; a\n"
                     ".B #\n"
                     "elsewhere is part of the value.\n"
                     "A UTF\\-8 byte order mark before the first line is skipped.\n"
                     "A later line overrides an earlier one,\n"
                     ".B window\n"
                     "and\n"
                     ".B scale\n"
                     "included.\n"
                     ".SH KEYS\n"
                     "The keys are the long options' names.\n"
                     ".BR yes \" and \" no\n"
                     "may also be written\n"
                     ".BR true / false ,\n"
                     ".BR on / off \" or \" 1 / 0 .\n";
  for (const host::sdl::Setting& s : kSettings) {
    // BI sets its arguments in bold and italic by turns. For window the line is .BI "window = "
    // WxH; the quotes keep the spaces around the = inside the bold argument.
    page += ".TP\n.BI \"" + std::string(s.name) + " = \" ";
    // An empty valueName marks a switch or the music setting, whose values are spelled out here by
    // kind.
    page += *s.valueName                               ? std::string(s.valueName)
            : s.kind == host::sdl::SettingKind::kMusic ? "yes|no|ask"
                                                       : "yes|no";
    page += "\n" + Roff(s.help) + ": " + Roff(s.fileValues) + ".\n";
    page += "The option: \\fB\\-\\-" + Roff(s.name) + "\\fR";
    // The same rule as HasNoForm in the option parser: a setting that takes a value has no --no-
    // form.
    if (s.kind != host::sdl::SettingKind::kValue) page += ", \\fB\\-\\-no\\-" + Roff(s.name) + "\\fR";
    page += ".\n";
  }
  // The limits come from the constants the file's reader uses, here 10 lines and 64 * 1024 / 1024
  // = 64 KiB, so the page follows a change to them.
  page +=
      ".SH PRECEDENCE\n"
      "Each setting comes from the highest of: the command line, the environment\n"
      "(\\fBPREVIEW_DATA\\fR for \\fBdata\\fR), this file, the default.\n"
      "A switch the file sets is undone for one run by its\n"
      ".B \\-\\-no\\-\n"
      "option.\n"
      ".B preview \\-\\-print\\-config\n"
      "prints the settings in force, each after a comment naming where it came\n"
      "from; what it prints is itself a configuration file.\n"
      ".SH DIAGNOSTICS\n"
      "A bad line is reported on standard error with the file's name and the\n"
      "line's number, and the program goes on: a bad value leaves its key at the\n"
      "default, an unknown key or a line that is not\n"
      ".IB key \" = \" value\n"
      "is ignored.\n"
      "At most " +
      std::to_string(host::sdl::kMaxConfigComplaints) +
      " bad lines are reported, then one line counts the rest.\n"
      "Only a regular file of at most " +
      std::to_string(host::sdl::kMaxConfigBytes / 1024) +
      " KiB is read: a pipe, a device, a folder or a larger file is\n"
      "reported in one line and every key keeps its default.\n"
      "A\n"
      ".B data\n"
      "folder that holds no data set ends the program with 18, and the message\n"
      "names the file and line.\n"
      ".SH EXAMPLE\n"
      ".nf\n"
      "# preview's settings\n"
      "fullscreen = yes\n"
      "scale = 3\n"
      "music = no\n"
      ".fi\n"
      ".SH SEE ALSO\n"
      ".BR preview (6)\n";
  std::fputs(page.c_str(), stdout);
  return 0;
}
