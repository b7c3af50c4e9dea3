// `scripts/bench locale`: reading a 50 MB language file the way the program reads its languages.
// The file is a shipped language with one section grown to 50 MB of labels, written indented as a
// hand-edited file would be. Prints medians and 95th percentiles over repeated reads.

#include "i18n/language_config.h"
#include "i18n/language_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Decimal megabytes: 50,000,000 bytes, not 50 MiB.
constexpr std::size_t kFileBytes = 50 * 1000 * 1000;

std::string grownLanguageFile(const std::filesystem::path &shipped)
{
    std::ifstream in(shipped, std::ios::binary);
    // Throws when the shipped file is missing or empty, as empty text is not JSON.
    nlohmann::json language = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    // Stays valid through the loop, which adds keys inside this section only.
    auto &section = language["pages"]["list"];
    std::size_t bytes = language.dump(2).size();
    for (int i = 0; bytes < kFileBytes; ++i) {
        const std::string key = "benchLabel" + std::to_string(i);
        // Mixes multi-byte characters with quotes and a tab, so the reader has to decode escapes
        // in each added label.
        const std::string text = "剪贴板记录第 " + std::to_string(i) + " 条：\"quoted\" text\twith escapes";
        section[key] = text;
        // A running estimate, since dumping the whole tree on each turn would take far too long.
        // Dumping the text alone counts its quotes and escapes.
        bytes += key.size() + nlohmann::json(text).dump().size() + 10;
    }
    return language.dump(2);
}

// Nearest rank on a sorted copy; SAMPLES must not be empty. With 7 samples, 0.5 gives ceil(3.5) -
// 1 = 3, the fourth smallest, and 0.95 gives ceil(6.65) - 1 = 6, the largest.
double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(std::max(0.0, std::ceil(fraction * double(samples.size())) - 1));
    return samples[std::min(index, samples.size() - 1)];
}

} // namespace

int main()
{
    // BENCH_RUNS must be at least 1, as percentile() needs a sample.
    const int runs = std::getenv("BENCH_RUNS") ? std::atoi(std::getenv("BENCH_RUNS")) : 7;
    const auto folder = std::filesystem::temp_directory_path() / "vellumine-locale-bench";
    std::filesystem::create_directories(folder);
    const auto file = folder / "big.json";
    {
        // The block closes the stream, so all bytes are written out before the size is taken and
        // the reads begin.
        std::ofstream out(file, std::ios::binary);
        out << grownLanguageFile(std::filesystem::path(VELLUMINE_SOURCE_DIR) / "resources/locales/zhCN.json");
    }
    const auto size = std::filesystem::file_size(file);

    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        // Started before the open, so a sample covers opening and parsing.
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        auto opened = vellumine::i18n::LanguageFile::open(file.string(), error);
        if (!opened) {
            std::fprintf(stderr, "cannot open %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        const auto language = vellumine::i18n::read_language_config(std::move(*opened));
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Checked after the sample is taken, so it costs no measured time; a language without an
        // id fails the benchmark.
        if (language.id.empty())
            return 1;
    }
    std::filesystem::remove_all(folder);
    std::printf("locale_file_bytes: %ju bytes\n", static_cast<std::uintmax_t>(size));
    std::printf("locale_50mb_read_ms: %.1f ms\n", percentile(samples, 0.5));
    std::printf("locale_50mb_read_p95_ms: %.1f ms\n", percentile(samples, 0.95));
    return 0;
}
