// The point data loader when the heap refuses one of its arrays. The arrays
// are the only array-new allocations it makes, so this executable replaces
// array new to refuse the n-th one after being armed.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "host/virtual/virtual_host.h"
#include "resources/layout.h"
#include "resources/point_data.h"
#include "runtime/errors.h"
#include "test_support.h"

namespace {
int gRefuseArrayNewIn = 0;  // 0: never; n: the n-th array new from now fails
}  // namespace

void* operator new[](std::size_t size) {
  if (gRefuseArrayNewIn > 0 && --gRefuseArrayNewIn == 0) throw std::bad_alloc();
  return ::operator new(size);
}
void operator delete[](void* p) noexcept {
  ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  ::operator delete(p);
}

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

TEST(PointDataAllocation, ARefusedArrayEndsInTheRunTimeErrorReport) {
  TempDir dir;
  WriteFile("preview.gfx", std::vector<uint8_t>(static_cast<size_t>(layout::kGfxSize), 0));
  // The first array, the last one before the file is opened, the first one
  // after, and the last.
  for (int n : {1, 5, 6, 13}) {
    SCOPED_TRACE(n);
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    host::VirtualHost vh(o);
    const host::ScopedHost hostScope(vh);
    gRefuseArrayNewIn = n;
    int code = -1;
    try {
      LoadPointData();
    } catch (const ProgramEnd& end) {
      code = end.exitCode;
    } catch (const std::bad_alloc&) {
      code = -2;
    }
    gRefuseArrayNewIn = 0;
    ReleasePointData();
    EXPECT_EQ(code, 203);
    EXPECT_NE(vh.Console().find("Runtime error 203 at "), std::string::npos) << vh.Console();
  }
}

}  // namespace
