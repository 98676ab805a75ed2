/*
 * Prints a run's timing figures to stderr when the environment asks for them, and otherwise does
 * nothing. The figures were gathered by the host during the run; here they are only converted from
 * nanoseconds, averaged and set against each other. Totals for waits and drawn frames come first,
 * then one line for each part of the show that got a frame drawn, then the processor load and the
 * delay to the first picture.
 */
#include "host/sdl/timing_report.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/sdl/lateness.h"
#include "host/sdl/presenter.h"
#include "host/sdl/real_host.h"

namespace host::sdl {

namespace {

// User and system time of the whole process, all threads together.
double CpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

void PrintTimingReport(RealHost& h) {
  const char* env = std::getenv("PREVIEW_TIMING_REPORT");
  // Only the exact value "1" turns the report on.
  if (!env || std::strcmp(env, "1") != 0) return;
  // Both clocks are read before any printing, so the report's own work stays out of the load
  // figure.
  const double wall = static_cast<double>(h.Now()) / 1e9;
  const double cpu = CpuSeconds();
  auto line = [](const char* what, const Lateness& l) {
    // The mean is guarded against a count of zero. Four waits with a sum of 10000 ns give 2.5 us.
    std::fprintf(stderr, "timing: %s %llu, late mean %.1f us, worst %.1f us, over 2 ms %llu\n", what,
                 static_cast<unsigned long long>(l.count),
                 l.count ? static_cast<double>(l.sumNs) / static_cast<double>(l.count) / 1e3 : 0.0,
                 static_cast<double>(l.worstNs) / 1e3, static_cast<unsigned long long>(l.overLimit));
  };
  line("retrace waits", h.RetraceWaits());
  line("all waits", h.AllWaits());
  const Lateness& d = h.Draws();
  std::fprintf(stderr, "timing: frames drawn %llu, mean %.1f us, worst %.1f us, over 2 ms %llu\n",
               static_cast<unsigned long long>(d.count),
               d.count ? static_cast<double>(d.sumNs) / static_cast<double>(d.count) / 1e3 : 0.0,
               static_cast<double>(d.worstNs) / 1e3, static_cast<unsigned long long>(d.overLimit));
  const Lateness& r = h.RetraceWaits();
  std::fprintf(stderr,
               "timing: retrace lateness p50 %.0f us, p90 %.0f us, p99 %.0f us, p99.9 %.0f us; "
               "over 0.2 ms %llu, over 1 ms %llu\n",
               r.PercentileUs(0.5), r.PercentileUs(0.9), r.PercentileUs(0.99), r.PercentileUs(0.999),
               static_cast<unsigned long long>(r.Over(200'000)),
               static_cast<unsigned long long>(r.Over(1'000'000)));
  std::fprintf(
      stderr,
      "timing: frames scanned out with the picture on show but never drawn %llu, of them just before "
      "a change of the picture %llu\n",
      static_cast<unsigned long long>(h.FramesPassed()), static_cast<unsigned long long>(h.FramesMissed()));
  // Frame n is scanned out from retrace n to retrace n + 1, and drawn once
  // it has ended; the part began during frame FrameAt(mark).
  const std::vector<RealHost::PartSeen>& parts = h.Parts();
  for (size_t i = 0; i < parts.size(); ++i) {
    const RealHost::PartSeen& p = parts[i];
    // A part without a drawn frame gets no line, but its counters still mark where the part before
    // it ends.
    if (p.drawnAt == 0) continue;
    const uint64_t began = FrameAt(p.at);
    const bool last = i + 1 == parts.size();
    // The counters run on through the whole show, so a part's share is the next part's starting
    // value less its own, or the final total for the last part. Starting values of 3 and 10 give 7
    // frames.
    const uint64_t passed = (last ? h.FramesPassed() : parts[i + 1].passedBefore) - p.passedBefore;
    const uint64_t missed = (last ? h.FramesMissed() : parts[i + 1].missedBefore) - p.missedBefore;
    // The frame numbers are made signed before the subtraction, so the offset prints with its
    // sign: +0 when the first frame drawn is the one the part began in, +1 when it is the next.
    std::fprintf(
        stderr,
        "timing: part %s: first frame drawn after its start: the frame it began in %+lld, "
        "drawn %.1f us after that frame ended; frames never drawn %llu, of them before a change %llu\n",
        p.part.c_str(), static_cast<long long>(p.frame) - static_cast<long long>(began),
        static_cast<double>(p.drawnAt - RetraceTime(p.frame + 1)) / 1e3,
        static_cast<unsigned long long>(passed), static_cast<unsigned long long>(missed));
  }
  std::fprintf(stderr, "timing: window drawn by %s\n", PresenterPath());
  // Several busy threads can push this past 100%: 3 s of processor time over 2 s of wall time is
  // 150%.
  std::fprintf(stderr, "timing: cpu %.2f s over %.2f s wall = %.1f%% of a core\n", cpu, wall,
               wall > 0 ? 100.0 * cpu / wall : 0.0);
  // Zero means that no frame was shown, so there is no delay to give.
  if (h.FirstShownAt() != 0) {
    std::fprintf(stderr, "timing: first frame shown %.1f ms after the answer\n",
                 static_cast<double>(h.FirstShownAt() - h.AnswerBeforeFirstFrame()) / 1e6);
  }
}

}  // namespace host::sdl
