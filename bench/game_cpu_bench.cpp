// CPU use of the running game at 60 ticks per second, 1440 x 900, under the
// X server named by DISPLAY: rendering (the render thread and the GL driver's
// rasteriser threads) against everything else (main thread, 25 enemies, the
// library's own threads). Prints figures; asserts nothing.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "e2e/harness.h"

namespace {

struct ThreadTime {
  std::string name;
  double cpu_seconds = 0;
};

// utime + stime of every thread of the process, by thread id.
std::map<int, ThreadTime> sample_threads(pid_t pid) {
  std::map<int, ThreadTime> threads;
  const std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(task_dir.c_str());
  if (!dir) return threads;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = task_dir + "/" + entry->d_name;
    std::ifstream stat_file(base + "/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    std::ifstream comm_file(base + "/comm");
    ThreadTime time;
    std::getline(comm_file, time.name);
    time.cpu_seconds = static_cast<double>(utime + stime) / ticks;
    threads[std::stoi(entry->d_name)] = time;
  }
  closedir(dir);
  return threads;
}

// Which share a thread's time counts toward.
std::string classify(int tid, pid_t pid, const std::string& name) {
  if (tid == pid) return "main";
  if (name == "render") return "render";
  if (name.rfind("llvmpipe", 0) == 0) return "gl_driver";
  if (name.rfind("enemy", 0) == 0) return "enemies";
  return "other";
}

}  // namespace

int main() {
  const double seconds = 10.0;
  GameRun run;
  if (!start_game(run)) return 1;
  const Window game = start_new_world(run);
  if (!game) {
    fprintf(stderr, "the game did not start:\n%s", run.output.c_str());
    finish_game(run);
    return 1;
  }
  pump(run, 3.0);  // let the threads settle and the enemies land
  const auto before = sample_threads(run.pid);
  pump(run, seconds);
  const auto after = sample_threads(run.pid);
  std::map<std::string, double> share;
  for (const auto& [tid, time] : after) {
    const auto earlier = before.find(tid);
    const double used =
        time.cpu_seconds - (earlier == before.end() ? 0 : earlier->second.cpu_seconds);
    share[classify(tid, run.pid, time.name)] += used / seconds * 100.0;
  }
  close_window(run, game);
  wait_exit(run);
  finish_game(run);
  for (const char* part : {"render", "gl_driver", "main", "enemies", "other"})
    printf("game_cpu_%s: %.1f %% of one core\n", part, share[part]);
  const double rendering = share["render"] + share["gl_driver"];
  const double rest = share["main"] + share["enemies"] + share["other"];
  printf("game_cpu_rendering: %.1f %% of one core\n", rendering);
  printf("game_cpu_not_rendering: %.1f %% of one core (target under 5 %%)\n", rest);
  return 0;
}
