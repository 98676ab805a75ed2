/*
 * Runs the keyboard code against a virtual host that delivers key presses at set times. Each test
 * calls Start with its schedule, lets time pass through retraces or a blocking GetKey, then checks
 * KeyAbortPressed and LastKey.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/virtual/virtual_host.h"
#include "platform/vga.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

using testing_support::WindowKey;

class KeyboardTest : public ::testing::Test {
 protected:
  // Call once, before any keyboard or retrace call; the scope refers to the host, so the host is
  // created first.
  void Start(std::vector<host::TimedKey> keys, std::string answer = "") {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    o.answer = std::move(answer);
    o.windowKeys = std::move(keys);
    vhost_ = std::make_unique<host::VirtualHost>(o);
    hostScope_.emplace(*vhost_);
    ResetVga();
  }
  void WaitFrames(int n) {
    for (int i = 0; i < n; ++i) WaitRetrace();
  }
  std::unique_ptr<host::VirtualHost> vhost_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

TEST_F(KeyboardTest, OnlyEscapePassesTheHandler) {
  Start({WindowKey(0.01, 'a', 30), WindowKey(0.02, 13, 28), WindowKey(0.03, 0, 59), WindowKey(0.5, 27, 1)});
  InstallKeyboardHandler();
  WaitFrames(10);  // 0.14 s: the three other keys have come and gone
  EXPECT_FALSE(KeyAbortPressed());
  // 40 frames in all, about 0.57 s, so the Escape due at 0.5 s has arrived.
  WaitFrames(30);
  // Escape stays reported until it is taken.
  EXPECT_TRUE(KeyAbortPressed());
  EXPECT_TRUE(KeyAbortPressed());
  RemoveKeyboardHandler();
  GetKey();
  EXPECT_EQ(LastKey, 27);
  EXPECT_FALSE(KeyAbortPressed());
}

TEST_F(KeyboardTest, TwoEscapesLeaveOneWaiting) {
  Start({WindowKey(0.01, 27, 1), WindowKey(0.02, 27, 1)});
  InstallKeyboardHandler();
  WaitFrames(5);
  RemoveKeyboardHandler();
  // Takes one Escape; the check below would fail if the two had been merged.
  GetKey();
  EXPECT_TRUE(KeyAbortPressed());
}

TEST_F(KeyboardTest, KeysWithoutACharacterGiveTheirScanCode) {
  Start({WindowKey(0.01, 0, 59)});
  GetKey();  // blocks until the key comes
  EXPECT_EQ(LastKey, 59);
  // The key is due at 0.01 s, 10,000,000 on this clock, so an earlier return fails.
  EXPECT_GE(vhost_->Now(), 10'000'000u);
}

TEST_F(KeyboardTest, KeysTypedBeforeTheHandlerStayWaiting) {
  Start({WindowKey(0.01, 'x', 45)});
  WaitFrames(3);
  InstallKeyboardHandler();
  // True for a plain 'x': the handler filters keys as they arrive, not those already waiting.
  EXPECT_TRUE(KeyAbortPressed());
}

}  // namespace
