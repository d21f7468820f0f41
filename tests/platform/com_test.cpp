/*
 * Checks the error-code, GUID text and task-allocator basics that other COM-style code builds on,
 * including their edge values.
 */
#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/testhooks.h"

#include <thread>

TEST(Results, ZeroLastErrorIsAFailure) {
  // The Windows macro turns 0 into S_OK. Here it gives E_FAIL, so a failed call that set no error
  // code still reads as a failure.
  EXPECT_EQ(HRESULT_FROM_WIN32(0), E_FAIL);
  SetLastError(0);
  EXPECT_TRUE(FAILED(HResultFromLastError()));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), static_cast<HRESULT>(0x80070570));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA), static_cast<HRESULT>(0x800700EA));
  // A value that is already a failure HRESULT passes through unchanged.
  EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<DWORD>(E_PENDING)), E_PENDING);
}

TEST(Results, LastErrorIsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD seen = 99;
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Guid, BraceTextRoundTrip) {
  const GUID g{0x4B7E6197, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
  EXPECT_EQ(GuidToText(g), "{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046}");
  GUID back{};
  ASSERT_TRUE(GuidFromText("{4b7e6197-91c5-4f0a-b3d2-5e8c17a9f046}", &back));
  EXPECT_EQ(back, g);
  // In turn: empty, one digit short, no braces, a dash out of place, and a digit that is not
  // hexadecimal.
  for (const char* bad : {"", "{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F04}", "4B7E6197-91C5-4F0A-B3D2-5E8C17A9F0466",
                          "{4B7E6197-91C5-4F0A-B3D25-E8C17A9F046}", "{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F04G}"}) {
    EXPECT_FALSE(GuidFromText(bad, &back)) << bad;
  }
  // The text has 38 characters and needs a 39th for the terminator, which the returned length
  // includes.
  char small[38];
  EXPECT_EQ(StringFromGUID2(g, small, sizeof small), 0);
  char enough[39];
  EXPECT_EQ(StringFromGUID2(g, enough, sizeof enough), 39);
}

TEST(TaskAllocator, HookFailsExactlyTheNextAllocations) {
  nvhooks::Set(nvhooks::FailNext{nvhooks::kTaskAllocation, 2});
  EXPECT_EQ(CoTaskMemAlloc(16), nullptr);
  // Reallocating null counts as an allocation, so it uses up the second failure.
  EXPECT_EQ(CoTaskMemRealloc(nullptr, 16), nullptr);
  void* p = CoTaskMemAlloc(16);
  ASSERT_NE(p, nullptr);
  CoTaskMemFree(p);
}
