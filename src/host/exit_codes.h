// Every code preview, preview-capture and preview-mkdata end with, once: the
// programs return these names, --help prints the table (and the manual page is
// made from --help), and a test holds docs/terminal-and-exit-codes.md to it.
// The run-time errors end with the DOS error number of the failed operation,
// so those codes are DOS's numbering as well.
#pragma once

#include <string>

namespace host::exit_code {

inline constexpr int kDone = 0;
inline constexpr int kEscapeAtQuestion = 1;
inline constexpr int kUsage = 2;  // also DOS 2, file not found
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;  // also the memory manager check
inline constexpr int kWrongSize = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kTooSlow = 7;
inline constexpr int kNoMoreFiles = 18;  // a missing data file, or no data set at all
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kNoDisplay = 69;
inline constexpr int kInternal = 70;
inline constexpr int kDisplayLost = 71;
inline constexpr int kCannotWrite = 74;
inline constexpr int kModuleLocked = 75;
inline constexpr int kShortRead = 100;
inline constexpr int kShortWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kSignalBase = 128;  // 128 + the signal's number

// Which programs end with a code.
inline constexpr unsigned kPreview = 1, kCapture = 2, kMkdata = 4, kAll = kPreview | kCapture | kMkdata;

struct Entry {
  const char* code;     // as printed: "18", "128+n"
  const char* meaning;  // one line of --help
  unsigned programs;
};

inline constexpr Entry kTable[] = {
    {"0", "done: the end screen shown or the window closed; the output written", kAll},
    {"1", "Escape at the music question; preview-mkdata: the data set not built", kAll},
    {"2", "a bad option; or a data file gone after the checks (run-time error)", kAll},
    {"3", "a memory manager is loaded (a check that never fails here)", kPreview | kCapture},
    {"4", "a data file of the wrong size", kPreview | kCapture},
    {"5", "a data file that may not be opened (run-time error)", kPreview | kCapture},
    {"7", "a machine too slow", kPreview | kCapture},
    {"18", "a data file is missing, or no data set was found", kPreview | kCapture},
    {"29", "a write failed: the console, a module file (run-time error)", kPreview | kCapture},
    {"30", "a read failed (run-time error)", kPreview | kCapture},
    {"69", "no display to open the window on, or the window was refused", kPreview},
    {"70", "an internal error (a bug: please report it)", kPreview},
    {"71", "the display was lost during the show", kPreview},
    {"74", "an output could not be written", kCapture | kMkdata},
    {"75", "the module file stayed locked by another run", kPreview | kCapture},
    {"100", "a short read, or the end of input at the question (run-time error)", kPreview | kCapture},
    {"101", "a short write (run-time error)", kPreview | kCapture},
    {"103", "a file not open (run-time error)", kPreview | kCapture},
    {"203", "no memory for a buffer (run-time error)", kPreview | kCapture},
    {"128+n", "ended by signal n (SIGHUP 129, SIGINT 130, SIGTERM 143)", kAll},
};

// The table's lines for one program (kPreview, ...), as --help prints them.
inline std::string HelpLines(unsigned program) {
  std::string out;
  for (const Entry& e : kTable) {
    if ((e.programs & program) == 0) continue;
    std::string code = e.code;
    code.resize(code.size() < 5 ? 5 : code.size() + 2, ' ');
    out += "  " + code + e.meaning + "\n";
  }
  return out;
}

}  // namespace host::exit_code
