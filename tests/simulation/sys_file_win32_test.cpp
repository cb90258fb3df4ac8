// The save file's Windows side, run under Wine: whole replacements in a
// folder whose name is not ASCII, a read-only save kept, leftovers cleared but
// never a live copy's file, the old save kept when the swap fails, and only a
// regular file read. Built apart from the other tests, with the cross
// compiler; see the README.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "simulation/sys_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::wstring wide(const std::string& utf8) {
  const int count =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), count);
  return text;
}

std::string narrow(const std::wstring& text) {
  const int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), count,
                      nullptr, nullptr);
  return utf8;
}

// Replaces `path` with `bytes` as a save does. Returns the error; `replaced` as finish says.
int replace_with(const std::string& path, const Bytes& bytes, bool& replaced) {
  replaced = false;
  FileReplacement file;
  const int error = begin_replacement(path.c_str(), file);
  if (error != 0) return error;
  FILE* out = open_replacement_stream(file);
  if (!out) {
    abandon_replacement(file);
    return EIO;
  }
  const bool written = write_owned_stream(out, bytes.data(), bytes.size());
  if (fclose(out) != 0 || !written) {
    abandon_replacement(file);
    return EIO;
  }
  return finish_replacement(file, replaced);
}

// The whole file at `path` as open_reading_stream reads it; empty when it cannot.
Bytes read_back(const std::string& path) {
  FILE* in = nullptr;
  FileKind kind = FILE_OTHER;
  if (open_reading_stream(path.c_str(), in, kind) != 0) return {};
  Bytes bytes;
  uint8_t block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, in)) > 0)
    bytes.insert(bytes.end(), block, block + got);
  fclose(in);
  return bytes;
}

// A big enough file that a torn one would show: 1 MiB of one value.
Bytes save_of(uint8_t value) { return Bytes(1 << 20, value); }

// Every test works in a fresh folder named as a German player's would be.
class SysFileWin32Test : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = narrow(temp) + "Jürgen-Spiele-" + std::to_string(GetCurrentProcessId()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(CreateDirectoryW(wide(dir_).c_str(), nullptr));
    save_ = dir_ + "\\BrimdellSave.wld";
  }
  void TearDown() override {
    for (const std::string& name : names_here()) {
      const std::wstring path = wide(dir_ + "\\" + name);
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
    }
    RemoveDirectoryW(wide(dir_).c_str());
  }

  // The names in the folder, sorted.
  std::vector<std::string> names_here() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE listing = FindFirstFileW(wide(dir_ + "\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = narrow(found.cFileName);
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_, save_;
};

TEST_F(SysFileWin32Test, ReplacesTheWholeFileInAFolderWithAnUmlaut) {
  bool replaced = false;
  ASSERT_EQ(replace_with(save_, save_of(1), replaced), 0);
  EXPECT_TRUE(replaced);
  ASSERT_EQ(replace_with(save_, save_of(2), replaced), 0) << "a second save replaces the first";
  EXPECT_EQ(read_back(save_), save_of(2));
  EXPECT_EQ(names_here(), (std::vector<std::string>{"BrimdellSave.wld"}));
}

TEST_F(SysFileWin32Test, ReplacesTheFileOnTheDriveWineGivesTheLinuxFolders) {
  if (GetFileAttributesW(L"Z:\\tmp") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "not under Wine";
  const std::string dir = "Z:\\tmp\\brimdell-Jürgen-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(wide(dir).c_str(), nullptr));
  const std::string save = dir + "\\BrimdellSave.wld";
  bool replaced = false;
  EXPECT_EQ(replace_with(save, save_of(1), replaced), 0);
  EXPECT_EQ(replace_with(save, save_of(2), replaced), 0);
  EXPECT_EQ(read_back(save), save_of(2));
  DeleteFileW(wide(save).c_str());
  EXPECT_TRUE(RemoveDirectoryW(wide(dir).c_str())) << "a file other than the save was left";
}

TEST_F(SysFileWin32Test, ReadOnlySaveIsKept) {
  bool replaced = true;
  ASSERT_EQ(replace_with(save_, save_of(1), replaced), 0);
  ASSERT_TRUE(SetFileAttributesW(wide(save_).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(replace_with(save_, save_of(2), replaced), EACCES);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(read_back(save_), save_of(1));
  EXPECT_EQ(names_here(), (std::vector<std::string>{"BrimdellSave.wld"}));
}

TEST_F(SysFileWin32Test, FailedSwapKeepsTheOldSaveAndLeavesNoTemporaryFile) {
  bool replaced = true;
  ASSERT_EQ(replace_with(save_, save_of(1), replaced), 0);
  // Another program holds the save open and lets nobody replace it meanwhile.
  const HANDLE holder = CreateFileW(wide(save_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_NE(replace_with(save_, save_of(2), replaced), 0);
  EXPECT_FALSE(replaced);
  CloseHandle(holder);
  EXPECT_EQ(read_back(save_), save_of(1));
  EXPECT_EQ(names_here(), (std::vector<std::string>{"BrimdellSave.wld"}));
}

TEST_F(SysFileWin32Test, LeftoversAreClearedButNeverALiveCopysFile) {
  bool replaced = false;
  ASSERT_EQ(replace_with(save_, save_of(1), replaced), 0);
  // Another copy is writing its save right now; a killed one left its file behind.
  FileReplacement live;
  ASSERT_EQ(begin_replacement(save_.c_str(), live), 0);
  const std::string dead = temporary_name("BrimdellSave.wld", 0xdead);
  const HANDLE made = CreateFileW(wide(dir_ + "\\" + dead).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  ASSERT_EQ(replace_with(save_, save_of(2), replaced), 0);
  EXPECT_EQ(names_here(), (std::vector<std::string>{"BrimdellSave.wld", live.temp_name}));
  // The live copy's save lands whole after all.
  FILE* out = open_replacement_stream(live);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(write_owned_stream(out, save_of(3).data(), save_of(3).size()));
  EXPECT_EQ(fclose(out), 0);
  EXPECT_EQ(finish_replacement(live, replaced), 0);
  EXPECT_EQ(names_here(), (std::vector<std::string>{"BrimdellSave.wld"}));
  EXPECT_EQ(read_back(save_), save_of(3));
}

TEST_F(SysFileWin32Test, TwoWritersAtOnceAlwaysLeaveOneWholeSave) {
  bool replaced = false;
  ASSERT_EQ(replace_with(save_, save_of(1), replaced), 0);
  std::atomic<int> failed{0}, running{2};
  const auto writer = [&](uint8_t value) {
    for (int i = 0; i < 15; ++i) {
      bool done = false;
      // A reader holding the file for a moment may refuse one swap; that is no blend.
      const int error = replace_with(save_, save_of(value), done);
      failed += error != 0 && error != EACCES;
    }
    --running;
  };
  std::thread first(writer, 1), second(writer, 2);
  int torn = 0;
  while (running > 0) {
    const Bytes now = read_back(save_);
    torn += !now.empty() && now != save_of(1) && now != save_of(2);
  }
  first.join();
  second.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(names_here(), (std::vector<std::string>{"BrimdellSave.wld"}));
}

TEST_F(SysFileWin32Test, OnlyARegularFileIsRead) {
  FILE* in = nullptr;
  FileKind kind = FILE_REGULAR;
  EXPECT_EQ(open_reading_stream(save_.c_str(), in, kind), ENOENT);
  ASSERT_TRUE(CreateDirectoryW(wide(save_).c_str(), nullptr));
  EXPECT_EQ(open_reading_stream(save_.c_str(), in, kind), EINVAL);
  EXPECT_EQ(kind, FILE_FOLDER);
  EXPECT_EQ(in, nullptr);
  bool replaced = true;
  EXPECT_EQ(replace_with(save_, save_of(1), replaced), EISDIR) << "a folder is never replaced";
  EXPECT_FALSE(replaced);
}

}  // namespace
