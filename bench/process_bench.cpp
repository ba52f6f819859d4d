// Whole-process times of the program as a user runs it: a fresh process
// for every picture, its standard output to /dev/null (or, with -file 1,
// into a file), with the wall time,
// the user and the system time the kernel reports for it and all its
// threads. Beside each case the time of a `cat` process copying the same
// bytes from a file (in the page cache) to the same place in the same run
// (the floor for producing them); every wall time is the median of several runs (user and system
// times their mean, as the kernel counts them in ticks), the program's and
// cat's runs taken in turn so that both see the same load.
//
//   process_bench ORBVIS... [-runs N] [-day FILE] [-night FILE] [-only NAME]... [-file 0|1]
//
// ORBVIS is the program to time; with several (another build's binary
// for the figures of before), each run of every case goes to each of them
// in turn, each going first in its turn, so that they share the load of
// the moment. -only (which may be given several times) keeps the cases
// whose names hold one of its words. Without -day and -night the benchmark makes a 2048 x 1024
// day image and night image (PNG) of its own. The animation case draws
// 100 textured 1920 x 1080 frames: in one run with -frames when the
// program has it, else as 100 runs, as a script had to; its figure is the
// time per frame beside one whole run that draws a single frame.
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
  double wall = 0, user = 0, sys = 0;  // seconds
};

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs argv with standard output into `out` (null: /dev/null), standard
// error into /dev/null; the times of the process and its threads.
Times run(const std::vector<std::string>& args, const char* out, bool must_succeed = true) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    const int fd = open(out ? out : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    if (fd < 0 || null < 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    dup2(null, STDIN_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("wait4");
    std::exit(1);
  }
  Times t;
  t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  t.user = seconds_of(usage.ru_utime);
  t.sys = seconds_of(usage.ru_stime);
  if (must_succeed && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    std::fprintf(stderr, "process_bench: %s failed (status %d)\n", args[0].c_str(), status);
    std::exit(1);
  }
  return t;
}

// The kernel counts a process's user and system time in whole clock
// ticks (4 ms here) for short runs: one run's figure is 0 or a tick, and
// so is a median of them. The mean of many runs is the time itself.
double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

off_t file_size(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// A 2048 x 1024 image that decodes like a photograph of the Earth: smooth
// bands with noise on them (a flat image would compress to nothing).
void write_test_image(const std::string& path, bool night) {
  const int w = 2048, h = 1024;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!f || !png || !info || setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "process_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(3 * w);
  uint32_t seed = night ? 12345 : 678;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28);
      const double s = std::sin(x * 0.01) * std::cos(y * 0.013);
      const int base = night ? (s > 0.7 ? 180 : 10) : static_cast<int>(100 + 80 * s);
      row[3 * x] = static_cast<uint8_t>(std::clamp(base + noise, 0, 255));
      row[3 * x + 1] = static_cast<uint8_t>(std::clamp(base + 20 - noise, 0, 255));
      row[3 * x + 2] = static_cast<uint8_t>(std::clamp(night ? base : 200 - base + noise, 0, 255));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

struct Case {
  std::string name;
  std::vector<std::string> args;  // after the program's name
};

bool has_frames_option(const std::string& orbvis, const std::string& folder) {
  const std::string help = folder + "/help.txt";
  std::vector<std::string> args{orbvis, "-help"};
  run(args, help.c_str(), false);
  std::FILE* f = std::fopen(help.c_str(), "r");
  if (!f) return false;
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text.find("-frames") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: process_bench ORBVIS... [-runs N] [-day FILE] [-night FILE] [-only NAME]... [-file 0|1]\n");
    return 2;
  }
  // Every program named before the first option is timed, each run of
  // each case by turns, so that all of them see the same load.
  std::vector<std::string> programs;
  int first_option = 1;
  for (; first_option < argc && argv[first_option][0] != '-'; first_option++) programs.push_back(argv[first_option]);
  if (programs.empty()) {
    std::fprintf(stderr, "process_bench: no program to time\n");
    return 2;
  }
  int runs = 7;
  std::string day, night;
  std::vector<std::string> only;
  bool to_file = false;
  for (int i = first_option; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "-runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "-day")
      day = argv[i + 1];
    else if (a == "-night")
      night = argv[i + 1];
    else if (a == "-file")
      to_file = std::atoi(argv[i + 1]) != 0;
    else if (a == "-only")
      only.push_back(argv[i + 1]);
  }
  auto wanted = [&](const std::string& name) {
    return only.empty() || std::any_of(only.begin(), only.end(),
                                       [&](const std::string& o) { return name.find(o) != std::string::npos; });
  };
  char folder_template[] = "/tmp/process_bench.XXXXXX";
  if (!mkdtemp(folder_template)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = folder_template;
  if (day.empty()) {
    day = folder + "/day.png";
    write_test_image(day, false);
  }
  if (night.empty()) {
    night = folder + "/night.png";
    write_test_image(night, true);
  }

  const std::vector<std::string> common{"-time", "1750000000", "-pos", "fixed,20,10", "-nostars"};
  const std::vector<std::string> k4{"-size", "3840,2160"};
  const std::vector<std::string> hd{"-size", "1920,1080"};
  const std::vector<std::string> maps{"-daymap", day, "-nightmap", night};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<Case> cases{
      {"globe 4K PPM", join({{"-ppm"}, k4, common})},
      {"Mercator 4K PPM", join({{"-ppm", "-proj", "merc"}, k4, common})},
      {"globe 4K PNG", join({{"-png"}, k4, common})},
      {"textured 4K PPM", join({{"-ppm"}, k4, maps, common})},
      {"textured 4K PNG", join({{"-png"}, k4, maps, common})},
      // Day, night and cloud images (the night image's brightness as the cover).
      {"clouds 4K PPM", join({{"-ppm"}, k4, maps, {"-cloudmap", night}, common})},
      {"globe 1080p GIF", join({{"-gif"}, hd, common})},
      // Smaller pictures, whose PNG must not pay for the workers of a 4K one.
      {"globe 1080p PPM", join({{"-ppm"}, hd, common})},
      {"globe 1080p PNG", join({{"-png"}, hd, common})},
      {"globe 512 PPM", join({{"-ppm"}, common})},
      {"globe 512 PNG", join({{"-png"}, common})},
  };

  std::printf("%-18s %9s %9s %7s %9s %9s %6s\n", "case", "wall ms", "cat ms", "x cat", "user ms", "sys ms",
              "sys %");
  const std::size_t n = programs.size();
  auto label = [&](const std::string& name, std::size_t p) {
    return n == 1 ? name : name + " [" + std::to_string(p + 1) + "]";
  };
  const std::string out = folder + "/out", copy = folder + "/copy";
  for (const Case& c : cases) {
    if (!wanted(c.name)) continue;
    std::vector<std::vector<double>> wall(n), user(n), sys(n);
    std::vector<double> floor;
    std::vector<long long> bytes(n);
    for (std::size_t p = 0; p < n; p++) {
      std::vector<std::string> args{programs[p]};
      args.insert(args.end(), c.args.begin(), c.args.end());
      // The first run keeps its bytes for cat and warms the caches (the
      // images, the program).
      run(args, out.c_str());
      bytes[p] = static_cast<long long>(file_size(out));
    }
    for (int r = 0; r < runs; r++) {
      // The programs take turns at going first: the one run right after
      // another program pays for some of its end (measured here: the
      // second of two identical binaries took 0.3-0.5 ms longer on a
      // 512 x 512 picture), and the turns share that out.
      for (std::size_t k = 0; k < n; k++) {
        const std::size_t p = (static_cast<std::size_t>(r) + k) % n;
        std::vector<std::string> args{programs[p]};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Times t = run(args, to_file ? copy.c_str() : nullptr);
        wall[p].push_back(t.wall);
        user[p].push_back(t.user);
        sys[p].push_back(t.sys);
      }
      // The last program's bytes.
      floor.push_back(run({"/bin/cat", out}, to_file ? copy.c_str() : nullptr).wall);
    }
    const double f = median(floor);
    for (std::size_t p = 0; p < n; p++) {
      const double w = median(wall[p]), u = mean(user[p]), s = mean(sys[p]);
      std::printf("%-18s %9.1f %9.1f %7.2f %9.1f %9.1f %5.1f%%   (%lld bytes)\n", label(c.name, p).c_str(), w * 1e3,
                  f * 1e3, w / f, u * 1e3, s * 1e3, u > 0 ? 100 * s / u : 0.0, bytes[p]);
    }
    std::fflush(stdout);
  }

  if (wanted("animation")) {
    // 100 textured frames, a minute apart, as PPM files.
    const int frames = 100;
    std::vector<std::vector<double>> per_frame(n), single(n), sys_share(n);
    std::vector<bool> in_one_run(n);
    for (std::size_t p = 0; p < n; p++) in_one_run[p] = has_frames_option(programs[p], folder);
    const std::string single_out = folder + "/single.ppm";
    for (int r = 0; r < std::max(1, runs / 2); r++) {
      for (std::size_t k = 0; k < n; k++) {
        const std::size_t p = (static_cast<std::size_t>(r) + k) % n;
        const std::vector<std::string> one = join({{programs[p], "-ppm"}, hd, maps, common});
        single[p].push_back(run(one, single_out.c_str()).wall);
        Times total;
        if (in_one_run[p]) {
          std::vector<std::string> args = one;
          for (const char* a : {"-frames", "100", "-timestep", "60", "-output"}) args.push_back(a);
          args.push_back(folder + "/frame-%03d.ppm");
          total = run(args, nullptr);
        } else {
          for (int k = 0; k < frames; k++) {
            std::vector<std::string> args = one;
            args[std::find(args.begin(), args.end(), "1750000000") - args.begin()] =
                std::to_string(1750000000 + 60 * k);
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%03d.ppm", k);
            const Times t = run(args, (folder + name).c_str());
            total.wall += t.wall;
            total.user += t.user;
            total.sys += t.sys;
          }
        }
        per_frame[p].push_back(total.wall / frames);
        sys_share[p].push_back(total.user > 0 ? 100 * total.sys / total.user : 0);
      }
    }
    for (std::size_t p = 0; p < n; p++) {
      const double pf = median(per_frame[p]), s1 = median(single[p]);
      std::printf("%-18s %9.1f ms a frame (%s); one 1080p textured run %.1f ms; ratio %.2f; sys %.1f%%\n",
                  label("animation 100", p).c_str(), pf * 1e3, in_one_run[p] ? "one run, -frames" : "100 runs",
                  s1 * 1e3, pf / s1, median(sys_share[p]));
    }
    for (int k = 0; k < frames; k++) {
      char name[64];
      std::snprintf(name, sizeof name, "/frame-%03d.ppm", k);
      unlink((folder + name).c_str());
    }
    unlink(single_out.c_str());
  }
  for (const char* f : {"/out", "/copy", "/day.png", "/night.png", "/help.txt"}) unlink((folder + f).c_str());
  rmdir(folder.c_str());
  return 0;
}
