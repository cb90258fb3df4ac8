// The save file in the browser. The game's folder lives in the page's memory
// and goes with it; the save, which must outlive the page, is kept in the
// page's storage (IndexedDB, one record per file, keyed by its name), which
// only the browser's main thread can reach. web/saves.js is that side.
//
// A replacement is written into a private buffer in memory, then handed to
// the page whole; the writer waits until the page's transaction has
// committed, or failed: only a stored save is reported saved, and a failed
// store leaves the stored save as it was. The page lets one tab write at a
// time and replaces a record whole, so two tabs never blend a save. Reading
// first fetches the stored save into the folder in memory, so a Load reads
// what the storage holds now, another tab's save included.
//
// The page's memory holds no other copy of the game, so nothing is left
// behind to clear and no lock is needed (flock is a stub here anyway).
#include <emscripten.h>
#include <emscripten/threading.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "simulation/save_file.h"
#include "simulation/sys_file.h"
#include "simulation/sys_file_unix.h"

namespace {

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

enum RequestKind : int { REQUEST_STORE = 0, REQUEST_FETCH = 1 };

// One request to the page, waited on by the thread that made it; the page
// answers on the browser's main thread through brimdell_page_answered.
struct PageRequest {
  RequestKind what;
  const char* name;      // the file's record in the page's storage
  const char* path;      // fetch: where in the folder the record goes
  const uint8_t* bytes;  // store: the file's contents
  size_t size;
  std::mutex guard;
  std::condition_variable answered;
  bool done = false;  // guarded
  int answer = PAGE_FAILED;
};

// Hands a request to the page's store() or fetch() (web/saves.js). The
// bytes are copied out of the game's memory here, before the call returns.
// Browser's main thread; the answer comes later, from its event loop.
EM_JS(void, ask_page,
      (int what, const char* name, const char* path, const uint8_t* bytes, size_t size,
       void* request),
      {
        var answer = function(outcome) { Module._brimdell_page_answered(request, outcome); };
        try {
          var saves = Module.brimdellSaves;
          if (what == 0)
            saves.store(HEAPU8.slice(bytes, bytes + size), UTF8ToString(name), answer);
          else
            saves.fetch(UTF8ToString(path), UTF8ToString(name), answer);
        } catch (e) {
          answer(3);
        }
      });

// Tells the page that a save set out (1) or landed or failed (-1), so that
// closing the tab meanwhile asks the player first. Browser's main thread.
EM_JS(void, tell_page_saves_changed, (int change), {
  var saves = Module.brimdellSaves;
  if (saves) change > 0 ? saves.began() : saves.ended();
});

void ask_page_now(PageRequest* request) {
  ask_page(request->what, request->name, request->path, request->bytes, request->size, request);
}

void tell_page_now(int change) { tell_page_saves_changed(change); }

// Sends a request to the page and waits until the page's storage has done
// it or failed. Never the browser's main thread, whose event loop does it.
int ask_page_and_wait(PageRequest& request) {
  emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, ask_page_now, &request);
  std::unique_lock lock(request.guard);
  request.answered.wait(lock, [&] { return request.done; });
  return request.answer;
}

void tell_page_save_began() {
  emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, tell_page_now, 1);
}

void tell_page_save_ended() {
  emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, tell_page_now, -1);
}

// A save being written: the private "temporary file" of a replacement, which
// FileReplacement::file points to here.
struct SaveInMemory {
  char* bytes = nullptr;  // open_memstream's buffer, final once the stream is closed
  size_t size = 0;
};

SaveInMemory* save_in_memory(const FileReplacement& file) {
  return reinterpret_cast<SaveInMemory*>(file.file);
}

// Frees the save in memory; the stored save is untouched.
void drop_save_in_memory(FileReplacement& file) {
  if (SaveInMemory* save = save_in_memory(file)) {
    free(save->bytes);
    delete save;
  }
  file.file = -1;
}

std::string path_in(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// A 1 MB buffer for the one reading stream a thread has open at a time (the
// game closes each before opening the next). Here the C library ignores the
// size asked of setvbuf without a buffer and keeps 1 KB, and each time a
// stream empties one, the next comes from the browser's main thread, which
// holds the files: 9,450 round trips a Load where ten will do.
char* reading_buffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique<char[]>(FILE_STREAM_BUFFER_BYTES);
  return buffer.get();
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FILE_REGULAR;
  if (S_ISDIR(mode)) return FILE_FOLDER;
  if (S_ISFIFO(mode)) return FILE_PIPE;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FILE_DEVICE;
  return FILE_OTHER;
}

}  // namespace

// Where the page puts a file the player offers as the save before asking
// whether the game can load it; web/saves.js uses the same path.
constexpr const char* OFFERED_SAVE_PATH = "/tmp/offered.wld";

// Whether the file at OFFERED_SAVE_PATH is a save the game can load; when it
// is not, the line a Load would print about it is printed. Browser's main thread.
extern "C" EMSCRIPTEN_KEEPALIVE int brimdell_check_offered_save() {
  const bool taken = check_save_file(OFFERED_SAVE_PATH);
  fflush(stdout);
  return taken ? 1 : 0;
}

// The page's answer to a PageRequest. Browser's main thread.
extern "C" EMSCRIPTEN_KEEPALIVE void brimdell_page_answered(void* asked, int answer) {
  PageRequest* request = static_cast<PageRequest*>(asked);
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
    PageRequest request;
    request.what = REQUEST_FETCH;
    request.name = name.c_str();
    request.path = real.c_str();
    const int answer = ask_page_and_wait(request);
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
  setvbuf(stream, reading_buffer(), _IOFBF, FILE_STREAM_BUFFER_BYTES);
  return 0;
}

int begin_replacement(const char* path, FileReplacement& file) {
  file = FileReplacement{};
  const int error = locate_real_file(path, file.dir_path, file.final_name);
  if (error != 0) return error;
  // A folder or a device at the name stays what it is, as a Load says.
  struct stat old_file;
  if (stat(path_in(file.dir_path, file.final_name).c_str(), &old_file) == 0 &&
      !S_ISREG(old_file.st_mode))
    return S_ISDIR(old_file.st_mode) ? EISDIR : EINVAL;
  file.file = reinterpret_cast<intptr_t>(new SaveInMemory);
  tell_page_save_began();
  return 0;
}

FILE* open_replacement_stream(const FileReplacement& file) {
  // No system call per buffer: the stream only grows a buffer in memory.
  SaveInMemory& save = *save_in_memory(file);
  return open_memstream(&save.bytes, &save.size);
}

int finish_replacement(FileReplacement& file, bool& replaced) {
  const SaveInMemory& save = *save_in_memory(file);
  replaced = false;
  if (!save.bytes) {  // no stream was ever closed onto it: nothing to store
    abandon_replacement(file);
    return EIO;
  }
  PageRequest request;
  request.what = REQUEST_STORE;
  request.name = file.final_name.c_str();
  request.bytes = reinterpret_cast<const uint8_t*>(save.bytes);
  request.size = save.size;
  const int error = error_of(ask_page_and_wait(request));
  replaced = error == 0;
  drop_save_in_memory(file);
  tell_page_save_ended();
  return error;
}

void abandon_replacement(FileReplacement& file) {
  if (file.file == -1) return;
  drop_save_in_memory(file);
  tell_page_save_ended();
}
