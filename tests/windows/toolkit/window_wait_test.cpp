// Work run off the window thread while the window waits: a program that is
// ending waits for work that finishes, and not for work that never does.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/window_wait.h"

namespace {

// Work that never finishes, as a listing on a network share that stopped
// answering.
void Stalls(void*) { Sleep(INFINITE); }

// Work that finishes a little after the program began to end.
void FinishesSoon(void* done) {
  Sleep(100);
  *static_cast<bool*>(done) = true;
}

TEST(RunWhileWindowWaits, AnEndingProgramWaitsForWorkThatFinishes) {
  bool done = false;
  PostQuitMessage(7);
  EXPECT_FALSE(RunWhileWindowWaits(&FinishesSoon, &done));
  EXPECT_TRUE(done);
  // The quit message is there again for the message loop.
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
}

TEST(RunWhileWindowWaitsDeathTest, AnEndingProgramDoesNotWaitForStalledWork) {
  // Without the bound the child waits for ever and the test never ends.
  EXPECT_EXIT(
      {
        PostQuitMessage(3);
        RunWhileWindowWaits(&Stalls, nullptr);
        ExitProcess(99);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
