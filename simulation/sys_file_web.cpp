// The save file in the browser. The game's folder lives in the page's memory
// and goes with it; the save, which must outlive the page, is kept in the
// page's storage (IndexedDB, one record per file, keyed by its name), which
// only the browser's main thread can reach. web/saves.js is that side.
//
// A replacement writes a private temporary file in memory as on Linux, then
// asks the page to store its bytes and waits until the page's transaction has
// committed, or failed: only a stored save is put in place and reported
// saved, and a failed store leaves the stored save as it was. The page lets
// one tab write at a time, and a record is replaced whole, so two tabs never
// blend a save. Reading first fetches the stored save into memory, so a Load
// reads what the storage holds now, another tab's save included.
//
// The page's memory has no other copy of the game in it, so nothing is left
// behind to clear and no lock is needed (flock is a stub here anyway).
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <random>

#include "simulation/sys_file.h"
#include "simulation/sys_file_unix.h"

namespace {

constexpr int NAME_ATTEMPTS = 16;

// What the page answers, as web/saves.js numbers it.
enum PageAnswer : int {
  PAGE_DONE = 0,
  PAGE_FULL = 1,     // the storage's quota is used up
  PAGE_REFUSED = 2,  // the browser keeps no storage for the page (a private window)
  PAGE_FAILED = 3,   // anything else, the page's side missing included
  PAGE_MISSING = 4,  // no such file is stored
};

int error_of(int answer) {
  switch (answer) {
    case PAGE_DONE: return 0;
    case PAGE_FULL: return ENOSPC;
    case PAGE_REFUSED: return EACCES;
    case PAGE_MISSING: return ENOENT;
    default: return EIO;
  }
}

// One request to the page, waited on by the thread that made it; the page
// answers on the browser's main thread through brimdell_page_answered.
struct PageRequest {
  std::mutex guard;
  std::condition_variable answered;
  bool done = false;  // guarded
  int answer = PAGE_FAILED;
};

int wait_for_answer(PageRequest& request) {
  std::unique_lock lock(request.guard);
  request.answered.wait(lock, [&] { return request.done; });
  return request.answer;
}

// Asks the page to store the file at `path` as the record `key`, and waits
// until the store is committed or has failed. Not on the browser's main
// thread, whose event loop must run the store.
int store_in_page(const std::string& path, const std::string& key) {
  PageRequest request;
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        var answer = function(outcome) { Module['_brimdell_page_answered']($2, outcome); };
        try {
          Module['brimdellSaves'].store(UTF8ToString($0), UTF8ToString($1), answer);
        } catch (e) {
          answer(3);
        }
      },
      path.c_str(), key.c_str(), &request);
  return wait_for_answer(request);
}

// Asks the page to write the stored record `key` to `path`, and waits.
int fetch_from_page(const std::string& path, const std::string& key) {
  PageRequest request;
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        var answer = function(outcome) { Module['_brimdell_page_answered']($2, outcome); };
        try {
          Module['brimdellSaves'].fetch(UTF8ToString($0), UTF8ToString($1), answer);
        } catch (e) {
          answer(3);
        }
      },
      path.c_str(), key.c_str(), &request);
  return wait_for_answer(request);
}

// Tells the page a save is on its way, or has landed or failed, so that
// closing the tab meanwhile asks the player first.
void tell_page_save_began() {
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module['brimdellSaves']) Module['brimdellSaves'].began();
  });
}

void tell_page_save_ended() {
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module['brimdellSaves']) Module['brimdellSaves'].ended();
  });
}

std::string path_in(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Makes a fresh temporary file beside the real one.
int make_temporary_file(FileReplacement& file) {
  std::random_device random;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    file.temp_name = temporary_name(file.final_name, random());
    errno = 0;
    file.file = open(path_in(file.dir_path, file.temp_name).c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.file >= 0) return 0;
    if (errno != EEXIST) return current_error();
  }
  return EEXIST;
}

// Removes the temporary file and closes it; the stored save is untouched.
void drop_temporary_file(FileReplacement& file) {
  if (file.file >= 0) unlink(path_in(file.dir_path, file.temp_name).c_str());
  close_quietly(file.file);
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FILE_REGULAR;
  if (S_ISDIR(mode)) return FILE_FOLDER;
  if (S_ISFIFO(mode)) return FILE_PIPE;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FILE_DEVICE;
  return FILE_OTHER;
}

}  // namespace

// The page's answer to a PageRequest. Browser's main thread.
extern "C" EMSCRIPTEN_KEEPALIVE void brimdell_page_answered(PageRequest* request, int answer) {
  std::lock_guard lock(request->guard);
  request->answer = answer;
  request->done = true;
  request->answered.notify_all();
}

int open_reading_stream(const char* path, FILE*& stream, FileKind& kind) {
  stream = nullptr;
  kind = FILE_REGULAR;
  std::string dir, name;
  int error = locate_real_file(path, dir, name);
  if (error != 0) return error;
  const std::string real = path_in(dir, name);
  // Something other than a file at the name is only looked at, never fetched over.
  struct stat info;
  const bool present = stat(real.c_str(), &info) == 0;
  if (!present || S_ISREG(info.st_mode)) {
    const int answer = fetch_from_page(real, name);
    // The storage is the truth: a copy in memory of a save no longer stored
    // (the player cleared the site's data) is no save.
    if (answer == PAGE_MISSING && present) unlink(real.c_str());
    if (answer != PAGE_DONE && answer != PAGE_MISSING) return error_of(answer);
  }
  errno = 0;
  const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return current_error();
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = current_error();
    if (errno == 0) {
      kind = kind_of(info.st_mode);
      error = EINVAL;
    }
    close(fd);
    return error;
  }
  stream = fdopen(fd, "rb");
  if (!stream) {
    error = current_error();
    close(fd);
    return error;
  }
  setvbuf(stream, nullptr, _IOFBF, FILE_STREAM_BUFFER_BYTES);
  return 0;
}

int begin_replacement(const char* path, FileReplacement& file) {
  file = FileReplacement{};
  int error = locate_real_file(path, file.dir_path, file.final_name);
  if (error != 0) return error;
  struct stat old_file;
  if (stat(path_in(file.dir_path, file.final_name).c_str(), &old_file) == 0 &&
      !S_ISREG(old_file.st_mode))
    return S_ISDIR(old_file.st_mode) ? EISDIR : EINVAL;
  error = make_temporary_file(file);
  if (error != 0) return error;
  tell_page_save_began();
  return 0;
}

int finish_replacement(FileReplacement& file, bool& replaced) {
  const std::string temp = path_in(file.dir_path, file.temp_name);
  const int error = error_of(store_in_page(temp, file.final_name));
  replaced = error == 0;
  // Once stored, the new save is the file: the copy in memory follows, and
  // would be fetched over before any read even if the rename failed.
  if (replaced && rename(temp.c_str(), path_in(file.dir_path, file.final_name).c_str()) == 0)
    close_quietly(file.file);
  drop_temporary_file(file);
  tell_page_save_ended();
  return error;
}

void abandon_replacement(FileReplacement& file) {
  const bool began = file.file >= 0;
  drop_temporary_file(file);
  if (began) tell_page_save_ended();
}
