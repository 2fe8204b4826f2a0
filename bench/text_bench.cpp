// Classification lower-cases every command line of every full sample (about 2,000 rows).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "util/text.h"

namespace {

// 2000 rows. Every tenth row (i % 10 == 0) is a long browser command line, every row with i % 10
// == 1 has non-ASCII letters in its path, and the rest are short.
std::vector<std::string> commands() {
  std::vector<std::string> out;
  for (int i = 0; i < 2000; ++i) {
    if (i % 10 == 0)
      out.push_back("/usr/lib/firefox/firefox -contentproc -childID " + std::to_string(i) +
                    " -isForBrowser -prefsLen 31337 -prefMapSize 244787 -jsInitLen 277276 "
                    "-parentBuildID 20241101000000 -appDir /usr/lib/firefox/browser true tab");
    else if (i % 10 == 1)
      out.push_back("/usr/bin/python3 /home/Пользователь/Проекты/Сервер/manage.py runserver");
    else
      out.push_back("/usr/libexec/gvfsd-metadata --Options=" + std::to_string(i));
  }
  return out;
}

// Rows are built once, and each iteration lower-cases all 2000 of them.
void BM_LowerCaseAllCommands(benchmark::State& state) {
  const auto rows = commands();
  for (auto _ : state)
    for (const auto& row : rows) benchmark::DoNotOptimize(brevolin::to_lower(row));
}
BENCHMARK(BM_LowerCaseAllCommands);

}  // namespace
