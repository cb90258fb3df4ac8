// The save file's Windows side, run under Wine: whole replacements in a
// folder whose name is not ASCII and in one deeper than 260 characters, a
// read-only save kept, leftovers cleared but never a live copy's file, saves
// and loads while other programs read the save, the old save kept when the
// swap stays blocked, errors told as what happened, and only a regular file
// read. Built apart from the other tests, with the cross compiler; see
// docs/tests.md. Run with --read-in-a-loop, it is the other program that reads.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "simulation/sys_file.h"

// The Windows save file's translation of Win32 errors (sys_file_win32.cpp).
int errno_of_windows_error(DWORD error);

// A Win32 error the cross compiler's headers lack: the storage quota is used up.
constexpr DWORD DISK_QUOTA_EXCEEDED = 1295;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr DWORD LONGEST_TEST_PATH = 1024;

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

// A program that holds the save open without sharing its deletion, and for how long.
struct HolderCase {
  const char* name;
  int hold_ms;  // -1: until the save has given up
  bool saves;
};

TEST_F(SysFileWin32Test, SaveRidesOutAHolderForAMomentButKeepsTheOldSaveWhenItStaysBlocked) {
  const HolderCase cases[] = {
      {"held for a moment", 100, true},
      {"held until the save gives up", -1, false},
  };
  for (const HolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool replaced = !c.saves;
    ASSERT_EQ(replace_with(save_, save_of(1), replaced), 0);
    const HANDLE holder = CreateFileW(wide(save_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread letting_go;
    if (c.hold_ms >= 0)
      letting_go = std::thread([holder, &c] {
        Sleep(static_cast<DWORD>(c.hold_ms));
        CloseHandle(holder);
      });
    const int error = replace_with(save_, save_of(2), replaced);
    if (letting_go.joinable())
      letting_go.join();
    else
      CloseHandle(holder);
    if (c.saves) {
      EXPECT_EQ(error, 0);
      EXPECT_TRUE(replaced);
      EXPECT_EQ(read_back(save_), save_of(2));
    } else {
      EXPECT_EQ(error, EACCES);
      EXPECT_FALSE(replaced);
      EXPECT_EQ(read_back(save_), save_of(1));
    }
    EXPECT_EQ(names_here(), (std::vector<std::string>{"BrimdellSave.wld"}));
  }
}

// Files beside the test's folder `dir` through which it talks to its reading program.
struct ReaderFiles {
  std::string reading, stop, result;
};

ReaderFiles reader_files(const std::string& dir) {
  return {dir + "-reading", dir + "-stop", dir + "-result"};
}

// The other program: loads `save` as the game does, over and over, until
// `stop` exists; says it has read once by making `reading`, and writes
// "reads refused torn" to `result` at the end. A read that is neither whole
// save is torn. Returns the process's exit status.
int read_in_a_loop(const std::string& save, const ReaderFiles& files) {
  long reads = 0, refused = 0, torn = 0;
  while (GetFileAttributesW(wide(files.stop).c_str()) == INVALID_FILE_ATTRIBUTES) {
    const Bytes now = read_back(save);
    refused += now.empty();
    torn += !now.empty() && now != save_of(1) && now != save_of(2);
    if (++reads == 1)
      CloseHandle(CreateFileW(wide(files.reading).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                              nullptr));
  }
  FILE* out = _wfopen(wide(files.result).c_str(), L"w");
  if (!out) return 1;
  fprintf(out, "%ld %ld %ld\n", reads, refused, torn);
  return fclose(out) == 0 ? 0 : 1;
}

// A setting a program passes the one it starts. The paths travel this way,
// wide, since the narrow command line cannot hold "ü" in every code page.
std::string environment(const char* name) {
  wchar_t value[LONGEST_TEST_PATH];
  const DWORD length = GetEnvironmentVariableW(wide(name).c_str(), value, LONGEST_TEST_PATH);
  return length > 0 && length < LONGEST_TEST_PATH ? narrow(std::wstring(value, length)) : "";
}

// Waits, with a generous limit, until `path` exists.
bool wait_for_file(const std::string& path) {
  for (int i = 0; i < 12000; ++i) {
    if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
}

TEST_F(SysFileWin32Test, SavesAndLoadsWhileAnotherProgramReadsTheSaveInALoop) {
  bool replaced = false;
  ASSERT_EQ(replace_with(save_, save_of(1), replaced), 0);
  const ReaderFiles files = reader_files(dir_);
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --read-in-a-loop";
  ASSERT_TRUE(SetEnvironmentVariableW(L"BRIMDELL_READ_SAVE", wide(save_).c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"BRIMDELL_READ_DIR", wide(dir_).c_str()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION reader{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &reader));
  const bool reading = wait_for_file(files.reading);
  int refused = 0;
  for (int i = 0; reading && i < 200; ++i) {
    const int error = replace_with(save_, save_of(static_cast<uint8_t>(1 + i % 2)), replaced);
    refused += error != 0;
  }
  CloseHandle(
      CreateFileW(wide(files.stop).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  if (WaitForSingleObject(reader.hProcess, 120000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the reading program did not stop";
    TerminateProcess(reader.hProcess, 1);
  }
  DWORD status = 1;
  GetExitCodeProcess(reader.hProcess, &status);
  CloseHandle(reader.hProcess);
  CloseHandle(reader.hThread);
  long reads = 0, refused_reads = -1, torn = -1;
  if (FILE* in = _wfopen(wide(files.result).c_str(), L"r")) {
    if (fscanf(in, "%ld %ld %ld", &reads, &refused_reads, &torn) != 3) reads = 0;
    fclose(in);
  }
  for (const std::string& path : {files.reading, files.stop, files.result})
    DeleteFileW(wide(path).c_str());
  ASSERT_TRUE(reading) << "the reading program never read the save";
  EXPECT_EQ(refused, 0) << "saves refused while another program read the save";
  EXPECT_EQ(status, 0u);
  EXPECT_GT(reads, 1);
  EXPECT_EQ(refused_reads, 0) << "loads refused while the save was being replaced";
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(read_back(save_), save_of(2));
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
      failed += replace_with(save_, save_of(value), done) != 0;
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

// A save whose folder is deep: how the save is named, and the folder's length.
struct DeepCase {
  const char* name;
  size_t folder_chars;
  bool relative;  // named from the working folder, as the game names it
};

TEST_F(SysFileWin32Test, SavesAndLoadsInAFolderDeeperThan260Characters) {
  const DeepCase cases[] = {
      {"game folder of 235 characters, save named from it", 235, true},
      {"folder of 300 characters, save named in full", 300, false},
  };
  wchar_t home[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, home), 0u);
  for (const DeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Folders of 60 characters each, then one that makes up the length.
    std::vector<std::string> folders{dir_};
    while (folders.back().size() < c.folder_chars) {
      const size_t left = c.folder_chars - folders.back().size() - 1;
      folders.push_back(folders.back() + "\\" + std::string(std::min<size_t>(left, 60), 'd'));
    }
    for (size_t i = 1; i < folders.size(); ++i)
      ASSERT_TRUE(CreateDirectoryW(wide("\\\\?\\" + folders[i]).c_str(), nullptr));
    ASSERT_EQ(folders.back().size(), c.folder_chars);
    const std::string full = folders.back() + "\\BrimdellSave.wld";
    const std::string save = c.relative ? "BrimdellSave.wld" : full;
    if (c.relative) {
      ASSERT_TRUE(SetCurrentDirectoryW(wide(folders.back()).c_str()));
    }
    bool replaced = false;
    EXPECT_EQ(replace_with(save, save_of(1), replaced), 0);
    EXPECT_EQ(replace_with(save, save_of(2), replaced), 0) << "a second save replaces the first";
    EXPECT_EQ(read_back(save), save_of(2));
    SetCurrentDirectoryW(home);
    EXPECT_TRUE(DeleteFileW(wide("\\\\?\\" + full).c_str()));
    for (size_t i = folders.size() - 1; i > 0; --i)
      EXPECT_TRUE(RemoveDirectoryW(wide("\\\\?\\" + folders[i]).c_str()))
          << "a file other than the save was left in " << folders[i];
  }
}

// A Win32 error and the console's words for it.
struct ErrorCase {
  DWORD error;
  const char* says;
};

TEST(SysFileWin32Errors, WindowsErrorsAreToldAsWhatHappened) {
  const ErrorCase cases[] = {
      {ERROR_NETWORK_ACCESS_DENIED, "Permission denied"},
      {ERROR_ACCESS_DENIED, "Permission denied"},
      {ERROR_SHARING_VIOLATION, "Permission denied"},
      {ERROR_DISK_FULL, "No space left on device"},
      {ERROR_HANDLE_DISK_FULL, "No space left on device"},
      {DISK_QUOTA_EXCEEDED, "No space left on device"},
      {ERROR_NOT_ENOUGH_QUOTA, "No space left on device"},
      {ERROR_PATH_NOT_FOUND, "No such file or directory"},
      {ERROR_WRITE_PROTECT, "Read-only file system"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_STREQ(strerror(errno_of_windows_error(c.error)), c.says);
  }
}

}  // namespace

// The tests, or with --read-in-a-loop the program that reads the save while
// the tests replace it.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--read-in-a-loop") == 0)
    return read_in_a_loop(environment("BRIMDELL_READ_SAVE"),
                          reader_files(environment("BRIMDELL_READ_DIR")));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
